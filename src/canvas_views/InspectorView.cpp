/*
 * Shows a selected element's properties in a side panel and sends edits back through a binding. A
 * control's change goes to write, which fetches the current element, applies a rule, hands the
 * result to the binding and calls refresh; refresh reads the element back into drawn_ and updates
 * the controls from it. While refresh fills the controls, updating_ is set so that the text editor
 * and sliders do not write those values back. Typing, slider drags and stepper edits are counted
 * in openGestures_, and onEditingChanged tells the owner when they start and end. The panel's
 * width is set by dragging a strip on its left edge.
 */
#include "canvas_views/InspectorView.h"

#include "canvas_views/InspectorEditRules.h"
#include "canvas_views/InspectorGlyphs.h"
#include "canvas_views/NumericStepper.h"
#include "canvas_views/PercentageStepper.h"
#include "symbols/PaletteFollower.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>
#include <utility>

namespace tavrello {

namespace {

constexpr int groupPadding = 12;

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(13);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    // A palette role rather than a fixed colour, so the label keeps up with palette changes.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame* divider(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A column with the inspector's group padding: leading and trailing, and on top when asked.
QVBoxLayout* groupColumn(QWidget* group, bool paddedTop) {
    // Constructing the layout with the widget installs it there, so group must not have a layout
    // yet.
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(groupPadding, paddedTop ? groupPadding : 0, groupPadding, 0);
    column->setSpacing(8);
    return column;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Resize handle

// The thin strip on the panel's leading edge: dragging it to the left widens the panel and
// to the right narrows it. The width follows the pointer from the width at the press, so
// the panel never runs away from the pointer.
class InspectorResizeHandle : public QWidget {
public:
    // The handle is a child of the panel it refers to, which keeps owner_ valid whenever mouse
    // events arrive.
    explicit InspectorResizeHandle(InspectorView& owner) : QWidget(&owner), owner_(owner) {
        setObjectName(QStringLiteral("inspector-resize-handle"));
        setAccessibleName(QStringLiteral("Inspector Resize Handle"));
        setAccessibleDescription(QStringLiteral("Drag to adjust inspector panel width"));
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            // An ignored press is passed on to the parent widget, and no drag starts.
            event->ignore();
            return;
        }
        // Screen coordinates are needed because the strip moves with the panel's edge while the
        // width changes; a position relative to the strip would shift under a still pointer.
        pressX_ = event->globalPosition().x();
        widthAtPress_ = owner_.inspectorWidth();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressX_)
            return;
        // Pressed at x = 1000 with width 300, a move to 960 asks for 300 - (-40) = 340. Each move
        // is measured from the press, so whatever setInspectorWidth cuts off at its limits does
        // not add up during the drag.
        owner_.setInspectorWidth(widthAtPress_ - (event->globalPosition().x() - *pressX_));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            pressX_.reset();
    }

private:
    InspectorView& owner_;
    // Holds a value only while the left button is down after a press here, so it also says whether
    // a drag is in progress. widthAtPress_ has a meaning only during that time.
    std::optional<double> pressX_;
    double widthAtPress_ = 0.0;
};

// ---------------------------------------------------------------------------------------
// Inspector

InspectorView::InspectorView(Binding selectedElement, std::function<void()> onClose, double inspectorWidth,
                             QWidget* parent)
    : QWidget(parent), binding_(std::move(selectedElement)), onClose_(std::move(onClose)),
      initialWidth_(inspectorWidth), inspectorWidth_(inspectorWidth) {
    setObjectName(QStringLiteral("inspector-view"));
    setAccessibleName(QStringLiteral("Properties Inspector"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(this);
    column->addWidget(controls_.header);
    headerDivider_ = divider(QFrame::HLine, this);
    column->addWidget(headerDivider_);
    controls_.content = new QScrollArea(this);
    controls_.content->setObjectName(QStringLiteral("inspector-content"));
    controls_.content->setAccessibleName(QStringLiteral("Element Properties"));
    controls_.content->setAccessibleDescription(
        QStringLiteral("Scroll to view and edit all properties of the selected element"));
    controls_.content->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area fit the content to its own width; with the horizontal scroll bar turned
    // off, wider content could not be reached.
    controls_.content->setWidgetResizable(true);
    controls_.content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the widget, which buildContent creates without a parent.
    controls_.content->setWidget(buildContent());
    column->addWidget(controls_.content, 1);
    // Takes up the free height when refresh hides the scroll area, so the header stays at the top
    // instead of spreading out.
    column->addStretch(0);

    // Must exist before the panel is first sized, because resizeEvent uses the handle without
    // checking for null. It is left out of the layout and placed by hand there.
    controls_.resizeHandle = new InspectorResizeHandle(*this);
    setInspectorWidth(inspectorWidth);
    // Comes last because refresh reaches into the controls created above. With drawn_ still empty,
    // this first call counts as a change of element and fills every field.
    refresh();
}

QString InspectorView::accessibilityHint(double width) {
    // The fraction is dropped, so a width of 320.9 is described as 320 pixels.
    return QStringLiteral("Adjust properties of the selected canvas element. Current width: %1 pixels")
        .arg(static_cast<long long>(std::trunc(width)));
}

void InspectorView::buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("inspector-header"));
    header->setAccessibleName(QStringLiteral("Inspector Header"));
    header->setBackgroundRole(QPalette::Base);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 8, 0);
    auto* title = heading(tr("Inspector"), header);
    title->setObjectName(QStringLiteral("inspector-title"));
    title->setAccessibleName(QStringLiteral("Inspector Panel"));
    title->setContentsMargins(8, 8, 8, 8);
    row->addWidget(title);
    row->addStretch(1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("inspector-close-button"));
    close->setAccessibleName(QStringLiteral("Close Inspector"));
    close->setAccessibleDescription(QStringLiteral("Close the properties inspector panel"));
    close->setAutoRaise(true);
    close->setIcon(inspectorGlyph(InspectorGlyph::xmark, 12, QColor(128, 128, 128), true));
    close->setIconSize(QSize(12, 12));
    // The button only calls the owner's callback, if there is one; the panel does not hide itself
    // here.
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    row->addWidget(close);
    controls_.header = header;
    controls_.title = title;
    controls_.closeButton = close;
}

