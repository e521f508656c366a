/*
 * Shows the export settings as a form, keeps them in settings_ and runs one export at a time from
 * them. Input handlers write to settings_ and then call refresh(), which derives the labels, the
 * visible format page and the state of the Export button from it. startExport() re-reads the
 * fields, obtains a target through chooseExportDestination() and hands the request to a progress
 * sheet. From then on exportConfiguration_ is set and serves as the busy mark, until
 * handleExportCompletion() clears it. The widgets must be built before the first refresh(), which
 * uses them without null checks.
 */
#include "ExportModal.h"

#include "ExportDestination.h"
#include "ExportLogging.h"
#include "ExportWidgets.h"
#include "animation/AnimationController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {

constexpr int qualitySteps = 1000; // the slider is continuous in thousandths

// Makes a medium-weight label. The object name identifies the widget in code, while the spoken
// text is what assistive technology reads instead of the visible text.
QLabel* heading(const QString& text, const QString& name, const QString& spoken, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAccessibleName(spoken);
    QFont font = label->font();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent) {
    return captionLabel(text, QString(), parent);
}

// The field has no validator or input mask, so it accepts arbitrary text. Checking is left to the
// settings' validation, which runs on each refresh() and supplies the reason shown above the
// Export button.
QLineEdit* field(const QString& placeholder, const QString& name, const QString& spoken, const QString& hint,
                 QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setObjectName(name);
    edit->setAccessibleName(spoken);
    edit->setAccessibleDescription(hint);
    edit->setFixedWidth(80);
    return edit;
}

QPushButton* preset(const QString& text, const QString& name, const QString& spoken, const QString& hint,
                    QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(spoken);
    button->setAccessibleDescription(hint);
    button->setFlat(true);
    // Keeps a focused preset from taking over as the dialog's default button, a role that belongs
    // to Export.
    button->setAutoDefault(false);
    return button;
}

// The length an export takes by default: the design's own duration, as its animation clock
// holds it, else the project's timeline length. The project record's length is not kept up
// to date with the design, and a longer default would export frozen frames.
std::optional<double> designLength(const ExportModal::Inputs& inputs) {
    // The getter may be unset and may also return null; both cases fall through to the timeline
    // length.
    if (inputs.getAnimationController)
        if (const AnimationController* controller = inputs.getAnimationController()) {
            const double duration = controller->duration();
            // NaN, infinity, zero and negative values are not usable lengths and fall back as
            // well. A controller duration of 4 s wins over a timeline of 10 s, while a duration of
            // 0 yields the 10 s. The fallback itself may be empty.
            if (std::isfinite(duration) && duration > 0.0)
                return duration;
        }
    return inputs.timelineLength;
}

} // namespace

// Without services from the caller the dialog creates and owns real ones, with itself as parent
// window. Services passed in are kept as a bare pointer and are also handed to the progress sheet,
// so they must outlive the dialog.
ExportModal::ExportModal(Inputs inputs, ExportDesktopServices* services, QWidget* parent,
                         ExportProgressView::EngineFactory engines)
    : QDialog(parent), inputs_(std::move(inputs)), services_(services), engines_(std::move(engines)) {
    if (!services_) {
        ownServices_ = std::make_unique<SystemExportDesktopServices>(this);
        services_ = ownServices_.get();
    }
    // Reads inputs_, not the parameter, which has been moved from by now. The settings must be
    // filled before buildContent(), which copies their values into the fields, slider, profile box
    // and audio box.
    settings_ = ExportSettings::initial(inputs_.canvasWidth, inputs_.canvasHeight, designLength(inputs_),
                                        inputs_.initialFormat);
    setObjectName(QStringLiteral("export-modal"));
    setAccessibleName(QStringLiteral("Export Modal"));
    setAccessibleDescription(QStringLiteral("Configure detailed export settings for your project"));
    setWindowTitle(QStringLiteral("Export Project"));
    buildContent();
    refresh();
}

ExportModal::~ExportModal() = default;

