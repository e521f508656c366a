/*
 * Offers two ways to export for social media around one shared picker. In both, startExport looks
 * up the documents folder, builds a free file name from the picker's choice and turns that choice
 * into an export configuration. ExportOptionsSheet then runs the job itself, through an
 * ExportProgressView whose engine wraps AssetVideoExporter. SocialMediaExportView hands the
 * configuration to a callback and waits for setExportProgress and finishExport to be called. Each
 * widget keeps its state in plain fields and redraws from them, so a change is made by setting the
 * field and refreshing.
 */
#include "SocialMediaExport.h"

#include "BatchExportSettings.h"
#include "ExportWidgets.h"
#include "NumberFields.h"
#include "export/AssetVideoExporter.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavrello {

namespace {

// Adapts AssetVideoExporter to the engine interface that ExportProgressView runs. It holds the
// asset path and the full job, because the coordinator's configuration passed to run() doesn't
// carry the bit rate.
class AssetEngine : public ExportEngine {
public:
    AssetEngine(QString assetPath, VideoExporter::ExportConfiguration job)
        : assetPath_(std::move(assetPath)), job_(std::move(job)) {}

    ExportResult<QUrl> run(const ExportCoordinator::ExportConfiguration& configuration,
                           const ExportCoordinator::ProgressCallback& progress,
                           const std::atomic<bool>* cancel) override {
        // Works on a copy, so the stored job stays as it was. Just the output URL is taken from
        // the configuration passed in; size, rate and the other settings come from the job.
        VideoExporter::ExportConfiguration job = job_;
        job.outputURL = configuration.outputURL;
        AssetVideoExporter exporter(assetPath_);
        // Set before the export starts, so that a cancel request made during the run can reach the
        // exporter.
        exporter.setCancelFlag(cancel);
        ExportResult<QUrl> result = exporter.exportAsync(job, progress);
        // A cancelled export comes back from the exporter as an ordinary error. It is translated
        // into the error that stands for cancelling on this side, while other errors and
        // successful results pass through unchanged.
        if (!result.ok() &&
            result.error() == AssetVideoExporter::appError(VideoExporter::ExportError::cancelled()))
            return exportCancelledError();
        return result;
    }

private:
    QString assetPath_;
    VideoExporter::ExportConfiguration job_;
};

// The fraction of a megabit is dropped: 3500000 would give "3".
QString megabits(SocialMediaPlatform platform) {
    return QString::asprintf("%lld", static_cast<long long>(recommendedBitrate(platform) / 1000000));
}

} // namespace

// The prefix may be a project name, as in SocialMediaExportView, so it passes through
// fileNameComponentOf before it becomes part of a file name.
QString socialMediaFileName(const QString& prefix, SocialMediaPlatform platform, AspectRatio ratio) {
    return fileNameComponentOf(prefix) + QLatin1Char('_') + fileNameComponent(platform, ratio) +
           QStringLiteral(".mp4");
}

// Tries the plain name first, then counts up from 2 until no such file exists. With "export.mp4"
// and "export 2.mp4" present the result is "export 3.mp4". No file is created here, so a second
// call gives the same path until something has been written there.
QString unusedPath(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QString path = dir.filePath(name);
    const QFileInfo info(name);
    // Splits at the last dot, so "a.b.mp4" has the base "a.b" and the number lands before ".mp4".
    // A name without a suffix gets no trailing dot.
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    return path;
}

