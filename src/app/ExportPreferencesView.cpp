/*
 * Builds the export settings tab and keeps it in step with the view model. The constructor lays
 * out the controls with the shared form helpers and connects user actions to view model setters,
 * so the widgets are a display of the settings rather than their store. The view model's
 * settingChanged signal leads back to refresh(), which loads the stored values into the controls.
 * While it does so, refresh() blocks the signals that would otherwise write a displayed value
 * back.
 */
#include "app/ExportPreferencesView.h"

#include "app/PreferencesForm.h"
#include "app/PreferencesViewModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace {

constexpr int kQualitySteps = 1000; // the slider is continuous to a thousandth

// Adds a row of radio buttons whose group ids are their positions in choices, so a click on the
// third choice reports id 2. Callers convert that id to an enum value, so the labels must stand in
// the order of the enum's raw values. The group belongs to owner, the buttons to the row.
QButtonGroup* addInlinePicker(QVBoxLayout* group, QWidget* owner, const QString& label,
                              const QStringList& choices, const QString& objectPrefix) {
    QWidget* row = preferencesForm::addRow(group);
    auto* layout = preferencesForm::rowLayout(row);
    layout->addWidget(new QLabel(label, row));
    auto* buttons = new QButtonGroup(owner);
    for (int i = 0; i < choices.size(); ++i) {
        auto* radio = new QRadioButton(choices[i], row);
        radio->setObjectName(objectPrefix + QString::number(i));
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch(1);
    return buttons;
}

} // namespace

