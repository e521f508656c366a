#include "ExportProgressView.h"

#include "AssetTracks.h"
#include "ExportLogging.h"
#include "ExportWidgets.h"
#include "NumberFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace tavrello {

namespace {

constexpr int barSteps = 1000;

// The engine of a real run: the rendering engine's coordinator, made on the UI thread.
class CoordinatorEngine : public ExportEngine {
public:
    CoordinatorEngine(QString assetPath, std::unique_ptr<ExportCoordinator> coordinator)
        : assetPath_(std::move(assetPath)), coordinator_(std::move(coordinator)) {}

    ExportResult<QUrl> run(const ExportCoordinator::ExportConfiguration& configuration,
                           const ExportCoordinator::ProgressCallback& progress,
                           const std::atomic<bool>* cancel) override {
        // An asset that cannot be read (the editor's exports name none) does not stop the
        // export; one that holds no picture does.
        if (std::optional<AppError> error = ExportProgressView::checkVideoTracks(assetPath_))
            return *error;
        qCInfo(lcExportProgressView) << "Beginning export operation";
        const QString folder = configuration.outputURL.isLocalFile()
                                   ? QDir::cleanPath(configuration.outputURL.toLocalFile())
                                   : QString();
        // The dialog asked before the sheet opened; only the request's own folder is agreed to.
        coordinator_->setOverwriteConfirmation(
            [folder](const ExportCoordinator::OverwriteQuestion& question) {
                return !folder.isEmpty() && QDir::cleanPath(question.folderPath) == folder;
            });
        return coordinator_->exportMedia(configuration, progress, cancel);
    }

