#pragma once

#include "ExportDesktopServices.h"
#include "animation/AnimationController.h"
#include "export/ExportCoordinator.h"

#include <QDialog>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tavrello {

// The progress model of one export sheet: the fraction done and whether the user asked to
// stop.
class ExportManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
public:
    using QObject::QObject;

    float progress() const { return progress_; }
    void setProgress(float value);
    // Logs the request and raises the flag of the running export, which the engine reads.
    void cancelExport();
    bool isCancelled() const { return cancellationFlag_; }
    // A new run: progress 0 and a fresh flag that the engine of that run reads.
    std::shared_ptr<std::atomic<bool>> beginRun();

signals:
    void progressChanged(float progress);

private:
    float progress_ = 0.0f;
    bool cancellationFlag_ = false;
    std::shared_ptr<std::atomic<bool>> runFlag_;
};

// The engine one run of the sheet drives. Made on the UI thread (where it copies what it
// needs of the editor); run() is then called once on a worker thread.
class ExportEngine {
public:
    virtual ~ExportEngine() = default;
    virtual ExportResult<QUrl> run(const ExportCoordinator::ExportConfiguration& configuration,
                                   const ExportCoordinator::ProgressCallback& progress,
                                   const std::atomic<bool>* cancel) = 0;
    // After a successful run: the media files it could not read, which the result names.
    virtual QStringList unreadableMedia() const { return {}; }
};

// The sheet that runs one export and shows its progress, then its result or its failure.
class ExportProgressView : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(const ExportResult<QUrl>&)>;

    // What the presenter hands over; the controller, elements, size and layers may each be
    // absent.
    struct Inputs {
        ExportCoordinator::ExportConfiguration configuration;
        QString assetPath;
        QPointer<AnimationController> animationController;
        std::optional<std::vector<CanvasElement>> canvasElements;
        std::optional<QSizeF> canvasSize;
        std::optional<std::vector<AudioLayer>> audioLayers;
        Completion onCompletion;
    };
    using EngineFactory = std::function<std::shared_ptr<ExportEngine>(const Inputs&)>;

    enum class State { running, cancelling, succeeded, failed };

    // The export coordinator of the rendering engine; the asset's video tracks are checked
    // first. An image sequence may replace the frames of its own destination folder: the
    // user has agreed to that before the sheet opens.
    static EngineFactory coordinatorEngine();

    ExportProgressView(Inputs inputs, ExportDesktopServices& services, QWidget* parent = nullptr,
                       EngineFactory engines = coordinatorEngine());
    ~ExportProgressView() override;

    // Starts a run; refused (false) while an earlier run has not ended.
    bool startExport();
    State state() const { return state_; }
    bool isRunActive() const { return runActive_; }
    const std::optional<ExportResult<QUrl>>& exportResult() const { return exportResult_; }
    // The media files the finished run could not read (empty after a failure).
    const QStringList& unreadableMedia() const { return unreadableMedia_; }
    // What the success view says of them: an empty text when there are none.
    static QString unreadableMediaText(const QStringList& paths);
    ExportManager& exportManager() { return manager_; }

    // "42%", "Starting..."; "Resolution: 1920 × 1080"; the format line or an empty text.
    static QString percentageText(float progress);
    static QString resolutionLine(const ExportCoordinator::ExportConfiguration& configuration);
    static QString formatLine(const ExportCoordinator::ExportConfiguration& configuration);

    // The sheet's own errors.
    static AppError cancelledError();
    static AppError noVideoTracksError();
    // Code 2 (logged) for an asset whose tracks load and hold no picture; nothing for one
    // that cannot be read, which the export then goes on without.
    static std::optional<AppError> checkVideoTracks(const QString& assetPath);

    // Escape or the window's close button: cancels a running export, dismisses a finished one.
    void reject() override;

signals:
    void stateChanged(State state);
    // The user dismissed the sheet (Done or Close); the result was handed to the presenter.
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cancel();
    void retry();
    void showInFolder();
    void dismissWithResult();
    void finishRun(int serial, const ExportResult<QUrl>& result, const QStringList& unreadable);
    void setState(State state);
    void updateProgress(float progress);
    // Fits the sheet to what its page shows and centres it over its parent's window.
    void fitOverParent();

    Inputs inputs_;
    ExportDesktopServices& services_;
    EngineFactory engines_;
    ExportManager manager_;
    State state_ = State::running;
    std::optional<ExportResult<QUrl>> exportResult_;
    QStringList unreadableMedia_;
    bool started_ = false;
    bool runActive_ = false;
    bool completionReported_ = false;
    int runSerial_ = 0;

    QStackedWidget* pages_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* savedTo_ = nullptr;
    QLabel* unreadable_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* tryAgain_ = nullptr;
};

} // namespace tavrello
