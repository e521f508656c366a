/*
 * Builds the tab's two groups of controls and keeps them in step with the view model. A control's
 * signal goes to a view model setter, and settingChanged leads back to refresh, which sets all the
 * controls again with the check box and slider signals blocked. The canvas width and height take
 * another path: their sliders write straight through two pointers, which must stay valid as long
 * as this widget can be used. Ranges are set before signals are connected, and the first refresh
 * comes once every widget exists.
 */
#include "app/AppearancePreferencesView.h"

#include "app/PreferencesForm.h"
#include "canvas_views/ColorWell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace {

// Channels run from 0 to 1. Qt 6's fromRgbF takes floats, hence the explicit conversions; an alpha
// outside that range gives an invalid colour.
QColor toQColor(const Color& color) {
    return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha));
}

// Returns the well so that the caller can connect it. A caller that must enable or disable the
// row, label included, passes rowOut; the others pass nullptr. The row's object name is derived:
// "preferences-grid-color" gives "preferences-grid-color-row".
ColorWell* addColorRow(QVBoxLayout* group, const QString& text, const QString& objectName, QWidget** rowOut) {
    QWidget* row = preferencesForm::addRow(group);
    row->setObjectName(objectName + QStringLiteral("-row"));
    preferencesForm::rowLayout(row)->addWidget(new QLabel(text, row));
    preferencesForm::rowLayout(row)->addStretch(1);
    auto* well = new ColorWell(text, row);
    well->setObjectName(objectName);
    preferencesForm::rowLayout(row)->addWidget(well);
    if (rowOut)
        *rowOut = row;
    return well;
}

// Unlike rowOut above, textOut must not be null. The number label is left empty and the slider
// unconnected: the constructor connects it, and refresh fills in the first number.
QSlider* addSizeRow(QVBoxLayout* block, const QString& label, const QString& accessibleName, int minimum,
                    int maximum, const QString& objectName, QLabel** textOut) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(new QLabel(label, row));
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setObjectName(objectName);
    // The row's label says "Width:" beside it; a screen reader hears the whole name.
    slider->setAccessibleName(accessibleName);
    // Raising the minimum moves the slider from its initial 0 to, say, 320 and emits valueChanged.
    // Nothing listens yet, so the temporary canvas size is not overwritten.
    slider->setRange(minimum, maximum);
    layout->addWidget(slider, 1);
    auto* text = new QLabel(row);
    text->setObjectName(objectName + QStringLiteral("-text"));
    // A fixed width keeps the slider's length steady while the number goes from three digits to
    // four.
    text->setFixedWidth(50);
    layout->addWidget(text);
    // The row was made without a parent; adding it to the layout hands it to the widget that owns
    // the layout.
    block->addWidget(row);
    *textOut = text;
    return slider;
}

} // namespace

