/*
 * Lets the user set up a batch export and then run it: a settings panel turns its controls into
 * jobs, and a dialog runs them and shows progress. The controls write straight into settings_;
 * configuring makes the output folder, requests a composition through a callback, fills manager_
 * when it arrives and opens the dialog. The dialog keeps no progress of its own but reads it from
 * that same manager on each change signal. The flags configuring_ and waiting_ block a second
 * start until the matching callback has come, and those callbacks hold a QPointer because their
 * widget may be gone by then.
 */
#include "BatchExportView.h"

#include "ExportLogging.h"
#include "ExportWidgets.h"
#include "export/ExportFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace tavrello {

// The manager and the services are held by reference, so both must outlive the dialog. The start
// button gets no text here and the bar is not hidden here; the refresh() at the end sets both from
// the manager's state, which also makes the dialog right when it opens during a run.
BatchExportView::BatchExportView(BatchExportManager& manager, ExportDesktopServices& services,
                                 QWidget* parent)
    : QDialog(parent), manager_(manager), services_(services) {
    setObjectName(QStringLiteral("batch-export-view"));
    setWindowTitle(QStringLiteral("Batch Export"));
    setFixedSize(400, 200);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    auto* title = new QLabel(QStringLiteral("Batch Export"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title, 0, Qt::AlignCenter);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("batch-progress"));
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    line_ = captionLabel(QString(), QStringLiteral("batch-status"), this);
    line_->setAlignment(Qt::AlignCenter);
    column->addWidget(line_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("batch-cancel"));
    // Push buttons in a QDialog are auto-default, so Enter would press Cancel while it has the
    // focus. With this off, Enter goes to the start button.
    cancel->setAutoDefault(false);
    start_ = new QPushButton(this);
    start_->setObjectName(QStringLiteral("batch-start"));
    start_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(start_);
    column->addLayout(buttons);

    // One button both starts and stops; which one a click means is asked of the manager at that
    // moment and not read from the button's text. Stopping leaves the dialog open so that the
    // results can still be shown.
    connect(start_, &QPushButton::clicked, this, [this] {
        if (manager_.isExporting())
            manager_.stopExport();
        else
            startExport();
        refresh();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (manager_.isExporting())
            manager_.stopExport();
        close();
    });
    connect(&manager_, &BatchExportManager::isExportingChanged, this, &BatchExportView::refresh);
    connect(&manager_, &BatchExportManager::progressChanged, this, &BatchExportView::refresh);
    connect(&manager_, &BatchExportManager::currentExportNameChanged, this, &BatchExportView::refresh);
    connect(&manager_, &BatchExportManager::currentExportIndexChanged, this, &BatchExportView::refresh);
    connect(&manager_, &BatchExportManager::totalExportCountChanged, this, &BatchExportView::refresh);
    refresh();
}

// Only success and failure are counted, but the total is the number of all results, so the two
// counts need not add up to it. Five results with two successes and two failures give
// "Successfully exported 2 of 5 items. 2 exports failed."
QString BatchExportView::resultMessage(const std::vector<BatchExportManager::ExportResult>& results) {
    long long successes = 0;
    long long failures = 0;
    for (const auto& result : results) {
        if (result.status == BatchExportManager::ExportResult::ExportStatus::success)
            ++successes;
        else if (result.status == BatchExportManager::ExportResult::ExportStatus::failure)
            ++failures;
    }
    QString message = QStringLiteral("Successfully exported %1 of %2 items.")
                          .arg(successes)
                          .arg(static_cast<long long>(results.size()));
    if (failures != 0)
        message += QStringLiteral(" %1 exports failed.").arg(failures);
    return message;
}

void BatchExportView::startExport() {
    // One run at a time: a stopped run is still finishing its job until its results come.
    if (waiting_ || manager_.isExporting())
        return;
    // An empty queue is answered with a warning before waiting_ is set. The dialog stays open,
    // since showResult closes it only on success.
    if (manager_.queuedConfigurations().empty()) {
        showResult(false, QStringLiteral("No export jobs configured"));
        return;
    }
    // Set before the call because the manager may deliver the results while startQueuedExports is
    // still running. Set afterwards, it would overwrite the callback's false and leave the start
    // button disabled.
    waiting_ = true;
    QPointer<BatchExportView> self(this);
    const bool started =
        manager_.startQueuedExports([self](const std::vector<BatchExportManager::ExportResult>& r) {
            // Closing the dialog may delete it while the run goes on, so the members may be
            // touched only after this check.
            if (!self)
                return;
            // Cleared and shown before the alert: after a failure the dialog stays open, and the
            // start button must work again for another try.
            self->waiting_ = false;
            self->refresh();
            bool failed = false;
            // A single failure makes the whole run a warning, even if the other jobs succeeded;
            // the message then gives the counts.
            for (const auto& result : r)
                failed = failed || result.status == BatchExportManager::ExportResult::ExportStatus::failure;
            self->showResult(!failed, resultMessage(r));
        });
    // A run that did not start brings no results to clear the flag, so it is taken back here.
    // Otherwise the dialog would wait forever.
    if (!started)
        waiting_ = false;
    refresh();
}

