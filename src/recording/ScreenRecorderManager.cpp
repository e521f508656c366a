#include "recording/ScreenRecorderManager.h"

#include "recording/MainThread.h"
#include "recording/PortalScreenCastRecorder.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenCastPortal.h"
#include "recording/X11CaptureStreamRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>

namespace tavrello {

namespace {
QString& folderSetting() {
    static QString folder;
    return folder;
}
// The files of the starts that have not answered yet, of every manager: not made yet, but
// no other start takes their names.
QSet<QString>& startingPaths() {
    static QSet<QString> paths;
    return paths;
}
} // namespace

QString ScreenRecorderManager::recordingsFolder() {
    return folderSetting().isEmpty() ? QDir::tempPath() : folderSetting();
}

void ScreenRecorderManager::setRecordingsFolder(const QString& folder) {
    folderSetting() = folder;
}

std::shared_ptr<ScreenCaptureEngine> makeScreenCaptureEngine(const QProcessEnvironment& environment) {
    // XWayland's root window shows nothing of a Wayland desktop: there only the portal sees it.
    if (isWaylandSession(environment))
        return std::make_shared<PortalScreenCastRecorder>();
    return std::make_shared<X11CaptureStreamRecorder>();
}

ScreenRecorderManager::ScreenRecorderManager(std::shared_ptr<ScreenCaptureEngine> engine, QObject* parent)
    : QObject(parent), engine_(engine ? std::move(engine) : makeScreenCaptureEngine()) {
    previewLayer_ = engine_->previewLayer();
    isRecording_ = engine_->isRecording();
    QPointer<ScreenRecorderManager> self(this);
    engine_->setRecordingEnded([self](std::chrono::steady_clock::time_point endedAt, const QString& why) {
        if (self)
            emit self->recordingEnded(endedAt, why);
    });
    engine_->setAskingUser([self](DesktopWait wait) {
        if (self)
            self->setDesktopWait(wait);
    });
    engine_->setSoundLost([self](const MovieWriter::SoundLoss& loss) {
        if (!self)
            return;
        self->soundLoss_ = loss;
        emit self->soundLost();
    });
}

ScreenRecorderManager::~ScreenRecorderManager() {
    // A start that never answered recorded nothing: its file, if it was made, goes with it.
    if (!startingPath_.isEmpty())
        removeTakeFile(startingPath_);
}

void ScreenRecorderManager::setDesktopWait(DesktopWait wait) {
    if (desktopWait_ == wait)
        return;
    desktopWait_ = wait;
    emit askingUserChanged(wait);
}

void ScreenRecorderManager::setRecording(bool recording) {
    if (isRecording_ == recording)
        return;
    isRecording_ = recording;
    emit isRecordingChanged(recording);
}

void ScreenRecorderManager::setError(const AppError& error) {
    error_ = error;
    emit errorChanged();
}

void ScreenRecorderManager::requestPermission(std::function<void(bool)> completion) {
    engine_->requestPermission([completion](bool allowed) {
        runOnMainThread([completion, allowed] {
            if (completion)
                completion(allowed);
        });
    });
}

void ScreenRecorderManager::startRecording(const ScreenCaptureOptions& options, StartCompletion completion) {
    // Named by the second as before, made unique: two recordings of one second never share a
    // file (the second gets milliseconds or a UUID added). The file itself is made by the
    // engine once pictures are about to come (claimTakeFile, which takes another name should
    // another Tavrello have taken this one meanwhile); until then its name is held here.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString path =
        freeFileName(recordingsFolder(), QStringLiteral("screen_recording_%1").arg(now.toSecsSinceEpoch()),
                     QStringLiteral(".mov"), startingPaths().values(), now);
    if (path.isEmpty()) {
        const AppError error{
            QStringLiteral("ScreenRecorderManager"), 1,
            QStringLiteral("Cannot create a file for the recording in %1").arg(recordingsFolder())};
        setError(error);
        runOnMainThread([completion, error] {
            if (completion)
                completion(RecordingResult::failure(error));
        });
        return;
    }
    currentOutputPath_ = path;
    startingPath_ = path;
    startingPaths().insert(path);
    soundLoss_.reset();
    QPointer<ScreenRecorderManager> self(this);
    engine_->startRecording(path, options, [self, completion, path](const std::optional<AppError>& error) {
        runOnMainThread([self, completion, path, error] {
            startingPaths().remove(path);
            if (self) {
                if (self->startingPath_ == path)
                    self->startingPath_.clear();
                self->setDesktopWait(DesktopWait::none);
            }
            if (error) {
                // Nothing was recorded: the take's file, when it was made, goes; a file of that
                // name that is not the take's stays.
                removeTakeFile(path);
                // The user's own Cancel is no error of the recorder.
                if (self && !ScreenCastPortalError::isCancel(error))
                    self->setError(*error);
                if (completion)
                    completion(RecordingResult::failure(*error));
                return;
            }
            if (self)
                self->setRecording(true);
            if (completion)
                completion(RecordingResult::success(path));
        });
    });
}

void ScreenRecorderManager::stopRecording(StopCompletion completion) {
    QPointer<ScreenRecorderManager> self(this);
    engine_->stopRecording([self, completion](const RecordingResult& result) {
        runOnMainThread([self, completion, result] {
            if (!result.ok()) {
                if (self)
                    self->setError(*result.error);
            } else if (self) {
                self->setRecording(false);
            }
            if (completion)
                completion(result);
        });
    });
}

} // namespace tavrello