// Creates the widgets once and connects them. Controls get their initial values before their
// change signals are connected, so filling them in does not call refresh() while later widgets are
// still missing.
void ExportModal::buildContent() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the content take the width of the viewport. With the dialog's width fixed and the
    // horizontal scroll bar off, only vertical scrolling remains.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    setFixedWidth(480);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(20);

    // Header.
    auto* header = new QHBoxLayout;
    QLabel* title = heading(QStringLiteral("Export Project"), QStringLiteral("export-modal-title"),
                            QStringLiteral("Export Project"), content);
    QFont titleFont = title->font();
    // Replaces the medium weight that heading() has just set.
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    auto* close = new QPushButton(QStringLiteral("\u2715"), content);
    close->setObjectName(QStringLiteral("export-modal-close"));
    close->setAccessibleName(QStringLiteral("Close Export Dialog"));
    close->setAccessibleDescription(QStringLiteral("Closes the export dialog without exporting"));
    close->setFlat(true);
    close->setAutoDefault(false);
    header->addWidget(close);
    column->addLayout(header);
    // Only reports the wish to close. The dialog does not hide itself here; that is up to the
    // callback.
    connect(close, &QPushButton::clicked, this, [this] {
        if (inputs_.onDismiss)
            inputs_.onDismiss();
    });

    // Format picker: one segment per entry, none checked for formats without an entry.
    auto* formatBlock = new QVBoxLayout;
    formatBlock->setSpacing(8);
    formatBlock->addWidget(heading(QStringLiteral("Export Format"), QStringLiteral("export-format-label"),
                                   QStringLiteral("Export Format Selection"), content));
    auto* picker = new QWidget(content);
    picker->setObjectName(QStringLiteral("export-format-picker"));
    picker->setAccessibleName(QStringLiteral("Select Export Format"));
    picker->setAccessibleDescription(
        QStringLiteral("Choose the file format for your export: video, animated GIF, or image sequence"));
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // The segments are independent checkable buttons without a button group, so nothing in Qt
    // makes them exclusive. refresh() sets all three from selectedFormat instead.
    const auto segment = [&](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, picker);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setAutoDefault(false);
        segments->addWidget(button);
        return button;
    };
    videoEntry_ = segment(QStringLiteral("MP4 Video"), QStringLiteral("export-format-video"));
    gifEntry_ = segment(QStringLiteral("Animated GIF"), QStringLiteral("export-format-gif"));
    sequenceEntry_ =
        segment(QStringLiteral("Image Sequence"), QStringLiteral("export-format-image-sequence"));
    // The engine cannot write GIF files: the entry stays visible, disabled, with the reason.
    gifEntry_->setEnabled(false);
    // Dereferenced without a test, so unavailableReason() must keep returning a text for GIF as
    // long as this entry is disabled.
    gifEntry_->setToolTip(*ExportSettings::unavailableReason(ExportFormat::gif()));
    formatBlock->addWidget(picker);
    column->addLayout(formatBlock);
    // A click on the segment that is already checked would uncheck it, since the button is
    // checkable; refresh() checks it again. The handler listens to clicked, which setChecked()
    // does not emit, so refresh() cannot trigger it.
    connect(videoEntry_, &QPushButton::clicked, this, [this] {
        settings_.selectedFormat = ExportFormat::video();
        refresh();
    });
    connect(sequenceEntry_, &QPushButton::clicked, this, [this] {
        // The format is set with PNG even when JPEG is the current image choice. The encoding is
        // kept separately in selectedImageFormat, and refresh() compares against this same PNG
        // value to highlight the segment.
        settings_.selectedFormat = ExportFormat::imageSequence(ImageFormat::png);
        refresh();
    });

    // Settings rows.
    auto* settingsBlock = new QVBoxLayout;
    settingsBlock->setSpacing(16);
    // Adds one titled row with the controls on the left and the presets pushed to the right by the
    // stretch. It returns the block so that the caller can put more below the row, as the frames
    // row does with its duration line.
    const auto row = [&](const QString& rowTitle, const QString& name, const QString& spoken,
                         const QList<QWidget*>& controls, const QList<QPushButton*>& presets) {
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        block->addWidget(heading(rowTitle, name, spoken, content));
        auto* line = new QHBoxLayout;
        for (QWidget* control : controls)
            line->addWidget(control);
        line->addStretch();
        for (QPushButton* button : presets)
            line->addWidget(button);
        block->addLayout(line);
        settingsBlock->addLayout(block);
        return block;
    };
    width_ =
        field(QStringLiteral("Width"), QStringLiteral("export-width-field"), QStringLiteral("Export Width"),
              QStringLiteral("Enter the width in pixels for the exported video"), content);
    height_ = field(QStringLiteral("Height"), QStringLiteral("export-height-field"),
                    QStringLiteral("Export Height"),
                    QStringLiteral("Enter the height in pixels for the exported video"), content);
    frameRate_ = field(QStringLiteral("FPS"), QStringLiteral("framerate-field"), QStringLiteral("Frame Rate"),
                       QStringLiteral("Enter the frame rate in frames per second"), content);
    frames_ =
        field(QStringLiteral("Frames"), QStringLiteral("frames-field"), QStringLiteral("Number of Frames"),
              QStringLiteral("Enter the total number of frames for the export"), content);
    // The fields are filled before textChanged is connected further down; otherwise the first
    // setText() would make takeFieldValues() overwrite the other settings with fields that are
    // still empty.
    width_->setText(settings_.exportWidth);
    height_->setText(settings_.exportHeight);
    frameRate_->setText(settings_.frameRate);
    frames_->setText(settings_.numberOfFrames);

    // One preset button and what it writes: one field, or two for a resolution. A null second
    // means there is no second field, and secondValue is then not read.
    struct Preset {
        const char* text;
        const char* name;
        const char* spoken;
        const char* hint;
        QLineEdit* first;
        const char* firstValue;
        QLineEdit* second;
        const char* secondValue;
    };
    const auto makePresets = [&](std::initializer_list<Preset> list) {
        QList<QPushButton*> buttons;
        for (const Preset& p : list) {
            QPushButton* button = preset(QString::fromUtf8(p.text), QString::fromUtf8(p.name),
                                         QString::fromUtf8(p.spoken), QString::fromUtf8(p.hint), content);
            // The values are copied into locals for the click handler. p refers to an element of a
            // temporary list that is gone long before the first click, so capturing it by
            // reference would dangle.
            QLineEdit* first = p.first;
            QLineEdit* second = p.second;
            const QString firstValue = QString::fromUtf8(p.firstValue);
            const QString secondValue = second ? QString::fromUtf8(p.secondValue) : QString();
            // Writes to the fields only; the settings follow through textChanged. Going from 1280
            // x 720 to 4K passes through 3840 x 720 after the first setText() and reaches 3840 x
            // 2160 after the second, with a refresh() for each.
            connect(button, &QPushButton::clicked, this, [first, second, firstValue, secondValue] {
                first->setText(firstValue);
                if (second)
                    second->setText(secondValue);
            });
            buttons.append(button);
        }
        return buttons;
    };
    auto* times = new QLabel(QStringLiteral("\u00d7"), content);
    row(QStringLiteral("Resolution"), QStringLiteral("resolution-label"),
        QStringLiteral("Resolution Settings"), {width_, times, height_},
        makePresets({{"HD", "hd-preset-button", "HD Preset", "Sets resolution to 1280 by 720 pixels", width_,
                      "1280", height_, "720"},
                     {"Full HD", "fullhd-preset-button", "Full HD Preset",
                      "Sets resolution to 1920 by 1080 pixels", width_, "1920", height_, "1080"},
                     {"4K", "4k-preset-button", "4K Preset", "Sets resolution to 3840 by 2160 pixels", width_,
                      "3840", height_, "2160"}}));
    row(QStringLiteral("Frame Rate"), QStringLiteral("framerate-label"),
        QStringLiteral("Frame Rate Settings"), {frameRate_, new QLabel(QStringLiteral("fps"), content)},
        makePresets({{"24", "24fps-preset-button", "24 FPS Preset", "Sets frame rate to 24 frames per second",
                      frameRate_, "24", nullptr, nullptr},
                     {"30", "30fps-preset-button", "30 FPS Preset", "Sets frame rate to 30 frames per second",
                      frameRate_, "30", nullptr, nullptr},
                     {"60", "60fps-preset-button", "60 FPS Preset", "Sets frame rate to 60 frames per second",
                      frameRate_, "60", nullptr, nullptr}}));
    QVBoxLayout* framesBlock = row(
        QStringLiteral("Number of Frames"), QStringLiteral("frames-label"),
        QStringLiteral("Number of Frames Settings"), {frames_, new QLabel(QStringLiteral("frames"), content)},
        makePresets({{"300", "300frames-preset-button", "300 Frames Preset",
                      "Sets the number of frames to 300", frames_, "300", nullptr, nullptr},
                     {"150", "150frames-preset-button", "150 Frames Preset",
                      "Sets the number of frames to 150", frames_, "150", nullptr, nullptr},
                     {"600", "600frames-preset-button", "600 Frames Preset",
                      "Sets the number of frames to 600", frames_, "600", nullptr, nullptr}}));
    duration_ = caption(QString(), content);
    duration_->setObjectName(QStringLiteral("duration-info"));
    framesBlock->addWidget(duration_);
    // A change in one field re-reads all four, so a single handler serves them all. Setting a text
    // the field already has emits nothing and causes no refresh.
    for (QLineEdit* edit : {width_, height_, frameRate_, frames_})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            takeFieldValues();
            refresh();
        });

    // Format-dependent part: image settings, a note line, or the movie settings.
    formatPart_ = new QStackedWidget(content);
    // The first of three pages. refresh() selects them by number, so they must be added in this
    // order: 0 for image settings, 1 for the note, 2 for movie settings.
    auto* image = new QWidget(formatPart_);
    auto* imageLayout = new QVBoxLayout(image);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(8);
    imageLayout->addWidget(heading(QStringLiteral("Image Format"), QStringLiteral("image-format-label"),
                                   QStringLiteral("Image Format Settings"), image));
    auto* imagePicker = new QWidget(image);
    imagePicker->setObjectName(QStringLiteral("image-format-picker"));
    imagePicker->setAccessibleName(QStringLiteral("Select Image Format"));
    imagePicker->setAccessibleDescription(
        QStringLiteral("Choose between PNG for lossless quality or JPEG for smaller file sizes"));
    auto* radios = new QVBoxLayout(imagePicker);
    radios->setContentsMargins(0, 0, 0, 0);
    png_ = new QRadioButton(QStringLiteral("PNG (Lossless)"), imagePicker);
    png_->setObjectName(QStringLiteral("image-format-png"));
    jpeg_ = new QRadioButton(QStringLiteral("JPEG (Smaller files)"), imagePicker);
    jpeg_->setObjectName(QStringLiteral("image-format-jpeg"));
    radios->addWidget(png_);
    radios->addWidget(jpeg_);
    imageLayout->addWidget(imagePicker);
    qualityBlock_ = new QWidget(image);
    auto* qualityLayout = new QVBoxLayout(qualityBlock_);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    qualityLayout->setSpacing(4);
    qualityLabel_ = new QLabel(qualityBlock_);
    qualityLabel_->setObjectName(QStringLiteral("jpeg-quality-label"));
    quality_ = new QSlider(Qt::Horizontal, qualityBlock_);
    quality_->setObjectName(QStringLiteral("jpeg-quality-slider"));
    quality_->setAccessibleName(QStringLiteral("JPEG Quality Slider"));
    quality_->setAccessibleDescription(QStringLiteral("Adjust the quality of JPEG images from 10% to 100%"));
    // Runs from 100 to 1000 steps, which is 10% to 100%, so a quality below 0.1 cannot be set
    // here.
    quality_->setRange(qualitySteps / 10, qualitySteps);
    // Adding 0.5 rounds to the nearest step before the cast cuts off the fraction: 0.85 gives 850,
    // even if the product comes out as 849.9999.
    quality_->setValue(int(settings_.jpegQuality * qualitySteps + 0.5));
    qualityLayout->addWidget(qualityLabel_);
    qualityLayout->addWidget(quality_);
    imageLayout->addWidget(qualityBlock_);
    formatPart_->addWidget(image);
    // Changes only selectedImageFormat and leaves selectedFormat alone, so the Image Sequence
    // segment stays highlighted whichever encoding is picked.
    connect(png_, &QRadioButton::clicked, this, [this] {
        settings_.selectedImageFormat = ImageFormat::png;
        refresh();
    });
    connect(jpeg_, &QRadioButton::clicked, this, [this] {
        settings_.selectedImageFormat = ImageFormat::jpeg;
        refresh();
    });
    connect(quality_, &QSlider::valueChanged, this, [this](int value) {
        // The inverse of the initial scaling: step 850 becomes 0.85. The cast comes first because
        // an integer division would give 0 for every step below 1000.
        settings_.jpegQuality = double(value) / qualitySteps;
        refresh();
    });

    // One label serves the GIF, project file and batch formats; refresh() gives it the text and
    // object name for the current one.
    formatNote_ = caption(QString(), formatPart_);
    formatPart_->addWidget(formatNote_);

    auto* movie = new QWidget(formatPart_);
    auto* movieLayout = new QVBoxLayout(movie);
    movieLayout->setContentsMargins(0, 0, 0, 0);
    movieLayout->setSpacing(8);
    movieLayout->addWidget(heading(QStringLiteral("Video Format"), QStringLiteral("video-format-label"),
                                   QStringLiteral("Video Format Settings"), movie));
    profile_ = new QComboBox(movie);
    profile_->setObjectName(QStringLiteral("video-format-picker"));
    profile_->setAccessibleName(QStringLiteral("Select Video Format"));
    profile_->setAccessibleDescription(QStringLiteral(
        "Choose between standard MP4 or ProRes formats for different quality and compatibility needs"));
    // Each entry carries its profile's index as data, with -1 for no profile. The row cannot be
    // used for this, because this entry and the separator come first: "ProRes 422" has data 2 but
    // sits in row 4.
    profile_->addItem(QStringLiteral("Standard MP4"), -1);
    profile_->insertSeparator(1);
    // Must stay in the same order as VideoExporter::allProResProfiles(), because position i here
    // is later used as an index into that list.
    const char* profileNames[] = {"ProRes 422 Proxy", "ProRes 422 LT", "ProRes 422",
                                  "ProRes 422 HQ",    "ProRes 4444",   "ProRes 4444 XQ"};
    for (int i = 0; i < int(std::size(profileNames)); ++i)
        profile_->addItem(QString::fromUtf8(profileNames[i]), i);
    // Turns the profile into its list index and then into the row holding that index. Without a
    // profile the box stays on Standard MP4, the first item added.
    if (settings_.selectedProResProfile) {
        const auto& all = VideoExporter::allProResProfiles();
        const auto at = std::find(all.begin(), all.end(), *settings_.selectedProResProfile);
        profile_->setCurrentIndex(profile_->findData(int(at - all.begin())));
    }
    movieLayout->addWidget(profile_);
    audio_ = new QCheckBox(QStringLiteral("Include Audio"), movie);
    audio_->setObjectName(QStringLiteral("include-audio-toggle"));
    audio_->setAccessibleName(QStringLiteral("Include Audio in Export"));
    audio_->setAccessibleDescription(
        QStringLiteral("When enabled, audio tracks will be included in the exported video"));
    audio_->setChecked(settings_.includeAudio);
    movieLayout->addWidget(audio_);
    audioNote_ = caption(QString(), movie);
    audioNote_->setObjectName(QStringLiteral("audio-info"));
    movieLayout->addWidget(audioNote_);
    formatPart_->addWidget(movie);
    // Connected after the initial selection, so building the box does not write back to the
    // settings. Row 4 yields data 2 and with it the third profile; Standard MP4 yields -1 and
    // clears the choice. selectedFormat is not touched.
    connect(profile_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int value = profile_->itemData(index).toInt();
        settings_.selectedProResProfile =
            value < 0
                ? std::nullopt
                : std::optional<VideoExporter::ProResProfile>(VideoExporter::allProResProfiles()[value]);
        refresh();
    });
    // toggled also fires on setChecked(), unlike clicked, so it is connected only after the
    // initial state has been set.
    connect(audio_, &QCheckBox::toggled, this, [this](bool on) {
        settings_.includeAudio = on;
        refresh();
    });
    settingsBlock->addWidget(formatPart_);
    column->addLayout(settingsBlock);
    column->addStretch();

    // Why Start is disabled, then Start.
    reason_ = new QLabel(content);
    reason_->setObjectName(QStringLiteral("export-modal-reason"));
    reason_->setWordWrap(true);
    reason_->setStyleSheet(QStringLiteral("color: #c0392b"));
    column->addWidget(reason_);
    start_ = new QPushButton(QStringLiteral("Export"), content);
    start_->setObjectName(QStringLiteral("export-modal-start-button"));
    start_->setAccessibleName(QStringLiteral("Start Export"));
    // Return pressed in one of the fields triggers this button. The other push buttons of the form
    // have auto-default turned off, so they do not take over that role.
    start_->setDefault(true);
    column->addWidget(start_, 0, Qt::AlignCenter);
    connect(start_, &QPushButton::clicked, this, &ExportModal::startExport);
    // The height follows the content; the scroll bar only appears on small screens.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 720));
}