void BatchExportView::showResult(bool success, const QString& message) {
    services_.runAlert({success ? ExportDesktopServices::Alert::Style::informational
                                : ExportDesktopServices::Alert::Style::warning,
                        success ? QStringLiteral("Export Complete") : QStringLiteral("Export Failed"),
                        message,
                        {QStringLiteral("OK")}});
    // Where the dialog has WA_DeleteOnClose, close() deletes it later through the event loop, not
    // at once, so the callers may still finish their own statements.
    if (success)
        close();
}

// Redraws everything from the manager and waiting_, so it can be called at any time and in any
// order of signals. The start button has three states: "Stop" during a run, a disabled "Start
// Export" while the results of a stopped run are due, and an enabled "Start Export" when idle.
void BatchExportView::refresh() {
    const bool running = manager_.isExporting();
    bar_->setVisible(running);
    // QProgressBar ignores a value outside its range and would keep the old one, hence the clamp.
    // A progress of 0.25 becomes 250 of 1000.
    bar_->setValue(int(std::clamp(manager_.progress(), 0.0f, 1.0f) * 1000));
    // The manager counts jobs from zero: index 1 of 4 jobs reads "2 of 4".
    line_->setText(running ? QString::asprintf("Exporting %s (%lld of %lld)",
                                               qUtf8Printable(manager_.currentExportName()),
                                               static_cast<long long>(manager_.currentExportIndex()) + 1,
                                               static_cast<long long>(manager_.totalExportCount()))
                           : QStringLiteral("Ready to start batch export"));
    start_->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start Export"));
    // After Stop the running job still finishes: no new run until its results are in.
    start_->setEnabled(running || !waiting_);
}

// Tells the settings panel which formats to grey out: no value means the format can be chosen, a
// text becomes the tooltip of its disabled box. The switch has no default, so a new kind without a
// case ends up with the general message at the bottom.
std::optional<QString> BatchExportSettingsView::unavailableReason(const ExportFormat& format) {
    switch (format.kind()) {
    case ExportFormat::Case::video:
    case ExportFormat::Case::videoProRes:
    case ExportFormat::Case::imageSequence:
    case ExportFormat::Case::projectFile:
        return std::nullopt;
    case ExportFormat::Case::gif:
        return QStringLiteral("The batch queue cannot write GIF files yet.");
    case ExportFormat::Case::batchExport:
        break;
    }
    return QStringLiteral("Not available in a batch.");
}

