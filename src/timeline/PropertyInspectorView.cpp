/*
 * Shows the keyframe at the selected time and writes edits of its value, easing or curve back to
 * the track. State flows from the track to the widgets through refresh. Edits flow the other way:
 * a signal of the value editor, the easing section or the curve sheet runs a model change through
 * runKeyframeEdit, and keyframesEdited is then emitted. selectedTime_ steers it all: while it is
 * empty the placeholder is shown and no edit reaches the track.
 */
#include "PropertyInspectorView.h"

#include "CurveEditorSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>

namespace tavrello {

PropertyInspectorView::PropertyInspectorView(AnimationController& controller,
                                             const AnimatableProperty& property, QWidget* parent)
    : QWidget(parent), controller_(controller), model_(controller, property) {
    setObjectName(QStringLiteral("keyframe-inspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    placeholder_ = new QLabel(tr("Select a keyframe or add a new one"), this);
    placeholder_->setObjectName(QStringLiteral("inspector-placeholder"));
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(placeholder_);

    content_ = new QWidget(this);
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(16);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(tr("Selected Keyframe:"), content_);
    QFont headline = heading->font();
    headline.setBold(true);
    heading->setFont(headline);
    header->addWidget(heading);
    timeLabel_ = new QLabel(content_);
    timeLabel_->setObjectName(QStringLiteral("inspector-time"));
    timeLabel_->setStyleSheet(QStringLiteral("QLabel { font-family: monospace; }"));
    timeLabel_->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(timeLabel_);
    header->addStretch();
    inner->addLayout(header);
    valueEditor_ = new ValueEditor(model_.editor(), ValueEditor::Style::inspector, content_);
    inner->addWidget(valueEditor_);
    easing_ = new EasingSection(EasingSection::Style::inspector, content_);
    inner->addWidget(easing_);
    inner->addStretch();
    column->addWidget(content_);

    connect(valueEditor_, &ValueEditor::valueEdited, this, [this](const AnimatableValue& v) {
        if (selectedTime_ &&
            runKeyframeEdit(editRunner_, QStringLiteral("Change Keyframe Value"), model_.property().id,
                            [&] { return model_.replaceKeyframeValue(*selectedTime_, v); }))
            emit keyframesEdited();
        // Runs whether or not the edit succeeded, so that a value the track did not take gives way
        // in the editor to the one the model reads back.
        refresh();
    });
    connect(valueEditor_, &ValueEditor::sliderDragChanged, this, &PropertyInspectorView::valueDragChanged);
    connect(easing_, &EasingSection::easingChosen, this, [this](const EasingFunction& e) {
        // Stored before the selection is checked, so the choice stays in the model even when there
        // is no keyframe to write it to.
        model_.selectedEasing = e;
        if (selectedTime_ &&
            runKeyframeEdit(editRunner_, QStringLiteral("Change Keyframe Easing"), model_.property().id,
                            [&] { return model_.replaceKeyframeEasing(e, *selectedTime_); }))
            emit keyframesEdited();
    });
    connect(easing_, &EasingSection::curveEditorRequested, this, &PropertyInspectorView::openCurveEditor);
    // No time is selected yet, so this first call shows the placeholder and hides the content.
    refresh();
}

QSize PropertyInspectorView::minimumSizeHint() const {
    // At least 80 high, and never less than its rows need: squeezed rows would overlap.
    return QWidget::minimumSizeHint().expandedTo(QSize(0, 80));
}

void PropertyInspectorView::setSelectedKeyframeTime(std::optional<double> time) {
    selectedTime_ = time;
    // Needed besides the load in refresh, which returns early without a time: this call is what
    // tells the model that the selection is empty.
    model_.loadKeyframeEasing(time);
    refresh();
}

void PropertyInspectorView::refresh() {
    placeholder_->setVisible(!selectedTime_);
    content_->setVisible(selectedTime_.has_value());
    if (!selectedTime_)
        return;
    char buffer[64];
    // A time of 1.5 reads "Time: 1.50s". A number too long for the buffer is cut off at its end,
    // not written past it.
    std::snprintf(buffer, sizeof buffer, "Time: %.2fs", *selectedTime_);
    timeLabel_->setText(QString::fromLatin1(buffer));
    // The keyframe's own easing, not the one last chosen here: an undo or redo puts the track
    // back without passing through this view.
    model_.loadKeyframeEasing(selectedTime_);
    valueEditor_->setValue(model_.valueAt(*selectedTime_));
    easing_->setEasing(model_.selectedEasing);
}

void PropertyInspectorView::openCurveEditor() {
    // With no keyframe selected there is nothing to shape.
    if (!selectedTime_)
        return;
    // Copied, so the sheet goes on shaping the keyframe it was opened for even if the selection
    // moves while it is open.
    const double time = *selectedTime_;
    auto* sheet = new CurveEditorSheet(
        controller_, model_.property(), time,
        [this, time](const BezierControlPoints& p) {
            runKeyframeEdit(editRunner_, QStringLiteral("Change Keyframe Easing"), model_.property().id, [&] {
                model_.applyCurveUpdate(p, time);
                return true;
            });
            emit keyframesEdited();
            refresh();
        },
        this);
    // Without this each opening would leave one more closed sheet under this view until the view
    // itself is destroyed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace tavrello