// The view model is held by reference and used by the handlers below, so it must outlive this
// view.
ExportPreferencesView::ExportPreferencesView(PreferencesViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel) {
    setObjectName(QStringLiteral("preferences-export-tab"));
    using namespace preferencesForm;
    QVBoxLayout* column = makeColumn(this, tr("Export"));

    QVBoxLayout* video =
        addGroup(column, tr("Video Export Defaults"), QStringLiteral("preferences-video-group"));
    videoFormat_ =
        addInlinePicker(video, this, tr("Default Format"),
                        {tr("MP4 (H.264)"), tr("ProRes 422"), tr("ProRes 422 HQ"), tr("ProRes 4444")},
                        QStringLiteral("preferences-video-format-"));
    // idClicked reports user clicks but not setChecked(), so refresh() can select a button without
    // causing a write. An id that maps to no format is ignored.
    connect(videoFormat_, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto format = videoFormatFromRaw(id))
            viewModel_.setDefaultVideoFormat(*format);
    });

    QWidget* rateRow = addRow(video);
    rowLayout(rateRow)->addWidget(new QLabel(tr("Default Frame Rate:"), rateRow));
    frameRate_ = new QComboBox(rateRow);
    frameRate_->setObjectName(QStringLiteral("preferences-frame-rate"));
    frameRate_->setFixedWidth(100);
    // The rate travels as integer item data. The handler below and refresh() both use that number,
    // so neither the translated text nor the item order matters to them.
    for (const int fps : {24, 30, 60})
        frameRate_->addItem(tr("%1 fps").arg(fps), fps);
    rowLayout(rateRow)->addWidget(frameRate_);
    rowLayout(rateRow)->addStretch(1);
    connect(frameRate_, &QComboBox::activated, this,
            [this](int index) { viewModel_.setDefaultFrameRate(frameRate_->itemData(index).toInt()); });

    alpha_ = addToggle(video, tr("Include alpha channel (when supported)"),
                       QStringLiteral("preferences-include-alpha"));
    connect(alpha_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setIncludeAlphaChannel(on); });

    addDivider(video);

    QWidget* locationBlock = addRow(video);
    auto* blockLayout = new QVBoxLayout;
    blockLayout->setSpacing(5);
    auto* locationTitle = new QLabel(tr("Default Export Location"), locationBlock);
    QFont headline = locationTitle->font();
    headline.setBold(true);
    locationTitle->setFont(headline);
    blockLayout->addWidget(locationTitle);
    auto* fieldRow = new QHBoxLayout;
    location_ = new QLineEdit(locationBlock);
    location_->setObjectName(QStringLiteral("preferences-export-location"));
    location_->setAccessibleName(tr("Default export location"));
    // The field only displays the path; in this tab the folder is changed through the button
    // beside it.
    location_->setEnabled(false);
    browse_ = new QPushButton(tr("Browse..."), locationBlock);
    browse_->setObjectName(QStringLiteral("preferences-export-browse"));
    // In a dialog a push button is auto-default, so Enter pressed in another control could open
    // the folder chooser.
    browse_->setAutoDefault(false);
    fieldRow->addWidget(location_, 1);
    fieldRow->addWidget(browse_);
    blockLayout->addLayout(fieldRow);
    rowLayout(locationBlock)->addLayout(blockLayout, 1);
    connect(browse_, &QPushButton::clicked, this, [this] { viewModel_.chooseExportLocation(); });

    QVBoxLayout* image =
        addGroup(column, tr("Image Export Defaults"), QStringLiteral("preferences-image-group"));
    imageFormat_ = addInlinePicker(image, this, tr("Default Format"), {tr("PNG"), tr("JPEG"), tr("TIFF")},
                                   QStringLiteral("preferences-image-format-"));
    connect(imageFormat_, &QButtonGroup::idClicked, this, [this](int id) {
        if (const auto format = preferenceImageFormatFromRaw(id))
            viewModel_.setDefaultImageFormat(*format);
    });

    // The row is kept as a member so that refresh() can disable the label, slider and percentage
    // together.
    jpegRow_ = addRow(image);
    jpegRow_->setObjectName(QStringLiteral("preferences-jpeg-row"));
    rowLayout(jpegRow_)->addWidget(new QLabel(tr("JPEG Quality:"), jpegRow_));
    jpegQuality_ = new QSlider(Qt::Horizontal, jpegRow_);
    jpegQuality_->setObjectName(QStringLiteral("preferences-jpeg-quality"));
    jpegQuality_->setAccessibleName(tr("JPEG quality"));
    jpegQuality_->setRange(0, kQualitySteps);
    rowLayout(jpegRow_)->addWidget(jpegQuality_, 1);
    jpegPercentage_ = new QLabel(jpegRow_);
    jpegPercentage_->setObjectName(QStringLiteral("preferences-jpeg-percentage"));
    jpegPercentage_->setFixedWidth(50);
    rowLayout(jpegRow_)->addWidget(jpegPercentage_);
    // Position 570 is stored as 0.57. The cast comes before the division because integer division
    // would give 0 for every position below 1000.
    connect(jpegQuality_, &QSlider::valueChanged, this,
            [this](int value) { viewModel_.setJpegQuality(double(value) / kQualitySteps); });

    finish(column);
    connect(&viewModel_, &PreferencesViewModel::settingChanged, this, &ExportPreferencesView::refresh);
    // refresh() dereferences the controls of both groups, so it has to come after all of them are
    // created.
    refresh();
}

// The check box and the slider emit their signals for changes made in code too, so they are
// blocked until this function returns. The radio groups and the frame rate picker are connected
// through user-only signals and need no blocker.
void ExportPreferencesView::refresh() {
    const QSignalBlocker blockAlpha(alpha_);
    const QSignalBlocker blockQuality(jpegQuality_);
    // The enum's raw value serves as the button id here, the reverse of the click handler.
    // button() returns null for an unknown id, so a new format needs a matching label in the
    // constructor's list.
    videoFormat_->button(static_cast<int>(viewModel_.defaultVideoFormat()))->setChecked(true);
    // A stored rate that none of the choices carries leaves the picker without a selection.
    frameRate_->setCurrentIndex(frameRate_->findData(viewModel_.defaultFrameRate()));
    alpha_->setChecked(viewModel_.includeAlphaChannel());
    location_->setText(viewModel_.exportLocation());
    const PreferenceImageFormat format = viewModel_.defaultImageFormat();
    imageFormat_->button(static_cast<int>(format))->setChecked(true);
    const double quality = viewModel_.jpegQuality();
    // A quality of 0.57 puts the slider at 570. A stored 1.2 is clamped to 1000 for the slider,
    // while the label below is made from the unclamped value and reads 120%.
    jpegQuality_->setValue(static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * kQualitySteps)));
    jpegPercentage_->setText(percentageText(quality));
    jpegRow_->setEnabled(format == PreferenceImageFormat::jpeg);
}

} // namespace tavrello
