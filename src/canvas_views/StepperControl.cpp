/*
 * Builds the stepper row and turns clicks, handle drags and typed text into writes of one number.
 * Button and drag input goes through write(), typed text through commitText(); both store the
 * number with the setter, or in stored_ when there is none, then show what value() reads back. The
 * subclass's virtual methods work out each new number and its text. A drag runs from handlePressed
 * through handleMoved to cancelDrag, which also serves the normal release. onEditingChanged hears
 * of buttons and drags as a true/false pair.
 */
#include "canvas_views/StepperControl.h"

#include "canvas_views/InspectorGlyphs.h"
#include "symbols/PaletteFollower.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tavrello {

namespace {

QFont smallFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// The small vertical handle that scrubs the value while the pointer drags up or down.
class StepperDragHandle : public QWidget {
public:
    // The stepper is also the parent, so it deletes the handle and owner_ stays valid for as long
    // as events arrive.
    explicit StepperDragHandle(StepperControl& owner) : QWidget(&owner), owner_(owner) {
        setFixedSize(12, 16);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QIcon glyph = inspectorGlyph(InspectorGlyph::arrowUpAndDown, 8, QColor(128, 128, 128));
        glyph.paint(&p, QRect((width() - 8) / 2, (height() - 8) / 2, 8, 8));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            // Ignored presses travel on to the parent widget.
            event->ignore();
            return;
        }
        // Global coordinates keep the distance right even if the layout moves the handle during
        // the drag.
        owner_.handlePressed(event->globalPosition().y());
    }
    void mouseMoveEvent(QMouseEvent* event) override { owner_.handleMoved(event->globalPosition().y()); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go of another button must not end a drag that the left one still holds.
        if (event->button() == Qt::LeftButton)
            owner_.handleReleased();
    }

private:
    StepperControl& owner_;
};