// Judges the settings only. Whether an export is already running is checked separately through
// exportConfiguration_, in refresh() and startExport().
bool ExportModal::isExportDisabled() {
    return validationLog_.isExportDisabled(settings_);
}

// Brings the form in line with settings_. It does not read the text fields, so a caller that wants
// their current content has to call takeFieldValues() first.
void ExportModal::refresh() {
    const ExportFormat& format = settings_.selectedFormat;
    videoEntry_->setChecked(format == ExportFormat::video());
    gifEntry_->setChecked(format == ExportFormat::gif());
    sequenceEntry_->setChecked(format == ExportFormat::imageSequence(ImageFormat::png));
    duration_->setText(settings_.durationLine());
    duration_->setAccessibleName(settings_.durationAccessibleText());

    // Selects the page by format. The note and movie texts are written only when their format is
    // current, so they may be out of date while their page is hidden.
    switch (format.kind()) {
    case ExportFormat::Case::imageSequence: {
        formatPart_->setCurrentIndex(0);
        png_->setChecked(settings_.selectedImageFormat == ImageFormat::png);
        jpeg_->setChecked(settings_.selectedImageFormat == ImageFormat::jpeg);
        qualityBlock_->setVisible(settings_.selectedImageFormat == ImageFormat::jpeg);
        // The last percent sign in the pattern is literal, since no digit follows it: 85 gives
        // "JPEG Quality: 85%".
        const QString percent = QString::asprintf("%lld", settings_.jpegQualityPercent());
        qualityLabel_->setText(QStringLiteral("JPEG Quality: %1%").arg(percent));
        qualityLabel_->setAccessibleName(QStringLiteral("JPEG Quality: %1 percent").arg(percent));
        quality_->setAccessibleName(QStringLiteral("JPEG Quality Slider"));
        break;
    }
    case ExportFormat::Case::gif:
        formatPart_->setCurrentIndex(1);
        formatNote_->setObjectName(QStringLiteral("gif-format-info"));
        formatNote_->setText(QStringLiteral("GIF exports are optimized for web sharing"));
        formatNote_->setAccessibleName(
            QStringLiteral("GIF format information: GIF exports are optimized for web sharing"));
        break;
    case ExportFormat::Case::projectFile:
        formatPart_->setCurrentIndex(1);
        formatNote_->setObjectName(QStringLiteral("format-info"));
        formatNote_->setText(QStringLiteral("Project files preserve all editing capabilities"));
        break;
    case ExportFormat::Case::batchExport:
        formatPart_->setCurrentIndex(1);
        formatNote_->setObjectName(QStringLiteral("format-info"));
        formatNote_->setText(QStringLiteral("Choose multiple export formats to process simultaneously"));
        break;
    case ExportFormat::Case::video:
    case ExportFormat::Case::videoProRes: {
        formatPart_->setCurrentIndex(2);
        // The layers are fetched anew on each refresh of the movie page. A missing getter and an
        // empty answer both count as zero layers, which disables the audio box but leaves its
        // check mark and includeAudio as they were.
        const std::optional<std::vector<AudioLayer>> layers =
            inputs_.getAudioLayers ? inputs_.getAudioLayers() : std::nullopt;
        const long long count = layers ? static_cast<long long>(layers->size()) : 0;
        audioNote_->setText(ExportSettings::audioNote(count));
        audio_->setEnabled(count > 0);
        break;
    }
    }

    const bool disabled = isExportDisabled();
    // Two separate conditions block the button: invalid settings and an export in progress. Only
    // the first is explained, so during a run the button is disabled while the reason line stays
    // hidden.
    start_->setEnabled(!disabled && !exportConfiguration_);
    start_->setAccessibleDescription(disabled
                                         ? QStringLiteral("Export is disabled due to invalid settings")
                                         : QStringLiteral("Begins exporting your project with the configured "
                                                          "settings"));
    reason_->setText(disabled ? settings_.validate().reason : QString());
    reason_->setVisible(disabled);
}