AppearancePreferencesView::AppearancePreferencesView(PreferencesViewModel& viewModel,
                                                     std::function<void(AppAppearance)> applyTheme,
                                                     double* tempCanvasWidth, double* tempCanvasHeight,
                                                     QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), applyTheme_(std::move(applyTheme)),
      tempCanvasWidth_(tempCanvasWidth), tempCanvasHeight_(tempCanvasHeight) {
    setObjectName(QStringLiteral("preferences-appearance-tab"));
    using namespace preferencesForm;
    QVBoxLayout* column = makeColumn(this, tr("Appearance"));
    // Theme and Canvas side by side: one above the other they are too tall for the window's
    // frame, and the Canvas group would be cut at the opening size.
    auto* groups = new QHBoxLayout;
    groups->setSpacing(groupSpacing);
    column->addLayout(groups);

    QVBoxLayout* theme = addGroup(groups, tr("Theme"), QStringLiteral("preferences-theme-group"));
    QWidget* themeRow = addRow(theme);
    auto* themeLabel = new QLabel(tr("Application Theme"), themeRow);
    rowLayout(themeRow)->addWidget(themeLabel, 0, Qt::AlignTop);
    // The three choices one under another, all shown at once, beside their label.
    auto* choices = new QVBoxLayout;
    choices->setSpacing(4);
    rowLayout(themeRow)->addLayout(choices);
    theme_ = new QButtonGroup(this);
    // The position in this list becomes the button's id, which is read as the raw value of
    // AppAppearance in the click handler and in refresh. The order must therefore follow the
    // enum's values.
    const QStringList themeNames = {tr("System"), tr("Light"), tr("Dark")};
    for (int i = 0; i < themeNames.size(); ++i) {
        auto* radio = new QRadioButton(themeNames[i], themeRow);
        radio->setObjectName(QStringLiteral("preferences-theme-") + QString::number(i));
        theme_->addButton(radio, i);
        choices->addWidget(radio);
    }
    // The label's text on the line of the first choice's.
    themeLabel->setMinimumHeight(theme_->button(0)->sizeHint().height());
    rowLayout(themeRow)->addStretch(1);
    // idClicked comes from clicks, not from setChecked, so refresh can select a button without
    // storing or applying the theme again. A click on the choice already in force ends at the
    // first test.
    connect(theme_, &QButtonGroup::idClicked, this, [this](int id) {
        const auto choice = appAppearanceFromRaw(id);
        if (!choice || *choice == viewModel_.appearance())
            return;
        viewModel_.setAppearance(*choice);
        // An empty function is accepted: the choice is then stored but not applied here. Calling
        // it unchecked would throw.
        if (applyTheme_)
            applyTheme_(*choice);
    });
    addDivider(theme);
    useAccent_ =
        addToggle(theme, tr("Use accent color for UI elements"), QStringLiteral("preferences-use-accent"));
    connect(useAccent_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setUseAccentColor(on); });
    accent_ = addColorRow(theme, tr("Accent Color"), QStringLiteral("preferences-accent-color"), nullptr);
    connect(accent_, &ColorWell::colorPicked, this,
            [this](const QColor& c) { viewModel_.setAccentColor(c); });

    // Takes up the spare height when the Canvas group is the taller one, so that the theme rows
    // stay at the top.
    theme->addStretch(1);
    QVBoxLayout* canvas = addGroup(groups, tr("Canvas"), QStringLiteral("preferences-canvas-group"));
    // Equal stretch shares the width evenly. setStretch acts on items already in the layout, so
    // both groups have to be added first.
    groups->setStretch(0, 1);
    groups->setStretch(1, 1);
    showGrid_ = addToggle(canvas, tr("Show grid by default"), QStringLiteral("preferences-show-grid"));
    connect(showGrid_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setShowGrid(on); });
    snapToGrid_ = addToggle(canvas, tr("Snap to grid"), QStringLiteral("preferences-snap-to-grid"));
    connect(snapToGrid_, &QCheckBox::toggled, this, [this](bool on) { viewModel_.setSnapToGrid(on); });

    gridSizeRow_ = addRow(canvas);
    gridSizeRow_->setObjectName(QStringLiteral("preferences-grid-size-row"));
    rowLayout(gridSizeRow_)->addWidget(new QLabel(tr("Grid size:"), gridSizeRow_));
    gridSize_ = new QSlider(Qt::Horizontal, gridSizeRow_);
    gridSize_->setObjectName(QStringLiteral("preferences-grid-size"));
    gridSize_->setAccessibleName(tr("Grid size"));
    gridSize_->setRange(1, 8); // eighths: 8 to 64 points in steps of 8
    // The default page step of 10 is wider than the whole range: a page key would jump from one
    // end to the other.
    gridSize_->setPageStep(1);
    rowLayout(gridSizeRow_)->addWidget(gridSize_, 1);
    gridSizeText_ = new QLabel(gridSizeRow_);
    gridSizeText_->setObjectName(QStringLiteral("preferences-grid-size-text"));
    gridSizeText_->setFixedWidth(30);
    rowLayout(gridSizeRow_)->addWidget(gridSizeText_);
    // Slider position 3 stores 24 points. The connection comes after setRange, which moves the
    // slider from 0 to 1 and would otherwise store 8 points over the user's setting.
    connect(gridSize_, &QSlider::valueChanged, this,
            [this](int eighths) { viewModel_.setGridSize(eighths * 8.0); });

    gridColor_ =
        addColorRow(canvas, tr("Grid Color"), QStringLiteral("preferences-grid-color"), &gridColorRow_);
    connect(gridColor_, &ColorWell::colorPicked, this,
            [this](const QColor& c) { viewModel_.setGridColor(c); });
    addDivider(canvas);
    canvasBackground_ = addColorRow(canvas, tr("Canvas Background"),
                                    QStringLiteral("preferences-canvas-background"), nullptr);
    connect(canvasBackground_, &ColorWell::colorPicked, this,
            [this](const QColor& c) { viewModel_.setCanvasBackgroundColor(c); });
    addDivider(canvas);

    auto* sizeBlock = new QWidget;
    auto* sizeLayout = new QVBoxLayout(sizeBlock);
    sizeLayout->setContentsMargins(0, rowPadding, 0, rowPadding);
    sizeLayout->setSpacing(8);
    auto* dimensions = new QLabel(tr("Canvas Dimensions"), sizeBlock);
    dimensions->setForegroundRole(QPalette::PlaceholderText);
    sizeLayout->addWidget(dimensions);
    // The limits of both size sliders are repeated as the clamps in refresh; change them together.
    width_ = addSizeRow(sizeLayout, tr("Width:"), tr("Canvas width"), 320, 3840,
                        QStringLiteral("preferences-canvas-width"), &widthText_);
    height_ = addSizeRow(sizeLayout, tr("Height:"), tr("Canvas height"), 240, 2160,
                         QStringLiteral("preferences-canvas-height"), &heightText_);
    canvas->addWidget(sizeBlock);
    // Only a moved slider changes the temporary size; a size outside the range stays as it is.
    connect(width_, &QSlider::valueChanged, this, [this](int value) {
        *tempCanvasWidth_ = value;
        // The size is a plain double outside the view model, so writing it sends no settingChanged
        // and the label has to be updated here.
        widthText_->setText(wholeNumberText(value));
    });
    connect(height_, &QSlider::valueChanged, this, [this](int value) {
        *tempCanvasHeight_ = value;
        heightText_->setText(wholeNumberText(value));
    });

    finish(column);
    connect(&viewModel_, &PreferencesViewModel::settingChanged, this, &AppearancePreferencesView::refresh);
    // Loads the first values. refresh uses nearly every widget pointer, so it can't run earlier in
    // the constructor.
    refresh();
}