    QStringList unreadableMedia() const override { return coordinator_->unreadableMedia(); }

private:
    QString assetPath_;
    std::unique_ptr<ExportCoordinator> coordinator_;
};

QLabel* symbolLabel(const QString& symbol, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(symbol, parent);
    QFont font = label->font();
    font.setPixelSize(40);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
    return label;
}

QLabel* headline(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

void ExportManager::setProgress(float value) {
    if (value == progress_)
        return;
    progress_ = value;
    emit progressChanged(value);
}

void ExportManager::cancelExport() {
    qCInfo(lcExportManager) << "Export cancelled by user";
    cancellationFlag_ = true;
    if (runFlag_)
        runFlag_->store(true);
}

std::shared_ptr<std::atomic<bool>> ExportManager::beginRun() {
    cancellationFlag_ = false;
    runFlag_ = std::make_shared<std::atomic<bool>>(false);
    setProgress(0.0f);
    return runFlag_;
}

ExportProgressView::EngineFactory ExportProgressView::coordinatorEngine() {
    return [](const Inputs& inputs) -> std::shared_ptr<ExportEngine> {
        std::unique_ptr<ExportCoordinator> coordinator;
        if (inputs.animationController && inputs.canvasElements && inputs.canvasSize) {
            const std::vector<AudioLayer> layers = inputs.audioLayers.value_or(std::vector<AudioLayer>{});
            qCInfo(lcExportProgressView).noquote()
                << QStringLiteral("Creating ExportCoordinator with animation data and %1 audio layers")
                       .arg(layers.size());
            // The coordinator copies the elements and the controller's tracks here, on the UI
            // thread; the run never reads the editor's live state.
            coordinator =
                std::make_unique<ExportCoordinator>(inputs.assetPath, inputs.animationController.data(),
                                                    *inputs.canvasElements, *inputs.canvasSize, layers);
        } else {
            qCInfo(lcExportProgressView) << "Creating basic ExportCoordinator without animation data";
            coordinator = std::make_unique<ExportCoordinator>(inputs.assetPath);
        }
        return std::make_shared<CoordinatorEngine>(inputs.assetPath, std::move(coordinator));
    };
}

AppError ExportProgressView::cancelledError() {
    return AppError{QStringLiteral("ExportProgressView"), 1, QStringLiteral("Export was cancelled")};
}

AppError ExportProgressView::noVideoTracksError() {
    return AppError{QStringLiteral("ExportProgressView"), 2,
                    QStringLiteral("No video tracks found in asset")};
}

std::optional<AppError> ExportProgressView::checkVideoTracks(const QString& assetPath) {
    if (const std::optional<int> videos = loadVideoTrackCount(assetPath); videos && *videos == 0) {
        qCWarning(lcExportProgressView) << "No video tracks found in asset";
        return noVideoTracksError();
    }
    return std::nullopt;
}

QString ExportProgressView::percentageText(float progress) {
    if (!(progress > 0.0f))
        return QStringLiteral("Starting...");
    return QString::asprintf("%lld%%", percentOf(progress));
}

QString ExportProgressView::resolutionLine(const ExportCoordinator::ExportConfiguration& configuration) {
    return QString::asprintf("Resolution: %lld \u00d7 %lld", static_cast<long long>(configuration.width),
                             static_cast<long long>(configuration.height));
}

QString ExportProgressView::formatLine(const ExportCoordinator::ExportConfiguration& configuration) {
    const ExportFormat& format = configuration.format;
    switch (format.kind()) {
    case ExportFormat::Case::video:
        if (configuration.proResProfile)
            return QStringLiteral("Format: ProRes ") +
                   VideoExporter::displayName(*configuration.proResProfile);
        return QStringLiteral("Format: H.264 MP4");
    case ExportFormat::Case::imageSequence:
        return QStringLiteral("Format: %1 Image Sequence").arg(rawValue(*format.imageFormat()).toUpper());
    case ExportFormat::Case::gif:
        return QStringLiteral("Format: Animated GIF");
    case ExportFormat::Case::videoProRes:
    case ExportFormat::Case::projectFile:
    case ExportFormat::Case::batchExport:
        break;
    }
    return {};
}

ExportProgressView::ExportProgressView(Inputs inputs, ExportDesktopServices& services, QWidget* parent,
                                       EngineFactory engines)
    : QDialog(parent), inputs_(std::move(inputs)), services_(services), engines_(std::move(engines)) {
    setObjectName(QStringLiteral("export-progress-sheet"));
    setWindowTitle(QStringLiteral("Export"));
    setModal(true);
    setFixedWidth(360);
    auto* layout = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    // Running.
    auto* running = new QWidget(pages_);
    auto* runningLayout = new QVBoxLayout(running);
    runningLayout->setSpacing(16);
    bar_ = new QProgressBar(running);
    bar_->setObjectName(QStringLiteral("export-progress-bar"));
    bar_->setRange(0, barSteps);
    bar_->setTextVisible(false);
    auto* caption = new QHBoxLayout;
    caption->addWidget(
        captionLabel(QStringLiteral("Exporting..."), QStringLiteral("export-progress-title"), running));
    caption->addStretch();
    percent_ =
        captionLabel(QStringLiteral("Starting..."), QStringLiteral("export-progress-percent"), running);
    caption->addWidget(percent_);
    auto* barBlock = new QVBoxLayout;
    barBlock->setSpacing(8);
    barBlock->addWidget(bar_);
    barBlock->addLayout(caption);
    runningLayout->addLayout(barBlock);
    auto* details = new QVBoxLayout;
    details->setSpacing(4);
    details->addWidget(captionLabel(resolutionLine(inputs_.configuration),
                                    QStringLiteral("export-progress-resolution"), running));
    if (const QString line = formatLine(inputs_.configuration); !line.isEmpty())
        details->addWidget(captionLabel(line, QStringLiteral("export-progress-format"), running));
    runningLayout->addLayout(details);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), running);
    cancel_->setObjectName(QStringLiteral("export-progress-cancel"));
    cancel_->setFlat(true);
    cancel_->setStyleSheet(QStringLiteral("color: red"));
    runningLayout->addWidget(cancel_, 0, Qt::AlignCenter);
    pages_->addWidget(running);

    // Succeeded.
    auto* done = new QWidget(pages_);
    auto* doneLayout = new QVBoxLayout(done);
    doneLayout->setSpacing(12);
    doneLayout->addWidget(symbolLabel(QStringLiteral("\u2714"), QColor(0x28, 0xa7, 0x45), done));
    doneLayout->addWidget(
        headline(QStringLiteral("Export Completed"), QStringLiteral("export-completed-title"), done));
    savedTo_ = captionLabel(QString(), QStringLiteral("export-completed-file"), done);
    savedTo_->setAlignment(Qt::AlignCenter);
    doneLayout->addWidget(savedTo_);
    unreadable_ = captionLabel(QString(), QStringLiteral("export-completed-unreadable"), done);
    unreadable_->setAlignment(Qt::AlignCenter);
    unreadable_->setWordWrap(true);
    unreadable_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unreadable_->hide();
    doneLayout->addWidget(unreadable_);
    auto* doneButtons = new QHBoxLayout;
    // Framed, as on the failure sheet: a flat button reads as a line of text here.
    auto* showFolder = new QPushButton(QStringLiteral("Show in Folder"), done);
    showFolder->setObjectName(QStringLiteral("export-show-in-folder"));
    auto* doneButton = new QPushButton(QStringLiteral("Done"), done);
    doneButton->setObjectName(QStringLiteral("export-done"));
    doneButton->setDefault(true);
    doneButtons->addWidget(showFolder);
    doneButtons->addWidget(doneButton);
    doneLayout->addLayout(doneButtons);
    pages_->addWidget(done);