// Builds the two combo boxes and the labels below them, then lets refresh() fill in what depends
// on the choice. The order matters: the widgets are created and filled first, the signals are
// connected next and refresh() comes last, since it writes to all of these widgets.
SocialMediaPicker::SocialMediaPicker(bool accessibility, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // Does nothing when accessibility is off, so the form's picker has no object names on these
    // widgets. An empty spoken name is a placeholder that refresh() replaces.
    const auto named = [accessibility](QWidget* widget, const char* name, const char* spoken,
                                       const char* hint) {
        if (!accessibility)
            return;
        widget->setObjectName(QString::fromUtf8(name));
        widget->setAccessibleName(QString::fromUtf8(spoken));
        if (hint)
            widget->setAccessibleDescription(QString::fromUtf8(hint));
    };

    auto* platformBlock = new QVBoxLayout;
    platformBlock->setSpacing(8);
    auto* platformLabel = captionLabel(QStringLiteral("Platform"), QString(), this);
    named(platformLabel, "platform-selection-label", "Platform Selection", nullptr);
    platforms_ = new QComboBox(this);
    named(platforms_, "platform-picker", "Select Platform",
          "Choose the social media platform for optimized export settings");
    // Items go in by the order of allSocialMediaPlatforms(), which lets the index handler below
    // use the combo index directly as an index into that list. Sorting or filtering the items
    // would break this link.
    for (SocialMediaPlatform p : allSocialMediaPlatforms())
        platforms_->addItem(rawValue(p));
    note_ = captionLabel(QString(), QString(), this);
    named(note_, "platform-description", "", nullptr);
    platformBlock->addWidget(platformLabel);
    platformBlock->addWidget(platforms_);
    platformBlock->addWidget(note_);
    column->addLayout(platformBlock);

    auto* ratioBlock = new QVBoxLayout;
    ratioBlock->setSpacing(8);
    auto* ratioLabel = captionLabel(QStringLiteral("Aspect Ratio"), QString(), this);
    named(ratioLabel, "aspect-ratio-label", "Aspect Ratio Selection", nullptr);
    ratios_ = new QComboBox(this);
    named(ratios_, "aspect-ratio-picker", "Select Aspect Ratio", "Choose the aspect ratio for your export");
    // The items start out blank because their texts contain sizes that depend on the platform.
    // refresh() writes them, and the number and order of items must match allAspectRatios().
    for (std::size_t i = 0; i < allAspectRatios().size(); ++i)
        ratios_->addItem(QString());
    description_ = captionLabel(QString(), QString(), this);
    named(description_, "aspect-ratio-description", "", nullptr);
    ratioBlock->addWidget(ratioLabel);
    ratioBlock->addWidget(ratios_);
    ratioBlock->addWidget(description_);
    column->addLayout(ratioBlock);

    auto* info = new QWidget(this);
    named(info, "export-settings-info", "Export Settings Information",
          "Shows the recommended settings for the selected platform and aspect ratio");
    auto* rows = new QFormLayout(info);
    rows->setContentsMargins(0, 8, 0, 0);
    rows->setVerticalSpacing(4);
    // These value labels get their object names whether or not accessibility is on, unlike the
    // widgets that go through named().
    const auto value = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromUtf8(name));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    };
    resolution_ = value("recommended-resolution");
    frameRate_ = value("recommended-frame-rate");
    bitrate_ = value("recommended-bitrate");
    rows->addRow(captionLabel(QStringLiteral("Resolution:"), QString(), info), resolution_);
    rows->addRow(captionLabel(QStringLiteral("Frame Rate:"), QString(), info), frameRate_);
    rows->addRow(captionLabel(QStringLiteral("Bitrate:"), QString(), info), bitrate_);
    column->addWidget(info);

    // Connected after filling, because adding the first item to an empty combo box moves its index
    // to 0 and emits this signal. A handler running at that point would call refresh() while some
    // of the labels are still null.
    connect(platforms_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is selected, and the cast to size_t would turn that into a
        // huge index.
        if (index >= 0)
            setPlatform(allSocialMediaPlatforms()[std::size_t(index)]);
    });
    connect(ratios_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setAspectRatio(allAspectRatios()[std::size_t(index)]);
    });
    refresh();
}

// Reached both from the combo box and from code. Storing the value first and then refreshing
// brings the combo box, the ratio texts and the recommendations into line in either case.
void SocialMediaPicker::setPlatform(SocialMediaPlatform platform) {
    platform_ = platform;
    refresh();
}