// Also to be called when the temporary canvas size is changed from elsewhere, as no signal reports
// that. The blockers last until the function returns. Without them, showing a value would store
// it: a grid size of 20 would come back as 24, and a canvas width of 5000 as 3840.
void AppearancePreferencesView::refresh() {
    const QSignalBlocker b1(useAccent_);
    const QSignalBlocker b2(showGrid_);
    const QSignalBlocker b3(snapToGrid_);
    const QSignalBlocker b4(gridSize_);
    const QSignalBlocker b5(width_);
    const QSignalBlocker b6(height_);
    // Checking one button unchecks the previous one, since the group is exclusive. button()
    // returns null for an unknown id, so each AppAppearance value needs its button.
    theme_->button(static_cast<int>(viewModel_.appearance()))->setChecked(true);
    useAccent_->setChecked(viewModel_.useAccentColor());
    accent_->setColor(toQColor(viewModel_.accentColor()));
    accent_->setEnabled(viewModel_.useAccentColor());
    const bool grid = viewModel_.showGrid();
    showGrid_->setChecked(grid);
    snapToGrid_->setChecked(viewModel_.snapToGrid());
    // Snapping, grid size and grid colour can be edited only while the grid is shown; their stored
    // values are still displayed.
    snapToGrid_->setEnabled(grid);
    const double size = viewModel_.gridSize();
    // The slider shows the nearest step while the label gets the stored size: 20 / 8 = 2.5 rounds
    // to position 3, and 100 is clamped to 64, position 8.
    gridSize_->setValue(static_cast<int>(std::lround(std::clamp(size, 8.0, 64.0) / 8.0)));
    gridSizeText_->setText(wholeNumberText(size));
    gridSizeRow_->setEnabled(grid);
    gridColor_->setColor(toQColor(viewModel_.gridColor()));
    gridColorRow_->setEnabled(grid);
    canvasBackground_->setColor(toQColor(viewModel_.canvasBackgroundColor()));
    // Only the slider is clamped. A width of 5000 puts it at its end, 3840, while the label and
    // the temporary value keep 5000.
    width_->setValue(static_cast<int>(std::clamp(*tempCanvasWidth_, 320.0, 3840.0)));
    widthText_->setText(wholeNumberText(*tempCanvasWidth_));
    height_->setValue(static_cast<int>(std::clamp(*tempCanvasHeight_, 240.0, 2160.0)));
    heightText_->setText(wholeNumberText(*tempCanvasHeight_));
}

} // namespace tavrello