// Creates the property controls, connects them to write and stores them in controls_. It has to
// run before the first refresh, which uses these pointers unchecked. The groups are built from top
// to bottom, and the steppers are bound at the end, once all of them exist.
QWidget* InspectorView::buildContent() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(16);
    Controls& c = controls_;

    // Identity: the kind, then the name (or, for text, its content, alignment and size).
    auto* identity = new QWidget(content);
    auto* identityColumn = groupColumn(identity, true);
    c.kindLabel = heading(QString(), identity);
    identityColumn->addWidget(c.kindLabel);
    c.displayNameField = new QLineEdit(identity);
    c.displayNameField->setPlaceholderText(tr("Display Name"));
    c.displayNameField->setAccessibleName(tr("Display Name"));
    // editingFinished comes on Return or when the field loses focus, not for each key, and setText
    // does not emit it. The name is copied out of the field first, so the rule does not depend on
    // what the field shows by the time it runs.
    connect(c.displayNameField, &QLineEdit::editingFinished, this, [this] {
        const QString name = controls_.displayNameField->text();
        write([name](const CanvasElement& e, const CanvasElement&) {
            return InspectorEditRules::displayName(e, name);
        });
    });
    identityColumn->addWidget(c.displayNameField);

    c.textGroup = new QWidget(identity);
    auto* textColumn = new QVBoxLayout(c.textGroup);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(8);
    textColumn->addWidget(fieldLabel(tr("Text Content"), c.textGroup));
    auto* editorBox = new RoundedOutlineBox(false, c.textGroup);
    auto* editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(1, 1, 1, 1);
    c.textEditor = new QPlainTextEdit(editorBox);
    c.textEditor->setFrameShape(QFrame::NoFrame);
    c.textEditor->setAccessibleName(tr("Text Content"));
    // The editor has no signal for losing focus, so eventFilter watches for it and closes the
    // typing session.
    c.textEditor->installEventFilter(this);
    editorLayout->addWidget(c.textEditor);
    editorBox->setFixedHeight(100);
    textColumn->addWidget(editorBox);
    // Every change writes the whole text at once, unlike the name field. A change that arrives
    // while the editor lacks focus is written too but opens no session, since no loss of focus
    // would follow to end it.
    connect(c.textEditor, &QPlainTextEdit::textChanged, this, [this] {
        if (updating_)
            return;
        // Typing is one editing session from the first change until the editor loses focus.
        if (!textEditing_ && controls_.textEditor->hasFocus()) {
            // Set before the owner is told, so a further change arriving during that call does not
            // open a second session.
            textEditing_ = true;
            editingChanged(true);
        }
        const QString text = controls_.textEditor->toPlainText();
        write([text](const CanvasElement& e, const CanvasElement&) {
            return InspectorEditRules::text(e, text);
        });
    });

    textColumn->addWidget(fieldLabel(tr("Text Alignment"), c.textGroup));
    auto* alignmentBox = new RoundedOutlineBox(false, c.textGroup);
    alignmentBox->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; }"
                                               "QToolButton:checked { background: rgba(0, 122, 255, 51); }"));
    auto* alignmentRow = new QHBoxLayout(alignmentBox);
    alignmentRow->setContentsMargins(0, 0, 0, 0);
    alignmentRow->setSpacing(0);
    alignmentRow->addStretch(1);
    const struct {
        TextAlignment alignment;
        InspectorGlyph glyph;
        const char* name;
    } alignments[] = {{TextAlignment::leading, InspectorGlyph::textAlignLeft, "Align Left"},
                      {TextAlignment::center, InspectorGlyph::textAlignCenter, "Align Center"},
                      {TextAlignment::trailing, InspectorGlyph::textAlignRight, "Align Right"}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* button = new QToolButton(alignmentBox);
        // The buttons are not in an exclusive group; refresh decides which one is checked.
        // Clicking the checked button unchecks it for a moment, then the write leads to refresh,
        // which compares with the element's alignment and checks it again.
        button->setCheckable(true);
        // The icon is a pixmap in one fixed colour, so the drawing is passed on as a function that
        // reads the button's current text colour whenever it runs.
        followPalette(button, [button, glyph = alignments[i].glyph] {
            button->setIcon(inspectorGlyph(glyph, 14, button->palette().color(QPalette::ButtonText)));
        });
        button->setIconSize(QSize(14, 14));
        button->setFixedSize(30, 30);
        button->setAccessibleName(tr(alignments[i].name));
        // Copied into a local for the lambda, since the alignments table is gone once buildContent
        // returns.
        const TextAlignment alignment = alignments[i].alignment;
        connect(button, &QToolButton::clicked, this, [this, alignment] {
            write([alignment](const CanvasElement& e, const CanvasElement&) {
                return InspectorEditRules::textAlignment(e, alignment);
            });
        });
        alignmentRow->addWidget(button);
        // The index has to match the order array in refresh, which checks these buttons by
        // position: leading, center, trailing.
        c.alignmentButtons[i] = button;
    }
    alignmentRow->addStretch(1);
    textColumn->addWidget(alignmentBox);

    auto* fontBox = new QWidget(c.textGroup);
    fontBox->setMinimumHeight(50);
    auto* fontColumn = new QVBoxLayout(fontBox);
    fontColumn->setContentsMargins(0, 0, 0, 0);
    fontColumn->setSpacing(8);
    fontColumn->addWidget(fieldLabel(tr("Font Size"), fontBox));
    // The same bounds as the font size rule, 8 and 200, so the stepper and the stored value agree
    // on the limits.
    c.fontSize = new NumericStepper(tr("Size:"), NumericStepper::Range{8, 200}, 1, fontBox);
    c.fontSize->setSubject(tr("Font Size"));
    fontColumn->addWidget(c.fontSize);
    fontColumn->addStretch(1);
    textColumn->addWidget(fontBox);
    identityColumn->addWidget(c.textGroup);
    column->addWidget(identity);
    column->addWidget(divider(QFrame::HLine, content));

    // Shared by the position and size steppers. For sizes the rule has a stricter lower bound: a
    // width of -50 that reaches it is stored as 10.
    const NumericStepper::Range coordinates{-5000, 5000};
    auto centred = [](QVBoxLayout* parentColumn, int spacing) {
        auto* inner = new QVBoxLayout;
        inner->setSpacing(spacing);
        inner->setAlignment(Qt::AlignHCenter);
        parentColumn->addLayout(inner);
        return inner;
    };

    // Two steppers over -5000...5000, one above the other, centred in their group.
    auto stepperPair = [&](QWidget* group, QVBoxLayout* groupLayout, const QString& first,
                           const QString& firstSubject, const QString& second, const QString& secondSubject) {
        auto* pair = centred(groupLayout, 6);
        auto* a = new NumericStepper(first, coordinates, 1, group);
        auto* b = new NumericStepper(second, coordinates, 1, group);
        a->setSubject(firstSubject);
        b->setSubject(secondSubject);
        pair->addWidget(a);
        pair->addWidget(b);
        return std::make_pair(a, b);
    };

    // Position.
    auto* position = new QWidget(content);
    auto* positionColumn = groupColumn(position, false);
    positionColumn->addWidget(heading(tr("Position"), position));
    std::tie(c.x, c.y) = stepperPair(position, positionColumn, tr("X:"), tr("X"), tr("Y:"), tr("Y"));
    column->addWidget(position);
    column->addWidget(divider(QFrame::HLine, content));

    // Size, with the aspect-ratio lock beside its heading.
    auto* size = new QWidget(content);
    auto* sizeColumn = groupColumn(size, false);
    auto* sizeHeading = new QHBoxLayout;
    sizeHeading->addWidget(heading(tr("Size"), size));
    sizeHeading->addStretch(1);
    c.lockButton = new QToolButton(size);
    c.lockButton->setAutoRaise(true);
    c.lockButton->setIconSize(QSize(12, 12));
    // The toggle works on the element fetched at the click, not on the state the button shows.
    connect(c.lockButton, &QToolButton::clicked, this, [this] {
        write([](const CanvasElement& e, const CanvasElement&) {
            return InspectorEditRules::toggledAspectRatioLock(e);
        });
    });
    sizeHeading->addWidget(c.lockButton);
    // Repeats the last state shown, now in the current palette's colour. c.lockButton must be
    // assigned before this line, because showLock draws on it.
    followPalette(c.lockButton, [this] { showLock(lockShown_); });
    sizeColumn->addLayout(sizeHeading);
    std::tie(c.width, c.height) =
        stepperPair(size, sizeColumn, tr("W:"), tr("Width"), tr("H:"), tr("Height"));
    column->addWidget(size);
    column->addWidget(divider(QFrame::HLine, content));

    // Rotation and opacity: a slider over the group's width above a stepper. The opacity
    // slider works in whole hundredths.
    auto sliderGroup = [&](const QString& title, int maximum, StepperControl* stepper,
                           std::function<CanvasElement(const CanvasElement&, int)> rule) {
        auto* group = new QWidget(content);
        auto* groupLayout = groupColumn(group, false);
        groupLayout->addWidget(heading(title, group));
        auto* slider = new QSlider(Qt::Horizontal, group);
        slider->setRange(0, maximum);
        slider->setSingleStep(1);
        slider->setAccessibleName(title);
        groupLayout->addWidget(slider);
        // The rotation and opacity steppers are created without a parent; this puts them in the
        // group, which then owns them.
        stepper->setParent(group);
        centred(groupLayout, 8)->addWidget(stepper);
        // Runs for drags and keyboard steps alike. Values set by refresh are skipped; without that
        // check, merely showing an element would replace its 44.6 degrees with the slider's whole
        // 45.
        connect(slider, &QSlider::valueChanged, this, [this, rule](int v) {
            if (!updating_)
                write([rule, v](const CanvasElement& e, const CanvasElement&) { return rule(e, v); });
        });
        // A slider held down is one gesture.
        connect(slider, &QSlider::sliderPressed, this, [this] { editingChanged(true); });
        // endOpenGestures lets go of a held slider with setSliderDown(false), which emits this
        // signal as well, so a forced end is counted in the same way. Keyboard steps emit neither
        // signal and write without opening a gesture.
        connect(slider, &QSlider::sliderReleased, this, [this] { editingChanged(false); });
        column->addWidget(group);
        return slider;
    };
    // An angle: the stepper has no bounds of its own, the write keeps it within 0...360.
    c.rotation = new NumericStepper(QStringLiteral("°"), std::nullopt, 1);
    c.rotation->setSubject(tr("Rotation"));
    // The rule receives whole degrees from 0 to 360, which is also the range the rotation rule
    // keeps unchanged, so the right end of the slider stays at 360.
    c.rotationSlider = sliderGroup(tr("Rotation"), 360, c.rotation, [](const CanvasElement& e, int degrees) {
        return InspectorEditRules::rotation(e, degrees);
    });
    column->addWidget(divider(QFrame::HLine, content));
    c.opacity = new PercentageStepper(QString(), 0.01);
    c.opacity->setSubject(tr("Opacity"));
    // A slider position of 37 is written as an opacity of 0.37.
    c.opacitySlider = sliderGroup(tr("Opacity"), 100, c.opacity, [](const CanvasElement& e, int hundredths) {
        return InspectorEditRules::opacity(e, hundredths / 100.0);
    });
    column->addWidget(divider(QFrame::HLine, content));

    // Colour.
    auto* color = new QWidget(content);
    auto* colorColumn = groupColumn(color, false);
    colorColumn->addWidget(heading(tr("Color"), color));
    c.colorWell = new ColorWell(tr("Color"), color);
    connect(c.colorWell, &ColorWell::colorPicked, this, [this](const QColor& chosen) {
        const Color picked = Color::fromQColor(chosen);
        write([picked](const CanvasElement& e, const CanvasElement&) {
            return InspectorEditRules::color(e, picked);
        });
    });
    colorColumn->addWidget(c.colorWell);
    column->addWidget(color);
    column->addStretch(1);

    // Steppers read the drawn element and write through the rules.
    auto bind =
        [this](StepperControl* stepper, std::function<double(const CanvasElement&)> read,
               std::function<CanvasElement(const CanvasElement&, const CanvasElement&, double)> rule) {
            // Stepper edits join the same gesture count as the sliders and the text editor.
            stepper->onEditingChanged = [this](bool editing) { editingChanged(editing); };
            // Reads from drawn_, not from the binding, so a stepper shows the same element as the
            // rest of the panel; with no element it reads 0.
            stepper->setBinding([this, read] { return drawn_ ? read(*drawn_) : 0.0; },
                                [this, rule](double v) {
                                    write([rule, v](const CanvasElement& e, const CanvasElement& drawn) {
                                        return rule(e, drawn, v);
                                    });
                                });
        };
    using R = InspectorEditRules;
    bind(
        c.fontSize, [](const CanvasElement& e) { return e.fontSize; },
        [](const CanvasElement& e, const CanvasElement&, double v) { return R::fontSize(e, v); });
    bind(
        c.x, [](const CanvasElement& e) { return e.position.x(); },
        [](const CanvasElement& e, const CanvasElement&, double v) { return R::positionX(e, v); });
    bind(
        c.y, [](const CanvasElement& e) { return e.position.y(); },
        [](const CanvasElement& e, const CanvasElement&, double v) { return R::positionY(e, v); });
    // Width and height are the two bindings that use the drawn element: its size gives the ratio
    // the other side follows while the lock is on.
    bind(
        c.width, [](const CanvasElement& e) { return e.size.width(); },
        [](const CanvasElement& e, const CanvasElement& drawn, double v) {
            return R::width(e, v, drawn.size);
        });
    bind(
        c.height, [](const CanvasElement& e) { return e.size.height(); },
        [](const CanvasElement& e, const CanvasElement& drawn, double v) {
            return R::height(e, v, drawn.size);
        });
    // An element stored at -45 is shown as 315. As the stepper is unbounded, stepping below 0 can
    // hand -1 to the rule, which stores 359.
    bind(
        c.rotation, [](const CanvasElement& e) { return R::shownRotation(e.rotation); },
        [](const CanvasElement& e, const CanvasElement&, double v) { return R::rotation(e, v); });
    bind(
        c.opacity, [](const CanvasElement& e) { return R::shownOpacity(e.opacity); },
        [](const CanvasElement& e, const CanvasElement&, double v) { return R::opacity(e, v); });

    return content;
}

