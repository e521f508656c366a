/*
 * Records an X11 screen into a movie with answers that differ in timing: a start runs on the
 * caller's thread and answers before it returns, while a stop of a running take is answered later
 * on the main thread. session_ is the state that ties them together; it exists from a successful
 * start until the finished stop releases it, and stops arriving in between share one answer.
 */
#include "recording/X11ScreenInputRecorder.h"

#include "recording/MainThread.h"
#include "recording/RecordingFiles.h"

namespace tavrello {

X11ScreenInputRecorder::X11ScreenInputRecorder(std::shared_ptr<CapturePermissions> permissions)
    : permissions_(std::move(permissions)) {}

X11ScreenInputRecorder::~X11ScreenInputRecorder() = default;

bool X11ScreenInputRecorder::isRecording() const {
    return session_ && session_->isWriting();
}

// Only an undecided microphone leads to a request; a microphone already refused still gets true
// here.
void X11ScreenInputRecorder::requestPermission(PermissionCompletion completion) {
    if (permissions_->microphoneStatus() == AuthorizationStatus::notDetermined) {
        permissions_->requestMicrophoneAccess(std::move(completion));
        return;
    }
    if (completion)
        completion(true);
}

void X11ScreenInputRecorder::startRecording(const QString& outputPath, const ScreenCaptureOptions& options,
                                            StartCompletion completion) {
    const uint32_t id = options.source.kind == ScreenCaptureOptions::SourceSelection::Kind::display
                            ? options.source.id
                            : mainDisplayID(permissions_->displayName());
    // display points into content, which therefore has to stay alive until the input is built
    // below.
    const ShareableContentResult content = permissions_->shareableContent();
    const ShareableDisplay* display = nullptr;
    if (content.content)
        for (const ShareableDisplay& d : content.content->displays)
            if (d.displayID == id)
                display = &d;
    if (!display) {
        if (completion)
            completion(ScreenCaptureError::make(ScreenCaptureError::cannotCreateScreenInput));
        return;
    }
    QString path = outputPath;
    if (const std::optional<AppError> taken = claimTakeFile(path)) {
        if (completion)
            completion(taken);
        return;
    }
    session_ = std::make_unique<CaptureSession>();
    session_->open(CaptureInput::x11Screen(display->input.url, options.effectiveFramesPerSecond(),
                                           options.includeCursor),
                   nullptr);
    // A movie that cannot be written reports its error to the stop.
    session_->startWriting(path, options.includeMicrophone ? permissions_->microphoneInput() : std::nullopt,
                           nullptr);
    // Keeps the name actually claimed, which can differ from the outputPath asked for.
    outputPath_ = path;
    if (completion)
        completion(std::nullopt);
}

void X11ScreenInputRecorder::stopRecording(StopCompletion completion) {
    if (!session_) {
        if (completion)
            completion(RecordingResult::failure(ScreenCaptureError::make(ScreenCaptureError::noMovieOutput)));
        return;
    }
    // Queued before the check: the first stop makes the size 1 and starts the finishing, a second
    // makes it 2 and returns.
    stopCompletions_.push_back(std::move(completion));
    if (stopCompletions_.size() > 1)
        return; // the first stop's answer serves this one too
    std::weak_ptr<X11ScreenInputRecorder> weak = weak_from_this();
    session_->stopWriting([weak](const std::optional<AppError>& error, const QString& path) {
        runOnMainThread([weak, error, path] {
            std::shared_ptr<X11ScreenInputRecorder> self = weak.lock();
            if (!self)
                return;
            self->session_->close();
            self->session_.reset();
            // Moved into a local list before any is called: a completion may start or stop again,
            // and a stop would otherwise add to the list being walked.
            const std::vector<StopCompletion> completions = std::move(self->stopCompletions_);
            self->stopCompletions_.clear();
            const RecordingResult result =
                error ? RecordingResult::failure(*error) : RecordingResult::success(path);
            for (const StopCompletion& c : completions)
                if (c)
                    c(result);
        });
    });
}

} // namespace tavrello