    // Failed.
    auto* failed = new QWidget(pages_);
    auto* failedLayout = new QVBoxLayout(failed);
    failedLayout->setSpacing(12);
    failedLayout->addWidget(symbolLabel(QStringLiteral("\u2757"), Qt::red, failed));
    failedLayout->addWidget(
        headline(QStringLiteral("Export Failed"), QStringLiteral("export-failed-title"), failed));
    errorText_ = captionLabel(QString(), QStringLiteral("export-failed-message"), failed);
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    failedLayout->addWidget(errorText_);
    auto* failedButtons = new QHBoxLayout;
    // A framed button: a flat one reads as a line of text on this sheet.
    tryAgain_ = new QPushButton(QStringLiteral("Try Again"), failed);
    tryAgain_->setObjectName(QStringLiteral("export-try-again"));
    auto* close = new QPushButton(QStringLiteral("Close"), failed);
    close->setObjectName(QStringLiteral("export-close"));
    close->setDefault(true);
    failedButtons->addWidget(tryAgain_);
    failedButtons->addWidget(close);
    failedLayout->addLayout(failedButtons);
    pages_->addWidget(failed);

    connect(cancel_, &QPushButton::clicked, this, &ExportProgressView::cancel);
    connect(showFolder, &QPushButton::clicked, this, &ExportProgressView::showInFolder);
    connect(doneButton, &QPushButton::clicked, this, [this] {
        qCInfo(lcExportProgressView) << "User dismissed export completion view";
        dismissWithResult();
    });
    connect(close, &QPushButton::clicked, this, [this] {
        qCInfo(lcExportProgressView) << "User dismissed export failure view";
        dismissWithResult();
    });
    connect(tryAgain_, &QPushButton::clicked, this, &ExportProgressView::retry);
    connect(&manager_, &ExportManager::progressChanged, this, &ExportProgressView::updateProgress);
}

ExportProgressView::~ExportProgressView() {
    // A sheet that goes away stops its export; the engine removes what it had written.
    if (runActive_)
        manager_.cancelExport();
}

void ExportProgressView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitOverParent();
    if (started_)
        return;
    started_ = true;
    qCInfo(lcExportProgressView).noquote()
        << QStringLiteral("ExportProgressView appeared with configuration: %1, to %2")
               .arg(inputs_.configuration.format.description(), inputs_.configuration.outputURL.path());
    startExport();
}

bool ExportProgressView::startExport() {
    if (runActive_)
        return false;
    qCInfo(lcExportProgressView) << "Starting export process";
    started_ = true;
    runActive_ = true;
    exportResult_.reset();
    const int serial = ++runSerial_;
    const std::shared_ptr<std::atomic<bool>> cancelFlag = manager_.beginRun();
    setState(State::running);
    updateProgress(0.0f);
    const std::shared_ptr<ExportEngine> engine = engines_(inputs_);
    const ExportCoordinator::ExportConfiguration configuration = inputs_.configuration;
    const QPointer<ExportProgressView> self(this);
    // Results and progress come back to the UI thread as queued calls; a sheet that has
    // gone by then is skipped.
    const auto toUi = [self](auto work) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, work] {
                if (self)
                    work(*self);
            },
            Qt::QueuedConnection);
    };
    (void)QtConcurrent::run([engine, configuration, cancelFlag, serial, toUi] {
        const ExportCoordinator::ProgressCallback progress = [toUi, serial](float value) {
            toUi([serial, value](ExportProgressView& view) {
                if (view.runSerial_ == serial && view.state_ == State::running)
                    view.manager_.setProgress(value);
            });
        };
        ExportResult<QUrl> result = [&]() -> ExportResult<QUrl> {
            if (!engine)
                return AppError{QStringLiteral("ExportProgressView"), 3,
                                QStringLiteral("The export could not be set up.")};
            return engine->run(configuration, progress, cancelFlag.get());
        }();
        if (result.ok())
            qCInfo(lcExportProgressView) << "Export operation completed successfully";
        else
            qCWarning(lcExportProgressView).noquote()
                << QStringLiteral("Export process threw error: %1").arg(result.error().message);
        const QStringList unreadable = result.ok() && engine ? engine->unreadableMedia() : QStringList();
        toUi([serial, result, unreadable](ExportProgressView& view) {
            view.finishRun(serial, result, unreadable);
        });
    });
    return true;
}