// The one path by which the controls change an element. It does nothing if either half of the
// binding is absent or no element is selected.
void InspectorView::write(const Rule& rule) {
    if (!binding_.get || !binding_.set)
        return;
    // The rule is applied to the element as the binding holds it now, so fields changed elsewhere
    // since the last refresh are not overwritten with older values.
    const std::optional<CanvasElement> current = binding_.get();
    if (!current)
        return;
    // Sizes follow the element as it was shown when the value was chosen.
    const CanvasElement drawn = drawn_ && drawn_->id == current->id ? *drawn_ : *current;
    binding_.set(rule(*current, drawn));
    // Reads back what the binding kept, so a limited value becomes visible: a width written as 5
    // was stored as 10. It also covers a setter that does not itself cause a refresh.
    refresh();
}

// Counts open gestures and passes starts and ends on to the owner. The count never drops below
// zero, and an end that arrives when nothing is open is not passed on.
void InspectorView::editingChanged(bool editing) {
    if (editing) {
        ++openGestures_;
    } else {
        // A gesture already ended for it (below) reports its own end again: ignored.
        if (openGestures_ == 0)
            return;
        --openGestures_;
    }
    if (onEditingChanged)
        onEditingChanged(editing);
}

void InspectorView::endOpenGestures() {
    // The element edited is gone or the panel is hidden: the release that would end a
    // gesture may never come, and the owner must not wait for it.
    endTextEditing();
    // Releasing the slider emits sliderReleased, which reaches editingChanged(false) through the
    // connection made in buildContent, so no separate call is needed here.
    for (QSlider* slider : {controls_.rotationSlider, controls_.opacitySlider})
        if (slider->isSliderDown())
            slider->setSliderDown(false);
    // What is left now are stepper edits. They are closed on the steppers' behalf, one count per
    // call, and a stepper that reports its end later finds the count at zero.
    while (openGestures_ > 0)
        editingChanged(false);
}

