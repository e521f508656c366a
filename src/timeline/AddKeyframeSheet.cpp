/*
 * Builds a window-modal dialog that edits one keyframe through an AddKeyframeSheetModel. The
 * constructor lets the model load its starting values, creates the widgets and ends in refresh(),
 * which copies the model into them. After that an edit goes from widget to model, and typed times
 * and edited values pass through refresh() again so the widgets show what the model kept. save()
 * first collects text still waiting in the fields, then asks the model to store the keyframe, and
 * closes the dialog only if that was applied.
 */
#include "AddKeyframeSheet.h"

#include "CurveEditorSheet.h"

#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace {
// The slider's resolution: over a 10 s animation one step is 0.01 s, so finer times can only come
// from the time field.
constexpr int timeSliderSteps = 1000;
}

AddKeyframeSheet::AddKeyframeSheet(AnimationController& controller, const AnimatableProperty& property,
                                   const std::optional<CanvasElement>& selectedElement, bool isEditingMode,
                                   std::optional<double> originalKeyframeTime, double newKeyframeTime,
                                   QWidget* parent)
    : QDialog(parent), controller_(controller),
      model_(controller, property, selectedElement, isEditingMode, originalKeyframeTime, newKeyframeTime) {
    setObjectName(QStringLiteral("add-keyframe-sheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(model_.title());
    setFixedWidth(400);
    // Has to come before the refresh() that ends the constructor, which copies these values into
    // the widgets.
    model_.loadInitialValues();

    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    auto* title = new QLabel(model_.title(), this);
    title->setObjectName(QStringLiteral("sheet-title"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* timeLabel = new QLabel(tr("Time (seconds)"), this);
    timeLabel->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(timeLabel);
    auto* timeRow = new QHBoxLayout;
    timeField_ = new NumberField(QStringLiteral("Time"), this);
    timeField_->setPlaceholderText(tr("Time"));
    timeRow->addWidget(timeField_);
    timeSlider_ = new QSlider(Qt::Horizontal, this);
    timeSlider_->setObjectName(QStringLiteral("time-slider"));
    timeSlider_->setAccessibleName(tr("Keyframe time"));
    timeSlider_->setRange(0, timeSliderSteps);
    timeSlider_->setFixedWidth(200);
    timeRow->addWidget(timeSlider_);
    timeRow->addStretch();
    column->addLayout(timeRow);
    connect(timeField_, &NumberField::valueCommitted, this, [this](double t) {
        model_.newKeyframeTime = t;
        refresh();
    });
    connect(timeSlider_, &QSlider::valueChanged, this, [this](int p) {
        // refresh() moves the slider too. Without this return a typed 3.14159 s of 10 s would
        // round to step 314 and come back as 3.14 s, and a time beyond the end would be pulled
        // back to it.
        if (refreshing_)
            return;
        // The product is a double, so the division keeps its fraction: step 250 of 1000 over 8 s
        // gives 2 s.
        model_.newKeyframeTime = model_.duration() * p / timeSliderSteps;
        timeField_->setValue(model_.newKeyframeTime);
    });

    valueEditor_ = new ValueEditor(model_.editor(), ValueEditor::Style::sheet, this);
    column->addWidget(valueEditor_);
    connect(valueEditor_, &ValueEditor::valueEdited, this, [this](const AnimatableValue& v) {
        // The model may adjust the value, as it does for a size with a locked aspect ratio, so the
        // editor is filled again from the model.
        model_.setEnteredValue(v);
        refresh();
    });

    easing_ = new EasingSection(EasingSection::Style::sheet, this);
    column->addWidget(easing_);
    connect(easing_, &EasingSection::easingChosen, this,
            [this](const EasingFunction& e) { model_.selectedEasing = e; });
    connect(easing_, &EasingSection::curveEditorRequested, this, &AddKeyframeSheet::openCurveEditor);

    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("sheet-error"));
    error_->setWordWrap(true);
    error_->setStyleSheet(QStringLiteral("QLabel { color: #d70015; }"));
    error_->hide();
    column->addWidget(error_);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("sheet-cancel"));
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* confirm = new QPushButton(model_.confirmTitle(), this);
    confirm->setObjectName(QStringLiteral("sheet-confirm"));
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &AddKeyframeSheet::save);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this,
            &AddKeyframeSheet::save);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this), &QShortcut::activated, this,
            &AddKeyframeSheet::save);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            &QDialog::reject);
    // Qt makes push buttons in a dialog auto-default, which lets a focused one take Return from
    // the confirm button. The search also reaches buttons nested in the sections above, so it has
    // to follow their creation.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // Return confirms from anywhere in the sheet (a field commits its text first); Escape
    // cancels, as the dialog does on its own.
    confirm->setDefault(true);
    refresh();
}

void AddKeyframeSheet::refresh() {
    const QScopedValueRollback<bool> guard(refreshing_, true);
    timeField_->setValue(model_.newKeyframeTime);
    const double duration = model_.duration();
    // Without a positive duration there is nothing to divide by and the slider rests at 0. The
    // clamp affects the slider only: 12 s of 10 s puts it at step 1000 while the field still shows
    // 12.
    const double fraction = duration > 0 ? std::clamp(model_.newKeyframeTime / duration, 0.0, 1.0) : 0.0;
    // The clamp lets NaN through, and rounding NaN to an integer has no defined result, so it
    // counts as 0.
    timeSlider_->setValue(int(std::lround(std::isnan(fraction) ? 0 : fraction * timeSliderSteps)));
    valueEditor_->setValue(model_.enteredValue());
    easing_->setEasing(model_.selectedEasing);
}

void AddKeyframeSheet::save() {
    // Every typed value counts, in whichever field it waits for its commit.
    for (NumberField* field : findChildren<NumberField*>())
        field->commit();
    // Starts as not applied. The edit below fills it by reference, and it is read as soon as
    // runKeyframeEdit returns.
    AddKeyframeSheetModel::SaveResult result;
    runKeyframeEdit(editRunner_,
                    model_.isEditingMode() ? QStringLiteral("Edit Keyframe") : QStringLiteral("Add Keyframe"),
                    model_.property().id, [&] {
                        result = model_.saveKeyframe();
                        return result.applied;
                    });
    if (!result.applied) {
        error_->setText(result.reason);
        error_->show();
        return;
    }
    emit keyframeSaved(result.time);
    accept();
}

void AddKeyframeSheet::openCurveEditor() {
    // open() returns at once, so the curve arrives later through the callback. Each request
    // creates a new sheet, which WA_DeleteOnClose frees when it closes.
    auto* sheet = new CurveEditorSheet(
        controller_, model_.property(), model_.newKeyframeTime,
        [this](const BezierControlPoints& p) {
            model_.applyCurve(p);
            easing_->setEasing(model_.selectedEasing);
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace tavrello
