/*
 * Builds the fields, sliders or colour button for one property kind and translates between them
 * and a typed value. A value coming in passes from setValue through refresh to the widgets; user
 * input goes through edited, sliderMoved or pickColor and leaves as valueEdited. An edit does not
 * change value_, so the owner has to hand the new value back through setValue before the other
 * controls follow. Fields and sliders are matched to a value's components by the order in which
 * they were created.
 */
#include "ValueEditor.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace {
// QSlider holds whole numbers, so each range is spread over this many steps: from 10 to 500, one
// step is 0.49.
constexpr int sliderSteps = 1000;

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}
} // namespace

// The order of the row calls sets the component numbers: the first field is 0 (x or width), the
// second 1 (y or height). No value is set yet, so the closing refresh hides the controls and
// leaves only the title.
ValueEditor::ValueEditor(KeyframeValueEditor editor, Style style, QWidget* parent)
    : QWidget(parent), editor_(editor), style_(style) {
    setObjectName(QStringLiteral("value-editor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(editor == KeyframeValueEditor::unsupported ? tr("Unsupported property type")
                                                                        : valueEditorTitle(editor),
                             this);
    QFont headline = title->font();
    headline.setBold(editor != KeyframeValueEditor::unsupported);
    title->setFont(headline);
    column->addWidget(title);
    controls_ = new QWidget(this);
    auto* grid = new QGridLayout(controls_);
    grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(controls_);

    const bool sheet = style == Style::sheet;
    const int wide = sheet ? 200 : 150;
    // The field has to be added before its slider, because addSlider builds its object name from
    // the last field.
    auto row = [&](int r, const QString& label, const QString& field,
                   std::optional<std::pair<double, double>> range, const QString& unit = QString()) {
        if (!label.isEmpty())
            grid->addWidget(caption(label, controls_), r, 0);
        grid->addWidget(addField(field), r, 1);
        // The slider takes column 2, or column 3 when a unit caption comes first.
        int gridColumn = 2;
        if (!unit.isEmpty())
            grid->addWidget(caption(unit, controls_), r, gridColumn++);
        if (range)
            grid->addWidget(addSlider(range->first, range->second, wide), r, gridColumn);
    };
    switch (editor) {
    case KeyframeValueEditor::position:
        row(0, QStringLiteral("X"), QStringLiteral("X"), std::nullopt);
        row(1, QStringLiteral("Y"), QStringLiteral("Y"), std::nullopt);
        break;
    case KeyframeValueEditor::size:
        row(0, tr("Width"), QStringLiteral("Width"), std::pair{sheet ? 0.0 : 10.0, sheet ? 1000.0 : 500.0});
        row(1, tr("Height"), QStringLiteral("Height"), std::pair{sheet ? 0.0 : 10.0, sheet ? 1000.0 : 500.0});
        break;
    case KeyframeValueEditor::rotation:
        row(0, tr("Degrees"), QStringLiteral("Rotation"), std::pair{0.0, 360.0});
        break;
    case KeyframeValueEditor::opacity:
        // The slider runs from 0 to 1 in both styles; only the inspector's field counts in
        // percent.
        row(0, sheet ? QString() : tr("Value"), QStringLiteral("Opacity"), std::pair{0.0, 1.0},
            sheet ? QString() : QStringLiteral("%"));
        break;
    case KeyframeValueEditor::fontSize:
        row(0, tr("Size"), QStringLiteral("Font Size"), std::pair{8.0, 200.0}, QStringLiteral("pt"));
        break;
    case KeyframeValueEditor::scale:
        row(0, tr("Value"), QStringLiteral("Scale"), std::pair{0.1, 5.0});
        break;
    case KeyframeValueEditor::color:
        colorButton_ = new QPushButton(controls_);
        colorButton_->setObjectName(QStringLiteral("Color Value"));
        colorButton_->setAccessibleName(sheet ? tr("Select Color") : tr("Color Value"));
        // In a dialog, an auto-default button could be triggered by Return.
        colorButton_->setAutoDefault(false);
        colorButton_->setFixedSize(48, 24);
        connect(colorButton_, &QPushButton::clicked, this, &ValueEditor::pickColor);
        grid->addWidget(colorButton_, 0, 0);
        break;
    case KeyframeValueEditor::unsupported:
        break;
    }
    // Rows use columns 0 to 3 at most, so this empty column takes the spare width and keeps the
    // controls to the left.
    grid->setColumnStretch(4, 1);
    refresh();
}

NumberField* ValueEditor::addField(const QString& name) {
    auto* field = new NumberField(name, controls_);
    // Read before the push, so it is the index this field is about to get.
    const int component = int(fields_.size());
    connect(field, &NumberField::valueCommitted, this, [this, component](double v) { edited(component, v); });
    fields_.push_back(field);
    return field;
}

QSlider* ValueEditor::addSlider(double min, double max, int width) {
    auto* slider = new QSlider(Qt::Horizontal, controls_);
    slider->setObjectName(fields_.back()->objectName() + QStringLiteral("-slider"));
    slider->setRange(0, sliderSteps);
    slider->setFixedWidth(width);
    // Matches the field's component because a kind has sliders on all of its rows or on none.
    const int component = int(sliders_.size());
    connect(slider, &QSlider::valueChanged, this, [this, component](int p) { sliderMoved(component, p); });
    connect(slider, &QSlider::sliderPressed, this, [this] { emit sliderDragChanged(true); });
    connect(slider, &QSlider::sliderReleased, this, [this] { emit sliderDragChanged(false); });
    sliders_.push_back(slider);
    sliderRanges_.push_back({min, max});
    return slider;
}

void ValueEditor::setValue(const std::optional<AnimatableValue>& value) {
    value_ = value;
    refresh();
}

void ValueEditor::refresh() {
    controls_->setVisible(value_.has_value());
    if (!value_)
        return;
    // QSlider::setValue emits valueChanged. Without this flag, showing a rotation of 33.33 would
    // move the slider to step 93 and send 33.48 back as an edit.
    updating_ = true;
    std::vector<double> shown;     // what the fields show
    std::vector<double> onSliders; // where the sliders stand
    if (auto p = std::get_if<QPointF>(&*value_)) {
        shown = {p->x(), p->y()};
    } else if (auto s = std::get_if<QSizeF>(&*value_)) {
        shown = {s->width(), s->height()};
        onSliders = shown;
    } else if (auto d = std::get_if<double>(&*value_)) {
        // An opacity of 0.25 reads 25 in the inspector and 0.25 in the sheet, with the slider at
        // step 250 in both.
        if (editor_ == KeyframeValueEditor::opacity) {
            shown = {style_ == Style::inspector ? *d * 100 : *d};
            onSliders = {*d};
        } else {
            shown = {*d};
            // Whole turns are dropped for the slider only: 450 degrees puts it at 90 while the
            // field keeps 450.
            onSliders = {std::fmod(*d, 360.0)};
        }
    } else if (auto f = std::get_if<CGFloat>(&*value_)) {
        shown = {f->value};
        onSliders = shown;
    } else if (auto c = std::get_if<Color>(&*value_); c && colorButton_) {
        colorButton_->setStyleSheet(
            QStringLiteral("background: %1;").arg(c->toQColor().name(QColor::HexArgb)));
    }
    // Stopping at the shorter list keeps a value whose type has fewer components than the editor
    // has fields within bounds.
    for (std::size_t i = 0; i < fields_.size() && i < shown.size(); ++i)
        fields_[i]->setValue(shown[i]);
    for (std::size_t i = 0; i < sliders_.size() && i < onSliders.size(); ++i) {
        const auto [min, max] = sliderRanges_[i];
        // A value outside the range parks the slider at its end; a width of 255 in 10 to 500 gives
        // 0.5, step 500.
        const double fraction = std::clamp((onSliders[i] - min) / (max - min), 0.0, 1.0);
        // NaN passes through clamp unchanged and has no defined rounding, so it goes to step 0.
        sliders_[i]->setValue(int(std::lround(std::isnan(fraction) ? 0 : fraction * sliderSteps)));
    }
    updating_ = false;
}

// Copies the current value and replaces one component, so the other keeps its full precision.
// Colours are not edited here and return without a signal.
void ValueEditor::edited(int component, double number) {
    if (!value_)
        return;
    AnimatableValue next = *value_;
    if (auto p = std::get_if<QPointF>(&next)) {
        component == 0 ? p->setX(number) : p->setY(number);
    } else if (auto s = std::get_if<QSizeF>(&next)) {
        component == 0 ? s->setWidth(number) : s->setHeight(number);
    } else if (auto d = std::get_if<double>(&next)) {
        *d = editor_ == KeyframeValueEditor::opacity && style_ == Style::inspector ? number / 100 : number;
    } else if (auto f = std::get_if<CGFloat>(&next)) {
        f->value = number;
    } else {
        return;
    }
    emit valueEdited(next);
}

void ValueEditor::sliderMoved(int component, int position) {
    if (updating_ || !value_)
        return;
    // The inverse of the mapping in refresh: step 500 in 10 to 500 gives 255.
    const auto [min, max] = sliderRanges_[std::size_t(component)];
    const double number = min + (max - min) * position / sliderSteps;
    // edited expects what the inspector's field would hold and divides it by 100, so 0.25 is
    // passed as 25.
    if (editor_ == KeyframeValueEditor::opacity && style_ == Style::inspector)
        return edited(component, number * 100);
    edited(component, number);
}

void ValueEditor::pickColor() {
    // Points into value_, which setValue may replace while the dialog runs its event loop, so it
    // must not be read after getColor returns.
    const Color* current = value_ ? std::get_if<Color>(&*value_) : nullptr;
    if (!current)
        return;
    const QColor chosen =
        QColorDialog::getColor(current->toQColor(), this, tr("Color"), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, and nothing is emitted.
    if (chosen.isValid())
        emit valueEdited(Color::fromQColor(chosen));
}

} // namespace tavrello