// Copies the raw texts without parsing or checking them. It does not refresh the form, so callers
// follow it with refresh().
void ExportModal::takeFieldValues() {
    settings_.exportWidth = width_->text();
    settings_.exportHeight = height_->text();
    settings_.frameRate = frameRate_->text();
    settings_.numberOfFrames = frames_->text();
}

// Starts an export if none is running and the settings are valid. It returns without changing the
// busy state when the user backs out of a panel, so the dialog can be used again at once.
void ExportModal::startExport() {
    if (exportConfiguration_)
        return; // one export at a time
    // Return in a field starts the export: the request is built from what the fields show
    // at that moment, whatever way the text got there.
    takeFieldValues();
    refresh();
    // Asks again instead of relying on the button's state, which dates from before the fields were
    // re-read.
    if (isExportDisabled())
        return;
    // Blocks while the folder or save panel is open. An empty result covers cancelling as well as
    // a missing path.
    std::optional<ExportCoordinator::ExportConfiguration> request =
        chooseExportDestination(settings_, *services_);
    if (!request)
        return;
    presentProgress(*request);
}

// Marks the dialog busy, gathers the editor's data and opens the progress sheet. The mark comes
// first, and the refresh() after it disables the Export button before the sheet appears.
void ExportModal::presentProgress(const ExportCoordinator::ExportConfiguration& request) {
    exportConfiguration_ = request;
    refresh();
    ExportProgressView::Inputs inputs;
    inputs.configuration = request;
    inputs.assetPath = inputs_.assetPath;
    // The editor's state at this moment; the sheet's engine copies it before it runs.
    if (inputs_.getAnimationController)
        inputs.animationController = inputs_.getAnimationController();
    if (inputs_.getCanvasElements)
        inputs.canvasElements = inputs_.getCanvasElements();
    // This is the size of the project's canvas, in which the elements are laid out. The output
    // size is part of the configuration and may differ from it.
    inputs.canvasSize = QSizeF(double(inputs_.canvasWidth), double(inputs_.canvasHeight));
    if (inputs_.getAudioLayers)
        inputs.audioLayers = inputs_.getAudioLayers();
    // The sheet holds on to the callback, which may be called when this dialog no longer exists.
    // The QPointer is null by then and the result is dropped.
    QPointer<ExportModal> self(this);
    inputs.onCompletion = [self](const ExportResult<QUrl>& result) {
        if (self)
            self->handleExportCompletion(result);
    };
    // engines_ is passed without std::move because the same dialog can start further exports and
    // needs the factory again.
    progress_ = new ExportProgressView(std::move(inputs), *services_, this, engines_);
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the sheet as window-modal and returns at once, without waiting for the export.
    // The outcome arrives later through onCompletion.
    progress_->open();
}