void SocialMediaPicker::setAspectRatio(AspectRatio ratio) {
    ratio_ = ratio;
    refresh();
}

// Rewrites all dependent widgets from platform_ and ratio_, which are the source of truth; the
// combo boxes merely mirror them. It can be called repeatedly without changing the choice.
void SocialMediaPicker::refresh() {
    // Setting the index below would otherwise emit currentIndexChanged, re-enter the setters and
    // run this method again from inside itself. The blockers lift when the method returns.
    const QSignalBlocker blockPlatforms(platforms_);
    const QSignalBlocker blockRatios(ratios_);
    const auto& platforms = allSocialMediaPlatforms();
    platforms_->setCurrentIndex(
        int(std::find(platforms.begin(), platforms.end(), platform_) - platforms.begin()));
    const auto& ratios = allAspectRatios();
    // A platform change alters the sizes behind the same ratios, so the item texts are rewritten
    // in place. Clearing and refilling the box would lose the selection.
    for (std::size_t i = 0; i < ratios.size(); ++i)
        ratios_->setItemText(int(i), sizeLabel(ratios[i], platform_));
    ratios_->setCurrentIndex(int(std::find(ratios.begin(), ratios.end(), ratio_) - ratios.begin()));
    note_->setText(formatNotes(platform_));
    note_->setAccessibleName(QStringLiteral("Platform description: ") + formatNotes(platform_));
    description_->setText(ratioDescription(ratio_));
    description_->setAccessibleName(QStringLiteral("Aspect ratio description: ") + ratioDescription(ratio_));
    const QSize size = recommendedSize(platform_, ratio_);
    resolution_->setText(QString::asprintf("%lld \u00d7 %lld", static_cast<long long>(size.width()),
                                           static_cast<long long>(size.height())));
    // The spoken text differs from the visible one: it says "by" and "pixels" where the label
    // shows the × sign. The frame rate and bit rate below likewise spell out their units.
    resolution_->setAccessibleName(
        QStringLiteral("Resolution: %1 by %2 pixels").arg(size.width()).arg(size.height()));
    const QString fps = QString::asprintf("%lld", static_cast<long long>(recommendedFrameRate(platform_)));
    frameRate_->setText(fps + QStringLiteral(" fps"));
    frameRate_->setAccessibleName(QStringLiteral("Frame Rate: %1 frames per second").arg(fps));
    bitrate_->setText(megabits(platform_) + QStringLiteral(" Mbps"));
    bitrate_->setAccessibleName(QStringLiteral("Bitrate: %1 megabits per second").arg(megabits(platform_)));
}

// The job is captured by value, so the factory doesn't depend on the sheet or its exportConfig_
// staying alive. Each call makes a new engine, and the asset path comes from the inputs given at
// that time.
ExportProgressView::EngineFactory ExportOptionsSheet::assetEngine(VideoExporter::ExportConfiguration job) {
    return [job](const ExportProgressView::Inputs& inputs) -> std::shared_ptr<ExportEngine> {
        return std::make_shared<AssetEngine>(inputs.assetPath, job);
    };
}