// Reached both from the loss of focus and from endOpenGestures; the flag makes the second call do
// nothing.
void InspectorView::endTextEditing() {
    if (!textEditing_)
        return;
    // Cleared before the owner is told, so a refresh started from that callback cannot end the
    // same session twice.
    textEditing_ = false;
    editingChanged(false);
}

// Remembers the state for a redraw after a palette change, then draws the lock: blue when locked,
// in the palette's placeholder colour when not.
void InspectorView::showLock(bool locked) {
    lockShown_ = locked;
    const QColor color = locked ? QColor(0, 122, 255) : palette().color(QPalette::PlaceholderText);
    controls_.lockButton->setIcon(
        inspectorGlyph(locked ? InspectorGlyph::lock : InspectorGlyph::lockOpen, 12, color));
    // The tooltip, which also serves as the accessible name, tells what a click will do, so a
    // locked element reads "Unlock aspect ratio".
    controls_.lockButton->setToolTip(locked ? tr("Unlock aspect ratio") : tr("Lock aspect ratio"));
    controls_.lockButton->setAccessibleName(controls_.lockButton->toolTip());
}

// Brings the panel into line with the binding. If the element differs from the one shown, open
// gestures are ended first and every field is overwritten; if it is the same one, fields with
// focus and sliders being held are left alone so that the user's input is not disturbed.
void InspectorView::refresh() {
    std::optional<CanvasElement> now = binding_.get ? binding_.get() : std::nullopt;
    // Having no element now, or none before, counts as a change too. Elements are compared by id,
    // so an edited copy of the same element is not a change.
    const bool otherElement = !now || !drawn_ || now->id != drawn_->id;
    if (otherElement)
        endOpenGestures();
    // Replaced only after the gestures have ended, so the owner hears of their end while drawn_
    // still holds the element they belonged to.
    drawn_ = std::move(now);
    Controls& c = controls_;
    const std::initializer_list<StepperControl*> steppers{c.fontSize, c.x,        c.y,      c.width,
                                                          c.height,   c.rotation, c.opacity};
    // The fields show the new element before any of them is hidden: hiding the field that
    // has the focus commits what it shows, which must not carry a value typed for the
    // previous element over to this one.
    if (otherElement && drawn_)
        for (StepperControl* stepper : steppers)
            stepper->showCurrentValue();
    controls_.content->setVisible(drawn_.has_value());
    if (!drawn_)
        return;
    const CanvasElement& e = *drawn_;
    const bool isText = e.type == CanvasElement::ElementType::text;
    // The earlier value is restored at the end instead of false. If a refresh runs inside another,
    // the outer one stays guarded until it has finished.
    const bool was = updating_;
    updating_ = true;

    c.kindLabel->setText(CanvasElement::rawValue(e.type));
    c.displayNameField->setVisible(!isText);
    c.textGroup->setVisible(isText);
    c.lockButton->setVisible(!isText);
    if ((otherElement || !c.displayNameField->hasFocus()) && c.displayNameField->text() != e.displayName)
        c.displayNameField->setText(e.displayName);
    // While the user types, each change is written and leads back here; setPlainText would then
    // reset the cursor and the undo history, so a focused editor keeps its text as long as the
    // element is the same. The comparison spares an unfocused editor the same reset when nothing
    // differs.
    if ((otherElement || !c.textEditor->hasFocus()) && c.textEditor->toPlainText() != e.text)
        c.textEditor->setPlainText(e.text);
    const std::array<TextAlignment, 3> order{TextAlignment::leading, TextAlignment::center,
                                             TextAlignment::trailing};
    // setChecked does not emit clicked, so this causes no write.
    for (std::size_t i = 0; i < 3; ++i)
        c.alignmentButtons[i]->setChecked(e.textAlignment == order[i]);
    showLock(e.isAspectRatioLocked);

    // Another element's values are shown above already; the same element's values show
    // where nothing is being typed or dragged.
    if (!otherElement)
        for (StepperControl* stepper : steppers)
            stepper->valueChangedElsewhere();
    // A held slider is not moved under the pointer. Otherwise it shows the nearest whole degree,
    // 45 for 44.6, while the element keeps its exact angle because updating_ blocks the write.
    if (!c.rotationSlider->isSliderDown())
        c.rotationSlider->setValue(
            static_cast<int>(std::lround(InspectorEditRules::shownRotation(e.rotation))));
    // An opacity of 0.375 becomes 37.5 and is shown at 38, since lround rounds halves away from
    // zero.
    if (!c.opacitySlider->isSliderDown())
        c.opacitySlider->setValue(
            static_cast<int>(std::lround(InspectorEditRules::shownOpacity(e.opacity) * 100.0)));
    c.colorWell->setColor(e.color.toQColor());
    updating_ = was;
}