QString ExportProgressView::unreadableMediaText(const QStringList& paths) {
    if (paths.isEmpty())
        return {};
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return QStringLiteral("These media files could not be read: pictures and sounds are left out and "
                          "videos shown as grey boxes.\n%1")
        .arg(names.join(QLatin1Char('\n')));
}

void ExportProgressView::finishRun(int serial, const ExportResult<QUrl>& result,
                                   const QStringList& unreadable) {
    if (serial != runSerial_)
        return;
    runActive_ = false;
    if (state_ != State::running && state_ != State::cancelling)
        return;
    // The engine's own cancellation becomes the sheet's "Export was cancelled"; any other
    // result is shown as it is, even after Cancel was pressed: a finished file is real.
    if (!result.ok() && result.error() == exportCancelledError() && state_ == State::cancelling)
        exportResult_ = ExportResult<QUrl>(cancelledError());
    else
        exportResult_ = result;
    unreadableMedia_ = exportResult_->ok() ? unreadable : QStringList();
    if (exportResult_->ok()) {
        savedTo_->setText(QStringLiteral("Saved to: ") +
                          QFileInfo(exportResult_->value().toLocalFile()).fileName());
        unreadable_->setText(unreadableMediaText(unreadableMedia_));
        unreadable_->setToolTip(unreadableMedia_.join(QLatin1Char('\n')));
        unreadable_->setVisible(!unreadableMedia_.isEmpty());
        setState(State::succeeded);
    } else {
        errorText_->setText(exportResult_->error().message);
        setState(State::failed);
    }
}

void ExportProgressView::cancel() {
    if (state_ != State::running)
        return;
    qCInfo(lcExportProgressView) << "User cancelled export";
    manager_.cancelExport();
    setState(State::cancelling);
}

void ExportProgressView::retry() {
    if (state_ != State::failed || runActive_)
        return;
    qCInfo(lcExportProgressView) << "User requested to retry export";
    startExport();
}

void ExportProgressView::showInFolder() {
    if (!exportResult_ || !exportResult_->ok())
        return;
    const QString path = exportResult_->value().toLocalFile();
    qCInfo(lcExportProgressView).noquote()
        << QStringLiteral("Opening the folder of the exported file: %1").arg(path);
    services_.showInFileManager(path);
}

void ExportProgressView::dismissWithResult() {
    if (completionReported_ || !exportResult_ || (state_ != State::succeeded && state_ != State::failed))
        return;
    completionReported_ = true;
    const ExportResult<QUrl> result = *exportResult_;
    const Completion completion = inputs_.onCompletion;
    accept();
    emit dismissed();
    if (completion)
        completion(result);
}

void ExportProgressView::reject() {
    switch (state_) {
    case State::running:
        cancel();
        break;
    case State::cancelling:
        break;
    case State::succeeded:
    case State::failed:
        dismissWithResult();
        break;
    }
}

void ExportProgressView::setState(State state) {
    state_ = state;
    switch (state) {
    case State::running:
        pages_->setCurrentIndex(0);
        cancel_->setEnabled(true);
        cancel_->setText(QStringLiteral("Cancel"));
        break;
    case State::cancelling:
        pages_->setCurrentIndex(0);
        cancel_->setEnabled(false);
        cancel_->setText(QStringLiteral("Cancelling..."));
        break;
    case State::succeeded:
        pages_->setCurrentIndex(1);
        break;
    case State::failed:
        pages_->setCurrentIndex(2);
        break;
    }
    fitOverParent();
    emit stateChanged(state);
}

void ExportProgressView::fitOverParent() {
    if (!isVisible())
        return;
    // As tall as the shown texts need at the sheet's width: a message of several lines is
    // never cut (adjustSize() would measure the texts at the width they would like).
    resize(width(), std::max(heightForWidth(width()), minimumSizeHint().height()));
    // Over the window it belongs to, centred on it, whatever the size it has now.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible())
        return;
    const QRect over = owner->frameGeometry();
    const QRect frame = frameGeometry();
    move(over.topLeft() + QPoint((over.width() - frame.width()) / 2, (over.height() - frame.height()) / 2));
}

void ExportProgressView::updateProgress(float progress) {
    const float clamped = std::clamp(std::isfinite(progress) ? progress : 0.0f, 0.0f, 1.0f);
    bar_->setValue(int(clamped * barSteps));
    percent_->setText(percentageText(progress));
}

} // namespace tavrello