// Lays out the header and a stack whose first page holds the picker and the Export button;
// startExport() adds the second page. The services are kept by reference and must outlive the
// sheet. The project name is shown in the header but not used for the file, whose prefix is
// "export".
ExportOptionsSheet::ExportOptionsSheet(QString assetPath, QString projectName, std::function<void()> onClose,
                                       ExportDesktopServices& services, QWidget* parent)
    : QWidget(parent), assetPath_(std::move(assetPath)), onClose_(std::move(onClose)), services_(services) {
    setObjectName(QStringLiteral("export-options-sheet"));
    setAccessibleName(QStringLiteral("Export Options"));
    setAccessibleDescription(QStringLiteral("Configure export settings for your project"));
    setFixedWidth(450);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("Export Project"), this);
    title->setObjectName(QStringLiteral("export-options-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* name = captionLabel(projectName, QStringLiteral("export-project-name"), this);
    name->setAccessibleName(QStringLiteral("Project name: ") + projectName);
    titles->addWidget(title);
    titles->addWidget(name);
    header->addLayout(titles);
    header->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("export-cancel-button"));
    cancel_->setAccessibleName(QStringLiteral("Cancel Export"));
    cancel_->setAccessibleDescription(QStringLiteral("Closes the export dialog without exporting"));
    cancel_->setFlat(true);
    header->addWidget(cancel_);
    layout->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    steps_ = new QStackedWidget(this);
    auto* page = new QWidget(steps_);
    auto* pageLayout = new QVBoxLayout(page);
    picker_ = new SocialMediaPicker(true, page);
    pageLayout->addWidget(picker_);
    pageLayout->addStretch();
    auto* exportButton = new QPushButton(QStringLiteral("Export"), page);
    exportButton->setObjectName(QStringLiteral("export-start-button"));
    exportButton->setAccessibleName(QStringLiteral("Start Export"));
    exportButton->setAccessibleDescription(
        QStringLiteral("Begins exporting your project with the selected settings"));
    pageLayout->addWidget(exportButton);
    steps_->addWidget(page);
    layout->addWidget(steps_);

    // The sheet doesn't close itself: it reports the click and leaves closing to the callback,
    // which may be empty.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    connect(exportButton, &QPushButton::clicked, this, &ExportOptionsSheet::startExport);
}

// Moves the sheet from the picker page to the progress page. It freezes the choice in
// exportConfig_, derives the progress view's inputs from it and gives the engine the complete job.
void ExportOptionsSheet::startExport() {
    // A stored configuration means that an export was already started, so a repeated call can't
    // create a second progress view or a second file name.
    if (exportConfig_)
        return;
    // Without a documents folder the sheet stays on the picker page with nothing stored, so the
    // button can be pressed again.
    const std::optional<QString> documents = services_.documentsFolder();
    if (!documents)
        return;
    const QString output =
        unusedPath(*documents, socialMediaFileName(QStringLiteral("export"), picker_->platform(),
                                                   picker_->aspectRatio()));
    exportConfig_ =
        exportConfiguration(picker_->platform(), picker_->aspectRatio(), QUrl::fromLocalFile(output));

    // Copies the job field by field into the coordinator's own configuration type. A setting that
    // this type lacks reaches the exporter only through assetEngine() below.
    ExportProgressView::Inputs inputs;
    inputs.configuration.format = exportConfig_->format;
    inputs.configuration.width = int(exportConfig_->width);
    inputs.configuration.height = int(exportConfig_->height);
    inputs.configuration.frameRate = exportConfig_->frameRate;
    inputs.configuration.duration = std::nullopt;
    inputs.configuration.numberOfFrames = exportConfig_->numberOfFrames;
    inputs.configuration.outputURL = exportConfig_->outputURL;
    inputs.configuration.proResProfile = exportConfig_->proResProfile;
    inputs.configuration.includeAudio = exportConfig_->includeAudio;
    inputs.configuration.baseFilename = exportConfig_->baseFilename.value_or(QStringLiteral("frame"));
    inputs.configuration.imageQuality = exportConfig_->imageQuality;
    inputs.assetPath = assetPath_;
    // The bit rate travels with the job the engine runs.
    progress_ = new ExportProgressView(std::move(inputs), services_, steps_, assetEngine(*exportConfig_));
    // As a plain child widget the view is shown inside the stack and not as a window of its own.
    progress_->setWindowFlags(Qt::Widget);
    progress_->setObjectName(QStringLiteral("export-progress-view"));
    progress_->setAccessibleName(QStringLiteral("Export Progress"));
    progress_->setAccessibleDescription(QStringLiteral("Shows the current export progress and status"));
    // After the switch the progress view takes over the role of the Cancel button, and its
    // dismissal ends in the same callback.
    connect(progress_, &ExportProgressView::dismissed, this, [this] {
        if (onClose_)
            onClose_();
    });
    // The page has to be in the stack before it can be made current.
    steps_->addWidget(progress_);
    steps_->setCurrentWidget(progress_);
    cancel_->hide();
}