// Builds the controls from the defaults in settings_. Each control gets its starting value before
// its signal is connected; otherwise setting it could call refresh() while groups and rows that
// refresh() uses do not exist yet. For the same reason the first refresh() is the last statement.
// The lambdas that outlive the constructor keep pointers into settings_, which is valid because
// the controls are children of this widget.
BatchExportSettingsView::BatchExportSettingsView(QString projectName, CreateComposition onCreateComposition,
                                                 std::function<void()> onDismiss,
                                                 ExportDesktopServices& services, QWidget* parent)
    : QWidget(parent), projectName_(std::move(projectName)),
      onCreateComposition_(std::move(onCreateComposition)), onDismiss_(std::move(onDismiss)),
      services_(services) {
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(20);
    auto* title = new QLabel(QStringLiteral("Batch Export Settings"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title, 0, Qt::AlignCenter);

    auto* formats = new QGroupBox(QStringLiteral("Export Formats"), this);
    auto* formatList = new QVBoxLayout(formats);
    formatList->setSpacing(12);
    const auto toggle = [&](const QString& text, const QString& name, bool* value,
                            const ExportFormat& format) {
        auto* box = new QCheckBox(text, formats);
        box->setObjectName(name);
        box->setChecked(*value);
        // A disabled box still shows the value in settings_, but the user can no longer change it.
        // GIF is off by default, so it stays off and its settings group stays hidden.
        if (std::optional<QString> reason = unavailableReason(format)) {
            box->setEnabled(false);
            box->setToolTip(*reason);
        }
        connect(box, &QCheckBox::toggled, this, [this, value](bool on) {
            *value = on;
            refresh();
        });
        formatList->addWidget(box);
    };
    toggle(QStringLiteral("Video"), QStringLiteral("batch-video"), &settings_.videoExportEnabled,
           ExportFormat::video());
    toggle(QStringLiteral("GIF"), QStringLiteral("batch-gif"), &settings_.gifExportEnabled,
           ExportFormat::gif());
    toggle(QStringLiteral("PNG Sequence"), QStringLiteral("batch-png"), &settings_.pngSequenceExportEnabled,
           ExportFormat::imageSequence(ImageFormat::png));
    toggle(QStringLiteral("JPEG Sequence"), QStringLiteral("batch-jpeg"),
           &settings_.jpegSequenceExportEnabled, ExportFormat::imageSequence(ImageFormat::jpeg));
    toggle(QStringLiteral("Project File"), QStringLiteral("batch-project"),
           &settings_.projectFileExportEnabled, ExportFormat::projectFile());
    column->addWidget(formats);

    auto* general = new QGroupBox(QStringLiteral("General Settings"), this);
    auto* generalRow = new QHBoxLayout(general);
    generalRow->addWidget(new QLabel(QStringLiteral("Animation Duration:"), general));
    generalRow->addStretch();
    durationText_ = captionLabel(QString(), QStringLiteral("batch-duration-text"), general);
    generalRow->addWidget(durationText_);
    auto* duration = new QSlider(Qt::Horizontal, general);
    duration->setObjectName(QStringLiteral("batch-duration"));
    duration->setRange(10, 600); // tenths of a second, 1 to 60 s
    // The slider holds whole tenths because QSlider knows only integers: the default of 5.0
    // seconds is position 50, and position 125 is read back as 12.5.
    duration->setValue(int(settings_.duration * 10));
    duration->setFixedWidth(150);
    generalRow->addWidget(duration);
    connect(duration, &QSlider::valueChanged, this, [this](int tenths) {
        settings_.duration = tenths / 10.0;
        refresh();
    });
    column->addWidget(general);

    // Puts a label and a picker side by side in a widget of their own. A bare layout could not be
    // hidden, but the returned row can, which is how the ProRes profile disappears together with
    // its label. The pickers are created without a parent and get their owner here, so each one
    // must be passed through this helper.
    const auto pickerRow = [](QGroupBox* group, const QString& label, QComboBox* picker) {
        auto* row = new QWidget(group);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(label, row));
        layout->addStretch();
        picker->setParent(row);
        picker->setFixedWidth(150);
        layout->addWidget(picker);
        group->layout()->addWidget(row);
        return row;
    };
    const auto sizePicker = [this](const std::vector<Resolution>& sizes, Resolution* value,
                                   const QString& name) {
        auto* picker = new QComboBox;
        picker->setObjectName(name);
        for (const Resolution& size : sizes)
            picker->addItem(size.displayName());
        // The position in the list is also the item's index in the picker. A value that is not in
        // the list gives an index past the last item, which leaves the picker without a selection
        // and the setting unchanged until the user picks something.
        picker->setCurrentIndex(int(std::find(sizes.begin(), sizes.end(), *value) - sizes.begin()));
        // The list is captured by copy, since the argument may be a temporary that is gone when
        // the user makes a choice. Index -1 means no selection and must not reach the array
        // access.
        connect(picker, &QComboBox::currentIndexChanged, this, [sizes, value](int index) {
            if (index >= 0)
                *value = sizes[std::size_t(index)];
        });
        return picker;
    };
    const auto ratePicker = [this](std::initializer_list<float> rates, float* value, const QString& name) {
        auto* picker = new QComboBox;
        picker->setObjectName(name);
        for (float rate : rates)
            picker->addItem(QStringLiteral("%1 fps").arg(double(rate)), double(rate));
        // The rates are stored as doubles and looked up as doubles. Whole numbers such as 24 or 30
        // are exact in both float and double, so the match is exact; a rate that is not offered
        // gives -1, an empty picker.
        picker->setCurrentIndex(picker->findData(double(*value)));
        connect(picker, &QComboBox::currentIndexChanged, this, [picker, value](int index) {
            if (index >= 0)
                *value = float(picker->itemData(index).toDouble());
        });
        return picker;
    };

    videoGroup_ = new QGroupBox(QStringLiteral("Video Settings"), this);
    new QVBoxLayout(videoGroup_);
    pickerRow(
        videoGroup_, QStringLiteral("Resolution:"),
        sizePicker(Resolution::allCases(), &settings_.videoResolution, QStringLiteral("batch-video-size")));
    pickerRow(videoGroup_, QStringLiteral("Frame Rate:"),
              ratePicker({24, 30, 60}, &settings_.videoFrameRate, QStringLiteral("batch-video-rate")));
    auto* proRes = new QCheckBox(QStringLiteral("Use ProRes"), videoGroup_);
    proRes->setObjectName(QStringLiteral("batch-use-prores"));
    proRes->setChecked(settings_.videoUseProRes);
    videoGroup_->layout()->addWidget(proRes);
    auto* profiles = new QComboBox;
    profiles->setObjectName(QStringLiteral("batch-prores-profile"));
    // The profiles and the names below are matched by position alone, so a new entry must go to
    // the same place in both lists.
    const std::vector<VideoExporter::ProResProfile> offered{
        VideoExporter::ProResProfile::proRes422, VideoExporter::ProResProfile::proRes422HQ,
        VideoExporter::ProResProfile::proRes422LT, VideoExporter::ProResProfile::proRes4444};
    for (const char* name : {"ProRes 422", "ProRes 422 HQ", "ProRes 422 LT", "ProRes 4444"})
        profiles->addItem(QString::fromUtf8(name));
    // Index 1 is ProRes 422 HQ, the default in BatchExportSettings. It is written as a number, not
    // looked up, so it has to follow when the default or the order changes.
    profiles->setCurrentIndex(1);
    connect(profiles, &QComboBox::currentIndexChanged, this, [this, offered](int index) {
        if (index >= 0)
            settings_.videoProResProfile = offered[std::size_t(index)];
    });
    proResRow_ = pickerRow(videoGroup_, QStringLiteral("ProRes Profile:"), profiles);
    connect(proRes, &QCheckBox::toggled, this, [this](bool on) {
        settings_.videoUseProRes = on;
        refresh();
    });
    column->addWidget(videoGroup_);

    gifGroup_ = new QGroupBox(QStringLiteral("GIF Settings"), this);
    new QVBoxLayout(gifGroup_);
    pickerRow(gifGroup_, QStringLiteral("Resolution:"),
              sizePicker(BatchExportSettings::gifResolutions(), &settings_.gifResolution,
                         QStringLiteral("batch-gif-size")));
    pickerRow(gifGroup_, QStringLiteral("Frame Rate:"),
              ratePicker({10, 15, 24}, &settings_.gifFrameRate, QStringLiteral("batch-gif-rate")));
    column->addWidget(gifGroup_);

    sequenceGroup_ = new QGroupBox(QStringLiteral("Image Sequence Settings"), this);
    new QVBoxLayout(sequenceGroup_);
    pickerRow(sequenceGroup_, QStringLiteral("Resolution:"),
              sizePicker(Resolution::allCases(), &settings_.imageSequenceResolution,
                         QStringLiteral("batch-sequence-size")));
    pickerRow(
        sequenceGroup_, QStringLiteral("Frame Rate:"),
        ratePicker({24, 30, 60}, &settings_.imageSequenceFrameRate, QStringLiteral("batch-sequence-rate")));
    qualityRow_ = new QWidget(sequenceGroup_);
    auto* qualityLayout = new QHBoxLayout(qualityRow_);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    qualityLayout->addWidget(new QLabel(QStringLiteral("JPEG Quality:"), qualityRow_));
    qualityLayout->addStretch();
    qualityText_ = captionLabel(QString(), QStringLiteral("batch-quality-text"), qualityRow_);
    qualityLayout->addWidget(qualityText_);
    auto* quality = new QSlider(Qt::Horizontal, qualityRow_);
    quality->setRange(500, 1000);
    // Thousandths of the quality, so 500 to 1000 covers the allowed 0.5 to 1.0; the default 0.9
    // sits at 900.
    quality->setValue(int(settings_.jpegQuality * 1000));
    quality->setFixedWidth(150);
    qualityLayout->addWidget(quality);
    connect(quality, &QSlider::valueChanged, this, [this](int value) {
        settings_.jpegQuality = value / 1000.0;
        refresh();
    });
    sequenceGroup_->layout()->addWidget(qualityRow_);
    column->addWidget(sequenceGroup_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("batch-settings-cancel"));
    configure_ = new QPushButton(QStringLiteral("Configure Export"), this);
    configure_->setObjectName(QStringLiteral("batch-configure"));
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(configure_);
    column->addLayout(buttons);
    // The panel does not close itself: the host does that in the callback, and without one the
    // button does nothing.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });
    connect(configure_, &QPushButton::clicked, this, &BatchExportSettingsView::configureBatchExport);
    refresh();
}