// Used by the constructor, the resize handle and hideEvent, so the limits hold for all three. A
// width that is not finite leaves the present one in place.
void InspectorView::setInspectorWidth(double width) {
    if (!std::isfinite(width))
        return;
    inspectorWidth_ = std::max(minimumInspectorWidth, std::min(width, maximumInspectorWidth));
    // The widget gets whole pixels, while inspectorWidth_ keeps the fraction.
    setFixedWidth(static_cast<int>(std::lround(inspectorWidth_)));
    setAccessibleDescription(accessibilityHint(inspectorWidth_));
}

bool InspectorView::eventFilter(QObject* watched, QEvent* event) {
    // A popup such as the editor's context menu takes the focus only for a while, so typing before
    // and after it counts as one session.
    if (watched == controls_.textEditor && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        endTextEditing();
    // The event is passed on rather than consumed, so the editor still handles its own loss of
    // focus.
    return QWidget::eventFilter(watched, event);
}

void InspectorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Five pixels wide along the left edge over the full height. The strip lies over the header
    // and the scroll area, so it is raised to receive the mouse before them.
    controls_.resizeHandle->setGeometry(0, 0, 5, height());
    controls_.resizeHandle->raise();
}

void InspectorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A spontaneous event comes from the window system, for example when the window is minimised;
    // gestures and width are then kept. The rest is for a panel hidden by the program, on its own
    // or with a parent.
    if (!event->spontaneous())
        endOpenGestures();
    // A panel shown again starts at the width it was created with.
    if (!event->spontaneous())
        setInspectorWidth(initialWidth_);
}

} // namespace tavrello