// Leaves the field empty, since displayText cannot be called before the subclass exists: each
// subclass constructor has to call showCurrentValue itself.
StepperControl::StepperControl(const QString& label, int fieldMinimumWidth, int fieldMaximumWidth,
                               bool percentSign, QWidget* parent)
    : QWidget(parent) {
    // As wide as its items: a column centres the row rather than stretching its gaps.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    label_ = new QLabel(label, this);
    label_->setFont(smallFont(12));
    label_->setMinimumWidth(35);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(label_);

    field_ = new QLineEdit(this);
    field_->setFont(smallFont(12));
    field_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    field_->setMinimumWidth(fieldMinimumWidth);
    field_->setMaximumWidth(fieldMaximumWidth);
    // Lets eventFilter commit the typed text when the field loses focus.
    field_->installEventFilter(this);
    connect(field_, &QLineEdit::returnPressed, this, &StepperControl::commitText);
    row->addWidget(field_);

    if (percentSign) {
        auto* percent = new QLabel(tr("%"), this);
        percent->setFont(smallFont(10));
        percent->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(percent);
    }

    auto* pair = new RoundedOutlineBox(true, this);
    auto* pairRow = new QHBoxLayout(pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(0);
    auto makeButton = [&](InspectorGlyph glyph) {
        auto* button = new QToolButton(pair);
        button->setAutoRaise(true);
        // button and glyph are captured by value because they are locals of makeButton and the
        // callback may run after it has returned.
        followPalette(button, [button, glyph] {
            button->setIcon(inspectorGlyph(glyph, 9, button->palette().color(QPalette::ButtonText)));
        });
        button->setIconSize(QSize(9, 9));
        button->setFixedSize(15, 13);
        // A click leaves the focus in the field, so it does not commit half-typed text through the
        // focus-out path.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    minus_ = makeButton(InspectorGlyph::minus);
    plus_ = makeButton(InspectorGlyph::plus);
    auto* separator = new QFrame(pair);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(12);
    pairRow->addWidget(minus_);
    pairRow->addWidget(separator, 0, Qt::AlignVCenter);
    pairRow->addWidget(plus_);
    connect(minus_, &QToolButton::clicked, this, [this] { stepBy(false); });
    connect(plus_, &QToolButton::clicked, this, [this] { stepBy(true); });
    row->addWidget(pair);

    handle_ = new StepperDragHandle(*this);
    row->addWidget(handle_);

    QString subject = label.trimmed();
    if (subject.endsWith(QLatin1Char(':')))
        subject.chop(1);
    // Comes last because setSubject names the field, both buttons and the handle, which must all
    // exist. The second trim covers a space before the colon: "Rotation :" becomes "Rotation".
    setSubject(subject.trimmed());
}

void StepperControl::setSubject(const QString& subject) {
    field_->setAccessibleName(subject);
    minus_->setAccessibleName(tr("Decrease %1").arg(subject));
    plus_->setAccessibleName(tr("Increase %1").arg(subject));
    handle_->setAccessibleName(tr("Drag to change %1").arg(subject));
}

// Pass both functions or neither: with a setter alone, writes would go to it while value() still
// read stored_.
void StepperControl::setBinding(std::function<double()> get, std::function<void(double)> set) {
    get_ = std::move(get);
    set_ = std::move(set);
    showCurrentValue();
}

double StepperControl::value() const {
    return get_ ? get_() : stored_;
}

QString StepperControl::displayValue() const {
    return field_->text();
}

void StepperControl::write(double v) {
    if (set_)
        set_(v);
    else
        stored_ = v;
    // setText does not emit returnPressed, so this cannot start another commit.
    field_->setText(displayText(value()));
}

void StepperControl::showCurrentValue() {
    field_->setText(displayText(value()));
}

void StepperControl::valueChangedElsewhere() {
    // During a drag write() keeps the field current, so a setter that reports its change back here
    // causes no second update.
    if (isDragging_ || field_->hasFocus())
        return;
    showCurrentValue();
}

void StepperControl::commitText() {
    // Unreadable text stores nothing, and the refresh below puts the current value back in its
    // place.
    if (const std::optional<double> v = committedValue(field_->text())) {
        if (set_)
            set_(*v);
        else
            stored_ = *v;
    }
    // valueChangedElsewhere would not do here: after Return the field still has the focus, and it
    // would leave the typed text standing.
    showCurrentValue();
}

void StepperControl::editingChanged(bool editing) {
    if (onEditingChanged)
        onEditingChanged(editing);
}

void StepperControl::stepBy(bool up) {
    // Starts from the stored value, not the text: with 0.5 stored, "70" typed but not committed
    // and a step of 0.1, plus shows 60.
    const double current = value();
    write(up ? plusValue(current) : minusValue(current));
    // A click is a whole gesture in itself. Both calls follow the write, so a listener already
    // reads the new value; in a drag, true comes before the first write.
    editingChanged(true);
    editingChanged(false);
}

void StepperControl::handlePressed(double globalY) {
    pressY_ = globalY;
}

void StepperControl::handleMoved(double globalY) {
    if (!pressY_)
        return;
    const double translation = globalY - *pressY_;
    if (!isDragging_) {
        // A press that has not moved up or down is not a drag: a bare click changes nothing.
        if (translation == 0.0)
            return;
        isDragging_ = true;
        // Set before the callback, so a listener that asks for dragStartValue() gets this drag's
        // value.
        dragStartValue_ = value();
        editingChanged(true);
    }
    // Worked out from the start value and the whole distance, not from the last move, so rounding
    // and clamping do not add up and returning to the press point restores the start value.
    write(dragValue(dragStartValue_, translation));
}

void StepperControl::handleReleased() {
    cancelDrag();
}

void StepperControl::cancelDrag() {
    pressY_.reset();
    if (!isDragging_)
        return;
    // Cleared before the callback, so a listener that hides the stepper comes back into cancelDrag
    // without a second false. A press that never became a drag reports nothing.
    isDragging_ = false;
    editingChanged(false);
}

void StepperControl::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising the window, and leaves
    // the drag alone.
    if (!event->spontaneous())
        cancelDrag();
}

bool StepperControl::eventFilter(QObject* watched, QEvent* event) {
    // A popup (the field's own context menu) takes focus only for a moment: not a commit.
    if (watched == field_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        commitText();
    // The event still goes on to the field, which needs it for its own focus handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrello
