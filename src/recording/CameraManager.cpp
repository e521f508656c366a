/*
 * Runs the camera from set-up to saved movie. prepareCamera checks the device on a pool thread,
 * finishSetup then opens a capture session on the main thread, and startRecording and
 * stopRecording write takes through that session. Answers from workers and from the session return
 * through runOnMainThread, where those of set-up, preview and recording start are dropped if
 * generation_ has moved on. A stopped take follows its own chain of finish, save and announce,
 * which does not depend on the manager still existing. After stopSession, prepareCamera has to run
 * again before another take.
 */
#include "recording/CameraManager.h"

#include "document/NotificationHub.h"
#include "recording/MainThread.h"
#include "recording/PendingRecordings.h"
#include "recording/RecordingFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>
#include <atomic>
#include <charconv>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tavrello {

Q_LOGGING_CATEGORY(lcCamera, "com.app.Tavrello.CameraManager")

namespace {

// Seconds since 1970 in the shortest form that reads back, always with a decimal point.
QString secondsText(double seconds) {
    // Room to spare: the shortest form of a double needs at most 24 characters. to_chars writes no
    // terminating zero, so the length comes from the returned end pointer.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole number of seconds comes out without a point, so 1712345678 becomes "1712345678.0".
    // Text in exponent form, such as 1.7e+09, is left as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Asks whether FFmpeg has an H.264 encoder registered; it does not open one.
bool h264EncoderExists() {
    return avcodec_find_encoder(AV_CODEC_ID_H264) != nullptr;
}

// Both hooks are read on pool threads while a setter may replace them from another thread, hence
// the atomics.
std::atomic<CameraManager::EncoderCheck> encoderCheck{&h264EncoderExists};
std::atomic<CameraManager::Saver> saver{&CameraManager::saveRecording};

} // namespace

// Null puts the built-in check back, so the stored pointer can be called without a test.
void CameraManager::setEncoderCheck(EncoderCheck check) {
    encoderCheck = check ? check : &h264EncoderExists;
}

void CameraManager::setSaver(Saver replacement) {
    saver = replacement ? replacement : &CameraManager::saveRecording;
}

AppError CameraManager::cameraError(int code, const QString& message) {
    return {QStringLiteral("CameraManager"), code, message};
}

CameraManager::CameraManager(std::shared_ptr<CapturePermissions> permissions, QObject* parent)
    : QObject(parent), permissions_(std::move(permissions)) {
    // Ten refreshes a second while a take runs; the timer sets how often the time is shown, not
    // its value.
    timer_.setInterval(100);
    // The time shown is read from a clock, so that a late tick on a busy machine does not slow it.
    connect(&timer_, &QTimer::timeout, this, [this] {
        recordingTime_ = secondsRecorded();
        emit changed();
    });
}

// The take has to be stopped before the session is closed, because stopRecording gives the session
// the callback that saves the movie. That callback holds a QPointer, so it can still run once this
// object is gone.
CameraManager::~CameraManager() {
    // A session still open is closed; a recording still running is finished and saved.
    if (session_) {
        if (isRecording_)
            stopRecording();
        session_->close();
    }
}

// Records the answer without starting anything: prepareCamera reads it later, and finishSetup
// takes it back when the worker finds access missing.
void CameraManager::setAuthorized(bool authorized) {
    isAuthorized_ = authorized;
    emit changed();
}

void CameraManager::setError(const std::optional<AppError>& error) {
    error_ = error;
    emit changed();
}

// isConfigured_ stays true even when the set-up fails, so calling this again does nothing until
// stopSession has cleared it.
void CameraManager::prepareCamera() {
    if (isConfigured_ || !isAuthorized_ || isSettingUp_)
        return;
    isConfigured_ = true;
    isSettingUp_ = true;
    emit changed();
    setupCamera();
}

void CameraManager::setupCamera() {
    // Finding and checking the camera touches devices: off the UI thread.
    QPointer<CameraManager> self(this);
    // Taken now and compared when the answer arrives: a set-up begun under 0 is ignored once
    // stopSession has made it 1.
    const uint64_t generation = generation_;
    // The worker holds its own share of the permissions, so they outlive a manager deleted
    // meanwhile.
    std::shared_ptr<CapturePermissions> permissions = permissions_;
    QThreadPool::globalInstance()->start([self, generation, permissions] {
        std::optional<AppError> error;
        std::optional<CaptureInput> input;
        QString name;
        // Asked afresh here instead of trusting isAuthorized_, which may be out of date by the
        // time the worker runs.
        if (permissions->cameraStatus() != AuthorizationStatus::authorized) {
            error = cameraError(1, QStringLiteral("Camera access not authorized"));
        } else if (!(input = permissions->cameraInput())) {
            qCInfo(lcCamera).noquote() << "No camera found on this computer";
            error = cameraError(1, QStringLiteral("No camera available on this computer"));
        } else {
            // Qualified because the member function cameraName() would otherwise hide the free
            // function.
            name = tavrello::cameraName(*input);
            qCInfo(lcCamera).noquote() << "Found camera" << name << "at" << input->url;
            if (!encoderCheck.load()())
                error = cameraError(3, QStringLiteral("Could not add video output"));
        }
        // self is merely carried through the worker; it is tested and used once back on the main
        // thread.
        runOnMainThread([self, generation, error, input, name] {
            if (self)
                self->finishSetup(generation, error, input, name);
        });
    });
}

void CameraManager::finishSetup(uint64_t generation, const std::optional<AppError>& error,
                                std::optional<CaptureInput> input, const QString& name) {
    // The sheet closed meanwhile: the camera is not started for nobody.
    if (generation != generation_)
        return;
    cameraName_ = name;
    if (error) {
        // Missing permission and a missing camera share code 1, so the message has to tell them
        // apart; missing permission alone withdraws isAuthorized_.
        if (error->code == 1 && error->message == QLatin1String("Camera access not authorized"))
            isAuthorized_ = false;
        else
            qCInfo(lcCamera).noquote() << "Camera setup error: " + error->message;
        error_ = error;
        isSettingUp_ = false;
        emit changed();
        return;
    }
    // The sound and preview callbacks are set before open, so they are in place when the session
    // starts to deliver.
    session_ = std::make_unique<CaptureSession>();
    QPointer<CameraManager> self(this);
    // A loss reported when no take is running is dropped; otherwise it is kept in soundLoss_, from
    // which recordingFinished makes the note for the saved movie.
    session_->setSoundLost([self, generation](const MovieWriter::SoundLoss& loss) {
        runOnMainThread([self, generation, loss] {
            if (!self || generation != self->generation_ || !self->isRecording_)
                return;
            qCInfo(lcCamera).noquote() << soundLossNotice(loss);
            self->soundLoss_ = loss;
            self->microphoneNotice_ = soundLossNotice(loss);
            emit self->changed();
        });
    });
    session_->setPreview(
        [self, generation](const QImage& image) {
            runOnMainThread([self, generation, image] {
                if (!self || generation != self->generation_)
                    return;
                self->preview_ = image;
                emit self->previewFrame(image);
            });
        },
        640);
    qCInfo(lcCamera).noquote() << "Starting capture session";
    session_->open(*input, [self, generation](const std::optional<AppError>& openError,
                                              const CaptureSession::Format&) {
        runOnMainThread([self, generation, openError] {
            if (!self || generation != self->generation_)
                return;
            // The set-up counts as running until open has answered, not just until the camera was
            // found.
            self->isSettingUp_ = false;
            if (openError) {
                // An input that opens but gives no pictures is refused like an unusable camera.
                const AppError published = openError->domain == QLatin1String("CaptureSession")
                                               ? cameraError(2, QStringLiteral("Could not add video input"))
                                               : *openError;
                // The log keeps the session's own reason, which the published error may have
                // replaced.
                qCInfo(lcCamera).noquote() << "Camera setup error: " + openError->message;
                self->error_ = published;
                // Without a session canRecord() stays false, and stopSession finds nothing to
                // close.
                self->session_.reset();
            } else {
                // From here canRecord() is true, since the session already exists.
                self->ready_ = true;
                self->hasPreview_ = true;
                qCInfo(lcCamera).noquote() << "Camera setup complete";
            }
            emit self->changed();
        });
    });
}

void CameraManager::startRecording(bool includeMicrophone) {
    if (!canRecord() || isRecording_)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The time goes into the name, as in "recording_1712345678.9.mov"; an empty path means that no
    // file could be made, and the take is not started.
    const QString path = createUniqueFile(
        QDir::tempPath(), QStringLiteral("recording_") + secondsText(now.toMSecsSinceEpoch() / 1000.0),
        QStringLiteral(".mov"), now);
    if (path.isEmpty()) {
        setError(
            AppError{QStringLiteral("CameraManager"), 4,
                     QStringLiteral("Cannot create a file for the recording in %1").arg(QDir::tempPath())});
        return;
    }
    // Sound is decided by each recording: one made without the microphone records none.
    std::optional<CaptureInput> audio;
    // What was said of the previous take must not carry over to this one.
    microphoneNotice_.clear();
    soundLoss_.reset();
    if (includeMicrophone) {
        // With no microphone, audio stays empty and the take goes ahead with a notice in place of
        // an error.
        audio = permissions_->microphoneInput();
        if (!audio)
            microphoneNotice_ = QStringLiteral("No microphone available: recording without sound.");
    }
    QPointer<CameraManager> self(this);
    const uint64_t generation = generation_;
    session_->startWriting(
        path, audio,
        [self, generation, path](const std::optional<AppError>& error,
                                 const std::optional<AppError>& audioProblem,
                                 std::chrono::steady_clock::time_point firstPicture) {
            // A start that failed leaves no file behind, not even the reserved empty one.
            if (error)
                removeTakeFile(path);
            // The file was removed before this step, so a failed start is cleaned up even when the
            // manager has gone or its generation has passed.
            runOnMainThread([self, generation, error, audioProblem, firstPicture] {
                if (!self || generation != self->generation_)
                    return;
                if (audioProblem) {
                    qCInfo(lcCamera).noquote()
                        << "Could not add audio input for recording: " + audioProblem->message;
                    self->microphoneNotice_ =
                        QStringLiteral("No microphone available: recording without sound (%1).")
                            .arg(audioProblem->message);
                } else if (!error) {
                    qCInfo(lcCamera).noquote() << "Added audio input for recording";
                }
                if (error) {
                    // A stop asked before the first picture answers for itself.
                    if (self->isRecording_ && !self->stopping_) {
                        // The take is taken back as if never asked for. If a stop is already
                        // pending, these fields are left for recordingFinished to reset.
                        self->isRecording_ = false;
                        self->recordingTime_ = 0;
                        self->timer_.stop();
                        self->error_ = error;
                    }
                } else if (self->isRecording_) {
                    // The movie holds its first picture: the recording runs, and its time counts
                    // from that picture's capture (this answer comes a little later).
                    self->isWriting_ = true;
                    // With a first picture captured at 10.0 s and this answer handled at 10.3 s,
                    // the time shown starts at 0.3, not 0.
                    self->recordingStart_ = firstPicture;
                    self->recordingTime_ = self->secondsRecorded();
                    self->timer_.start();
                }
                emit self->changed();
            });
        });
    isRecording_ = true;
    stopping_ = false;
    outputPath_ = path;
    recordingTime_ = 0;
    emit changed();
}

void CameraManager::stopRecording() {
    // A second stop during the first is ignored, so each take is finished and saved once.
    if (!session_ || !isRecording_ || stopping_)
        return;
    timer_.stop();
    QPointer<CameraManager> self(this);
    // The recording is finished, moved and announced even when its sheet has gone meanwhile;
    // until then quitting waits for it.
    PendingRecordings::Token pending = PendingRecordings::begin();
    // Each step copies pending into the next, so the token lives until the last one has run.
    auto finished = [self, pending](const std::optional<AppError>& error, const QString& path) {
        if (error) {
            // A movie that could not be finished is neither saved nor announced; the error goes
            // straight to recordingFinished with an empty path.
            runOnMainThread([self, error, pending] {
                if (self)
                    self->recordingFinished(error, {});
            });
            return;
        }
        // Moving the movie may mean copying it: off the UI thread.
        QThreadPool::globalInstance()->start([self, path, pending] {
            // The hook is loaded when the save runs, not when the stop was asked.
            const KeptRecording kept = saver.load()(path);
            runOnMainThread([self, kept, pending] {
                // Announced before self is tested, so that the editor hears of the movie even when
                // the manager no longer exists.
                if (!kept.error)
                    announceRecording(kept.path);
                if (self)
                    self->recordingFinished(kept.error, kept.path);
            });
        });
    };
    // The movie ends where the time shown stops: the stop reaches the capture first, and the
    // stop is shown after, so that pictures taken while the window shows it stay out.
    const auto stoppedAt = session_->stopWriting(std::move(finished));
    // Before the first picture recordingStart_ does not belong to this take, so the time stays 0.
    // Otherwise it is exact: a first picture at 10.0 s and a stop at 12.5 s show 2.5, whatever the
    // last tick showed.
    if (isWriting_)
        recordingTime_ = secondsRecorded(stoppedAt);
    // isRecording_ stays true beside this until recordingFinished, which keeps startRecording from
    // beginning another take meanwhile.
    stopping_ = true;
    emit changed();
}

// Ends a take on the main thread. generation_ is not checked here, so a take stopped by
// stopSession still has its path published.
void CameraManager::recordingFinished(const std::optional<AppError>& error, const QString& path) {
    isRecording_ = false;
    isWriting_ = false;
    stopping_ = false;
    if (!error) {
        // Both change on success alone, so after a failed save they still describe the last movie
        // that was saved.
        savedPath_ = path;
        savedSoundNote_ = soundLoss_ ? soundLossSavedNote(*soundLoss_) : QString();
    }
    recordingTime_ = 0;
    // Stopped again because the answer about the first picture may arrive after the stop was asked
    // and start the timer.
    timer_.stop();
    if (error)
        error_ = error;
    // Sent before recordingSaved, with the fields already settled, so listeners to either signal
    // read the finished state.
    emit changed();
    if (!error)
        emit recordingSaved(path);
}

// Returns the manager to its state before prepareCamera, except for authorization and what was
// published of earlier takes. The running take is stopped first, while the session that must
// finish it still exists.
void CameraManager::stopSession() {
    if (isRecording_)
        stopRecording();
    // Cleared at once, without waiting for the movie to be finished and saved in the background.
    isRecording_ = false;
    isWriting_ = false;
    stopping_ = false;
    recordingTime_ = 0;
    timer_.stop();
    hasPreview_ = false;
    // Answers of the set-up or the session still on their way change nothing from now on.
    ++generation_;
    if (session_) {
        session_->close();
        session_.reset();
    }
    ready_ = false;
    // Lets prepareCamera run a new set-up, also after one that failed.
    isConfigured_ = false;
    isSettingUp_ = false;
    error_.reset();
    emit changed();
}

// Builds the path alone; the folder is not created here.
QString CameraManager::projectsFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Projects"));
}

KeptRecording CameraManager::saveRecording(const QString& temporaryPath) {
    const QString folder = projectsFolder();
    const QString stem = cameraRecordingStem(QDateTime::currentDateTime());
    KeptRecording kept = keepRecording(temporaryPath, folder, stem, QStringLiteral(".mov"), true);
    if (kept.error) {
        // The reason names the folder (or the missing recording) already; each place is said once.
        kept.error =
            cameraError(6, QFileInfo::exists(temporaryPath)
                               ? QStringLiteral("%1 (it stays at %2)").arg(kept.error->message, temporaryPath)
                               : kept.error->message);
        qCInfo(lcCamera).noquote() << "Error saving recording: " + kept.error->message;
    } else {
        qCInfo(lcCamera).noquote() << "Recording saved to: " + kept.path;
    }
    return kept;
}

// The url carries the full path, while filename is its last part with the suffix, such as "a.mov"
// for "/x/a.mov".
void CameraManager::announceRecording(const QString& path) {
    NotificationHub::defaultHub().post(QStringLiteral("NewCameraRecordingAvailable"),
                                       {{QStringLiteral("url"), QUrl::fromLocalFile(path)},
                                        {QStringLiteral("filename"), QFileInfo(path).fileName()}});
}

} // namespace tavrello