// Hiding a group does not reset its values. They come back when the format is turned on again, and
// a hidden group's frame rate still counts in compositionFrameRate().
void BatchExportSettingsView::refresh() {
    videoGroup_->setVisible(settings_.videoExportEnabled);
    // This row lies inside the video group, and the quality row inside the sequence group, so each
    // is seen only when its group is visible too.
    proResRow_->setVisible(settings_.videoUseProRes);
    gifGroup_->setVisible(settings_.gifExportEnabled);
    sequenceGroup_->setVisible(settings_.pngSequenceExportEnabled || settings_.jpegSequenceExportEnabled);
    qualityRow_->setVisible(settings_.jpegSequenceExportEnabled);
    durationText_->setText(settings_.durationText());
    qualityText_->setText(settings_.jpegQualityText());
    // One configuration at a time: the button waits for the composition.
    configure_->setEnabled(settings_.hasSelectedFormat() && !configuring_);
}

// Works in two halves: the folder and the job list are made at once, while the queue is filled in
// the callback when the composition is ready. The disabled button already reflects the first
// check, but it is repeated here for calls that do not come from a click.
void BatchExportSettingsView::configureBatchExport() {
    if (configuring_ || !settings_.hasSelectedFormat())
        return;
    // Without a documents folder there is no place for the output, so nothing is queued and no
    // composition is requested; the run sheet opens with the manager as it was.
    const std::optional<QString> documents = services_.documentsFolder();
    if (!documents) {
        openRunSheet();
        return;
    }
    const QString folder =
        QDir(*documents).filePath(BatchExportSettings::exportFolderName(projectName_, clock_()));
    // A folder that cannot be made does not stop the configuration: the jobs are queued
    // with their paths inside it, and each one that cannot write there is reported as a
    // failure by the run sheet.
    QStringList created;
    if (std::optional<AppError> error = createFolders(folder, created))
        qCWarning(lcBatchExport).noquote()
            << QStringLiteral("Could not create the export folder %1: %2").arg(folder, error->message);
    // Done before the callback is looked for, so the manager is reset even when no composition can
    // be made.
    manager_.reset();
    if (!onCreateComposition_) {
        openRunSheet();
        return;
    }
    // Set before the request because the callback may run inside the call; setting it later would
    // leave the button disabled for good.
    configuring_ = true;
    refresh();
    // The jobs are fixed now, together with the duration and rate passed below. The controls stay
    // usable while the composition is being made, and a change in that time must not give jobs
    // that no longer fit it.
    const std::vector<VideoExporter::ExportConfiguration> jobs = settings_.jobs(projectName_, folder);
    QPointer<BatchExportSettingsView> self(this);
    // The composition has a fixed size of 3840 by 2160, whatever sizes the jobs ask for, and the
    // highest of the three frame rates. With 30, 15 and 30 it is made at 30.
    onCreateComposition_(3840, 2160, settings_.duration, settings_.compositionFrameRate(),
                         [self, jobs](ExportResult<QString> composition) {
                             if (!self)
                                 return;
                             self->configuring_ = false;
                             self->refresh();
                             // A failed composition is only logged and adds no jobs. The run sheet
                             // still opens below, and its start button reports that no jobs are
                             // configured if the queue is empty.
                             if (!composition.ok()) {
                                 qCWarning(lcBatchExport).noquote()
                                     << QStringLiteral("Error creating composition: ") +
                                            composition.error().message;
                             } else {
                                 self->manager_.setAsset(composition.value());
                                 self->manager_.setProjectFile(self->projectFile_);
                                 for (const auto& job : jobs)
                                     self->manager_.addExport(job.format, job);
                             }
                             self->openRunSheet();
                         });
}

// Reuses the sheet while it exists, so a repeated call does not stack a second one on the same
// manager. WA_DeleteOnClose destroys it when closed, so this check needs runSheet_ to read as null
// afterwards.
void BatchExportSettingsView::openRunSheet() {
    if (!runSheet_) {
        runSheet_ = new BatchExportView(manager_, services_, this);
        runSheet_->setAttribute(Qt::WA_DeleteOnClose);
    }
    // open() shows the sheet as window-modal and returns at once, unlike exec(), so the
    // composition callback that may have led here is not held up.
    runSheet_->open();
}

} // namespace tavrello