// Builds the form with its progress area and ends with refresh(), which hides that area until an
// export starts. The services are kept by reference and must outlive the view.
SocialMediaExportView::SocialMediaExportView(QString projectName, OnExport onExport,
                                             ExportDesktopServices& services, QWidget* parent)
    : QWidget(parent), projectName_(std::move(projectName)), onExport_(std::move(onExport)),
      services_(services) {
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    auto* title = new QLabel(QStringLiteral("Export for Social Media"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    picker_ = new SocialMediaPicker(false, this);
    column->addWidget(picker_);
    export_ = new QPushButton(QStringLiteral("Export"), this);
    export_->setObjectName(QStringLiteral("social-export-button"));
    column->addWidget(export_);
    // Bar and caption share one container, so refresh() can show or hide them together.
    progressBlock_ = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(progressBlock_);
    bar_ = new QProgressBar(progressBlock_);
    bar_->setObjectName(QStringLiteral("social-export-progress"));
    // A thousand steps let the bar move in tenths of a percent, finer than the whole percentages
    // in the caption.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    caption_ = captionLabel(QString(), QStringLiteral("social-export-caption"), progressBlock_);
    caption_->setAlignment(Qt::AlignCenter);
    progressLayout->addWidget(bar_);
    progressLayout->addWidget(caption_);
    column->addWidget(progressBlock_);
    connect(export_, &QPushButton::clicked, this, &SocialMediaExportView::startExport);
    refresh();
}

// Prepares the request, switches the form to its exporting state and passes the request on. The
// export itself is the callback's work, and the form stays in this state until finishExport() is
// called.
void SocialMediaExportView::startExport() {
    if (isExporting_)
        return;
    const std::optional<QString> documents = services_.documentsFolder();
    if (!documents) {
        services_.runAlert({ExportDesktopServices::Alert::Style::informational,
                            QStringLiteral("Export"),
                            QStringLiteral("Could not access documents directory"),
                            {QStringLiteral("OK")}});
        // No state has changed yet, so the Export button stays visible for another try.
        return;
    }
    const QString output = unusedPath(
        *documents, socialMediaFileName(projectName_, picker_->platform(), picker_->aspectRatio()));
    const VideoExporter::ExportConfiguration request =
        exportConfiguration(picker_->platform(), picker_->aspectRatio(), QUrl::fromLocalFile(output));
    // The state is set before the callback runs, because setExportProgress() ignores reports while
    // isExporting_ is false. A callback may therefore report progress, or even finish, before it
    // returns.
    isExporting_ = true;
    exportProgress_ = 0.0f;
    refresh();
    if (onExport_)
        onExport_(request);
}

// Reports that arrive before a start or after finishExport() are dropped, so a late one can't
// alter the idle form.
void SocialMediaExportView::setExportProgress(float progress) {
    if (!isExporting_)
        return;
    // NaN would pass through std::clamp and make the integer conversion in refresh() undefined, so
    // non-finite values count as 0, infinity included. A finite 1.2 becomes 1.
    exportProgress_ = std::clamp(std::isfinite(progress) ? progress : 0.0f, 0.0f, 1.0f);
    refresh();
}

// Takes no outcome: success, failure and cancelling look the same to the form. The last progress
// value is kept until the next startExport() resets it.
void SocialMediaExportView::finishExport() {
    isExporting_ = false;
    refresh();
}

// Shows either the button or the progress area, depending on isExporting_. A progress of 0.25 sets
// the bar to 250 and the caption to "Exporting... 25%"; fractions are cut, so 0.999 still reads
// 99%.
void SocialMediaExportView::refresh() {
    export_->setVisible(!isExporting_);
    progressBlock_->setVisible(isExporting_);
    bar_->setValue(int(exportProgress_ * 1000));
    caption_->setText(QString::asprintf("Exporting... %lld%%", percentOf(exportProgress_)));
}

} // namespace tavrello