// Leaves the caller's stack before acting, so the sheet can finish its own completion work first.
// The result is captured by value, since the reference may no longer be valid when the timer
// fires. Both timers use this dialog as context and are dropped if it is destroyed.
void ExportModal::handleExportCompletion(const ExportResult<QUrl>& result) {
    QTimer::singleShot(0, this, [this, result] {
        if (result.ok())
            qCInfo(lcExportModal).noquote()
                << QStringLiteral("Export completed successfully: %1").arg(result.value().path());
        else
            qCWarning(lcExportModal).noquote()
                << QStringLiteral("Export failed with error: %1").arg(result.error().message);
        // Keeps the dialog busy for another 500 ms, on success and failure alike. The mark is
        // cleared before refresh(), which would otherwise leave Export disabled, and
        // exportFinished comes last, so listeners find a dialog that is ready for the next run.
        QTimer::singleShot(500, this, [this] {
            exportConfiguration_.reset();
            refresh();
            emit exportFinished();
        });
    });
}

// QDialog calls this for Escape and also when the window is closed by its frame. With a callback
// set the base class is not called, so the dialog stays visible until the callback hides or
// deletes it.
void ExportModal::reject() {
    // Escape behaves as the close button: the presenter decides how the dialog goes away.
    if (inputs_.onDismiss)
        inputs_.onDismiss();
    else
        QDialog::reject();
}

} // namespace tavrello
