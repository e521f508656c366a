#include "canvas/CanvasSurface.h"

#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasMath.h"
#include "canvas/DesignCanvasController.h"
#include "canvas/EditorSettings.h"
#include "canvas/ProjectOpening.h"
#include "canvas/TextKeyboardInput.h"
#include "canvas_views/GridBackground.h"
#include "export/PaintingThreads.h"
#include "export/UsableCores.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace tavrello {

namespace {

// What a screen reader says for an element's menu: its element, as the element is named.
QString elementMenuName(const CanvasElement& element) {
    return QStringLiteral("Menu of %1, %2").arg(element.displayName, CanvasElement::rawValue(element.type));
}

// A group of element views: covers the surface, paints nothing (the surface draws every
// element) and takes no pointer input of its own. A press, move or menu request that reaches
// it where no view lies goes on to the surface beneath, as QWidget's handlers ignore them; it
// follows the pointer so that the surface's hover tracking sees moves over it.
class ElementViewGroup : public QWidget {
public:
    explicit ElementViewGroup(QWidget* surface) : QWidget(surface) {
        setObjectName(QStringLiteral("canvas-element-group"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setMouseTracking(true);
        PaintedAccessibleItems::passThrough(this);
        setGeometry(surface->rect());
        // Nothing of it takes the pointer until it holds views (see updateGroupMasks).
        setMask(QRegion(-1, -1, 1, 1));
        // It draws nothing, and its views are drawn by the surface, which they ask to repaint
        // (CanvasElementView::setRepaintHost): taking repaints, it would have Qt walk all of
        // its views in every repaint of the surface.
        setUpdatesEnabled(false);
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        // Qt hands these on to every child, one at a time: a design's tens of thousands of
        // views, which draw nothing themselves and look no different in a blocked or inactive
        // window, held the window for a fifth of a second on a busy machine each time the
        // progress of an open came or went. Input to a blocked window is refused by the
        // application, whatever its widgets were told.
        case QEvent::WindowBlocked:
        case QEvent::WindowUnblocked:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

} // namespace

// The preview of the shape being drawn, above the elements; takes no pointer input.
class DrawingPreviewView : public QWidget {
public:
    explicit DrawingPreviewView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    void show(const QRectF& canvasRect, bool ellipse, const CanvasTransform& transform) {
        ellipse_ = ellipse;
        canvasRect_ = canvasRect;
        transform_ = transform;
        setObjectName(ellipse ? QStringLiteral("ellipse-preview") : QStringLiteral("rectangle-preview"));
        setAccessibleName(ellipse ? QStringLiteral("Ellipse being drawn")
                                  : QStringLiteral("Rectangle being drawn"));
        const QRectF mapped = transform.transform().mapRect(canvasRect).adjusted(-1, -1, 1, 1);
        setGeometry(mapped.toAlignedRect());
        QWidget::show();
        raise();
        update();
    }
    QRectF canvasRect() const { return canvasRect_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(transform_.transform() * QTransform::fromTranslate(-x(), -y()));
        if (ellipse_) {
            QPen pen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            pen.setCosmetic(false);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(canvasRect_);
        } else {
            p.fillRect(canvasRect_, QColor::fromRgbF(0, 0, 0, 0.2f));
        }
    }

private:
    bool ellipse_ = false;
    QRectF canvasRect_;
    CanvasTransform transform_;
};

CanvasSurface::CanvasSurface(DesignCanvasController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("canvas-content"));
    setAccessibleName(QStringLiteral("Canvas Content Area"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent sets every pixel (see there): no background fill before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    preview_ = new DrawingPreviewView(this);
    zoomBadge_ = new QLabel(this);
    zoomBadge_->setObjectName(QStringLiteral("zoom-indicator"));
    zoomBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    zoomBadge_->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 18px; font-weight: bold;"
                                             " background: rgba(0, 0, 0, 153); border-radius: 8px;"
                                             " padding: 10px; }"));
    zoomBadge_->hide();
    textInput_ = new TextKeyboardInput(this);
    textInput_->setObjectName(QStringLiteral("canvas-text-input"));
    textInput_->setAccessibleName(QStringLiteral("Text"));
    textInput_->setAccessibleDescription(
        QStringLiteral("Type the text of the element. Return keeps it, Escape cancels."));
    // Only the keyboard goes here: the element's view draws the text, and clicks reach the
    // elements and the canvas under it.
    textInput_->setAttribute(Qt::WA_TransparentForMouseEvents);
    textInput_->caretRectangle = [this] { return textCaretRectangle(); };
    textInput_->hide();
    textInput_->installEventFilter(this);
    selectedGroup_ = new ElementViewGroup(this);
    selectedGroup_->setObjectName(QStringLiteral("canvas-selected-element-group"));
    connect(textInput_, &TextKeyboardInput::textEdited, this,
            [this](const QString& text) { controller_.setTypedText(text); });
    // Arrow keys, Home and End move the field's cursor: the caret drawn for it follows.
    connect(textInput_, &TextKeyboardInput::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    // Words that would grow beyond what a text holds are refused at once, saying so.
    connect(textInput_, &TextKeyboardInput::editRefused, this,
            [this](const QString& message) { controller_.session().showNotice(message, true); });
    // Media dragged from the media library or a file manager lands under the pointer.
    setAcceptDrops(true);
    dropDelegate_.performAdd = [this](const CanvasElement& element) {
        controller_.addElementToCanvas(element, QStringLiteral("Add Media Element (Drop)"));
    };
    dropDelegate_.computeCanvasPosition = [this](const QPointF& point) { return canvasPointAt(point); };
    dropDelegate_.reportRefusal = [this](const QString& message) {
        controller_.session().showNotice(message, true);
    };
    connect(&mediaCache_, &ElementMediaCache::mediaReady, this, [this](const QString&) { syncElements(); });
    connect(&controller_, &DesignCanvasController::elementsChanged, this, &CanvasSurface::syncElements);
    connect(&controller_, &DesignCanvasController::selectionChanged, this, &CanvasSurface::syncSelection);
    connect(&controller_, &DesignCanvasController::viewChanged, this, &CanvasSurface::syncView);
    connect(&controller_, &DesignCanvasController::drawingChanged, this, &CanvasSurface::syncDrawing);
    connect(&controller_, &DesignCanvasController::panelsChanged, this, &CanvasSurface::updateCursorForTool);
    connect(&controller_, &DesignCanvasController::panelsChanged, this, &CanvasSurface::syncTextEditing);
    connect(&controller_.animationController(), &AnimationController::currentTimeChanged, this,
            [this](double t) {
                for (CanvasElementView* view : std::as_const(views_))
                    view->setCurrentTime(t);
            });
    connect(&controller_.animationController(), &AnimationController::isPlayingChanged, this,
            &CanvasSurface::setMasksDeferred);
    setMasksDeferred(controller_.animationController().isPlaying());
    syncView();
    syncElements();
}

void CanvasSurface::setMasksDeferred(bool deferred) {
    masksDeferred_ = deferred;
    // Application-wide: the window hit-tests the views before any of them sees the event.
    if (deferred)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    for (CanvasElementView* view : std::as_const(views_)) {
        const QRegion mask = view->mask();
        view->setMaskDeferred(deferred);
        markGroupOf(view, mask, view->geometry());
    }
    updateGroupMasks();
}

bool CanvasSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == textInput_ && textInputEvent(event))
        return true;
    if (masksDeferred_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::ToolTip:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            for (CanvasElementView* view : std::as_const(views_)) {
                const QRegion mask = view->mask();
                view->applyPendingMask();
                markGroupOf(view, mask, view->geometry());
            }
            updateGroupMasks();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize CanvasSurface::sizeHint() const {
    const double w = std::max(controller_.canvasWidth(), minimumStackSide) + 2 * padding;
    const double h = std::max(controller_.canvasHeight(), minimumStackSide) + 2 * padding;
    return QSize(canvasmath::wholeNumber(std::ceil(w)), canvasmath::wholeNumber(std::ceil(h)));
}

void CanvasSurface::updateTransform() {
    const double cw = std::isfinite(controller_.canvasWidth()) ? controller_.canvasWidth() : 0;
    const double ch = std::isfinite(controller_.canvasHeight()) ? controller_.canvasHeight() : 0;
    const double frameW = std::max(cw, minimumStackSide);
    const double frameH = std::max(ch, minimumStackSide);
    transform_.stackSize = QSizeF(cw, ch);
    transform_.stackOrigin = QPointF(padding + (frameW - cw) / 2, padding + (frameH - ch) / 2);
    transform_.zoom = controller_.zoom();
    transform_.offset = controller_.viewportOffset();
}

void CanvasSurface::syncView() {
    const EditorSettings settings;
    gridColor_ = settings.gridColor();
    canvasBackgroundColor_ = settings.canvasBackgroundColor();
    updateTransform();
    setFixedSize(sizeHint());
    for (QWidget* group : viewGroups_)
        group->setGeometry(rect());
    selectedGroup_->setGeometry(rect());
    // Every view has what it is placed by since it was made or last placed here (a design's
    // opening shows itself, and each other view state, with the view unchanged): going through
    // tens of thousands of views for nothing held the window.
    const ViewPlacement placement{rect(), transform_, devicePixelRatioF()};
    if (placement != viewsPlacedFor_) {
        viewsPlacedFor_ = placement;
        for (CanvasElementView* view : std::as_const(views_)) {
            const QRegion mask = view->mask();
            const QRect geometry = view->geometry();
            // The groups cover the surface: a view and its click shape keep to it.
            view->setShownArea(rect());
            view->setCanvasTransform(transform_);
            // Zoomed in, a picture may need reading larger.
            if (view->hasElement())
                view->setMedia(mediaFor(view->element()));
            markGroupOf(view, mask, geometry);
        }
    }
    updateGroupMasks();
    const QString percent = canvasmath::wholeNumberText(controller_.zoom() * 100);
    if (controller_.showZoomIndicator()) {
        zoomBadge_->setText(percent + '%');
        zoomBadge_->setAccessibleName(QStringLiteral("Zoom level: ") + percent + QStringLiteral(" percent"));
        zoomBadge_->adjustSize();
        const QPointF centre =
            transform_.toWidget(QPointF(transform_.stackSize.width() / 2, transform_.stackSize.height() / 2));
        zoomBadge_->move((centre - QPointF(zoomBadge_->width() / 2.0, zoomBadge_->height() / 2.0)).toPoint());
        zoomBadge_->show();
        zoomBadge_->raise();
    } else {
        zoomBadge_->hide();
    }
    setAccessibleDescription(accessibilityHint());
    syncDrawing();
    update();
}

QString CanvasSurface::accessibilityHint() const {
    return QStringLiteral("Contains ") + QString::number(controller_.canvasElements().size()) +
           QStringLiteral(" design elements. Current zoom: ") +
           canvasmath::wholeNumberText(controller_.zoom() * 100) + '%';
}

QList<PaintedAccessibleItem> CanvasSurface::paintedAccessibleItems() const {
    const QRect stack = transform_.transform()
                            .mapRect(QRectF(0, 0, std::max(controller_.canvasWidth(), 0.0),
                                            std::max(controller_.canvasHeight(), 0.0)))
                            .toAlignedRect();
    return {
        {QStringLiteral("canvas-grid"),
         QStringLiteral("Canvas Grid Background"),
         {},
         stack,
         QAccessible::Graphic,
         true},
        {QStringLiteral("canvas-boundary"), QStringLiteral("Canvas Boundary"),
         QStringLiteral("Defines the ") + canvasmath::wholeNumberText(controller_.canvasWidth()) +
             QStringLiteral(" by ") + canvasmath::wholeNumberText(controller_.canvasHeight()) +
             QStringLiteral(" pixel canvas area"),
         stack, QAccessible::Graphic, false},
        {QStringLiteral("canvas-background"), QStringLiteral("Canvas Background"),
         QStringLiteral("Click to deselect elements or use tools to create new elements"), stack,
         QAccessible::Pane, false},
    };
}

bool CanvasSurface::textInputEvent(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            controller_.cancelTextEditing();
            return true;
        }
        // Return keeps the words. Taken here: the field would pass the key on to the canvas,
        // where Return starts the editing again.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            controller_.finishTextEditing();
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        // A click elsewhere in the window ends the editing, keeping what was typed; a click
        // on the canvas is the canvas's own (its tap ends it), and a menu or another window
        // taking the keyboard for a while does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        QWidget* focus = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !(focus && (focus == this || isAncestorOf(focus))))
            QMetaObject::invokeMethod(
                this, [this] { controller_.finishTextEditing(); }, Qt::QueuedConnection);
    }
    return false;
}

void CanvasSurface::keyPressEvent(QKeyEvent* event) {
    // Return on the canvas edits the words of the selected text ("Edit Text").
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
    const std::optional<QUuid> selected = controller_.selectedElementId();
    const CanvasElement* element = selected ? controller_.element(*selected) : nullptr;
    if (enter && held == Qt::NoModifier && element && element->type == CanvasElement::ElementType::text &&
        !controller_.isTypingText()) {
        controller_.editTextOf(element->id);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasSurface::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // While a text is edited the keyboard belongs to it, also after a press on the canvas
    // or a sheet giving the keyboard back.
    if (textInputElement_ && textInput_->isVisible())
        textInput_->setFocus(event->reason());
}

void CanvasSurface::syncTextEditing() {
    const std::optional<QUuid> selected = controller_.selectedElementId();
    const CanvasElement* element = selected ? controller_.element(*selected) : nullptr;
    // Only words the user chose to edit take the keyboard: a text that is merely selected
    // leaves it with the canvas, whose Delete and space bar must not reach its words.
    const bool editing =
        controller_.isTypingText() && element && element->type == CanvasElement::ElementType::text;
    const std::optional<QUuid> before = textInputElement_;
    if (!editing) {
        textInputElement_.reset();
        if (textInput_->isVisible()) {
            if (textInput_->hasFocus())
                setFocus(Qt::OtherFocusReason);
            textInput_->hide();
        }
    } else {
        textInputElement_ = element->id;
        if (const CanvasElementView* view = views_.value(element->id))
            textInput_->setGeometry(view->geometry());
        // A new editing starts from the element's text: a new element's placeholder all
        // selected, so that typing replaces it; an existing text with the caret at its end.
        const bool starts = before != textInputElement_ || !textInput_->isVisible();
        if (starts || (!controller_.hasTypedText() && textInput_->text() != controller_.editingText())) {
            textInput_->setText(controller_.editingText());
            if (controller_.textEntry() == DrawingToolState::TextEntry::replacePlaceholder)
                textInput_->selectAll();
        }
        if (starts) {
            textInput_->show();
            textInput_->setFocus(Qt::OtherFocusReason);
        }
    }
    for (const std::optional<QUuid>& id : {before, textInputElement_})
        if (id)
            if (const CanvasElement* e = controller_.element(*id))
                if (CanvasElementView* view = views_.value(*id))
                    configureView(view, *e);
    updateGroupMasks();
    if (before || textInputElement_)
        update();
}

const CanvasElementView* CanvasSurface::editedTextView() const {
    const CanvasElementView* view = textInputElement_ ? views_.value(*textInputElement_) : nullptr;
    return view && textInput_->isVisible() ? view : nullptr;
}

void CanvasSurface::paintTextEditing(QPainter& painter) const {
    const CanvasElementView* view = editedTextView();
    if (!view)
        return;
    // The view holds the element as it is shown now: its typed text, and its size, font size,
    // place and turn at the current time.
    const CanvasElement& element = view->element();
    const QColor accent = QColor::fromRgbF(0.0f, 0.48f, 1.0f);
    painter.save();
    painter.setTransform(elementToCanvasTransform(element) * transform_.transform());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(accent, 1.0);
    outline.setCosmetic(true);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(0, 0), element.size)
                         .adjusted(-SelectionOverlay::outlineOffset, -SelectionOverlay::outlineOffset,
                                   SelectionOverlay::outlineOffset, SelectionOverlay::outlineOffset));
    if (const std::optional<QLineF> caret = textCaretLine(element, textInput_->cursorPosition())) {
        // Crisp and two pixels wide at any zoom, so that it reads as a caret and not as a glyph.
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(accent, 2.0, Qt::SolidLine, Qt::FlatCap);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(*caret);
    }
    painter.restore();
}

QRectF CanvasSurface::textCaretRectangle() const {
    const CanvasElementView* view = editedTextView();
    if (!view)
        return {};
    const CanvasElement& element = view->element();
    const std::optional<QLineF> caret = textCaretLine(element, textInput_->cursorPosition());
    if (!caret)
        return {};
    const QTransform toSurface = elementToCanvasTransform(element) * transform_.transform();
    const QLineF mapped = toSurface.map(*caret);
    const QRectF onSurface = QRectF(mapped.p1(), mapped.p2()).normalized().adjusted(-1, 0, 1, 0);
    return onSurface.translated(-QPointF(textInput_->pos()));
}

void CanvasSurface::configureView(CanvasElementView* view, const CanvasElement& stored) {
    // The text being edited shows as it is typed; the element takes it when the editing ends.
    std::optional<CanvasElement> typed;
    if (controller_.isEditingText() && controller_.hasTypedText() && textInputElement_ == stored.id) {
        typed = stored;
        typed->text = controller_.editingText();
    }
    const CanvasElement& element = typed ? *typed : stored;
    const bool selected = controller_.selectedElementId() == element.id;
    const QRegion maskBefore = view->mask();
    const QRect geometryBefore = view->geometry();
    // Every playback frame and drag step comes here for every element: the texts are made
    // again only when what they tell changed.
    const bool elementChanged = !view->hasElement() || !(view->element() == element);
    if (elementChanged) {
        view->setObjectName(QStringLiteral("canvas-element-") + uuidText(element.id));
        view->setAccessibleName(element.displayName + QStringLiteral(", ") +
                                CanvasElement::rawValue(element.type));
        view->setProperty("accessibilityValue", canvasmath::elementAccessibilityValue(element));
    }
    if (elementChanged || view->isSelected() != selected)
        view->setAccessibleDescription(QStringLiteral("Canvas element. Click to select, drag to move. ") +
                                       (selected ? QStringLiteral("Currently selected.") : QString()));
    view->setShownArea(rect());
    view->setCanvasTransform(transform_);
    if (elementChanged)
        view->setElement(element);
    view->setSelected(selected);
    view->setDragging(controller_.draggedElementId() == element.id);
    view->setCurrentTime(controller_.animationController().currentTime());
    view->setMedia(mediaFor(element));
    markGroupOf(view, maskBefore, geometryBefore);
}

void CanvasSurface::markGroupOf(const CanvasElementView* view, const QRegion& maskBefore,
                                const QRect& geometryBefore) {
    // Regions share their data while unchanged: comparing them costs nothing then.
    if (view->geometry() != geometryBefore || view->mask() != maskBefore)
        groupsToMask_.insert(view->parentWidget());
}

void CanvasSurface::updateGroupMasks() {
    // As a design opens every group is new, and uniting the masks of all of them held the
    // window for half a second on a busy machine: the event loop turns between groups then.
    // A turn may delete a group or mark more, which the next round takes.
    ProjectOpening* opening = ProjectOpening::current();
    while (!groupsToMask_.isEmpty()) {
        std::vector<QPointer<QWidget>> groups(groupsToMask_.begin(), groupsToMask_.end());
        groupsToMask_.clear();
        for (const QPointer<QWidget>& group : groups) {
            if (opening && opening->turnDue())
                opening->reach(opening->fraction());
            if (group)
                updateGroupMask(group);
        }
    }
}

void CanvasSurface::updateGroupMask(QWidget* group) {
    if (group == this)
        return;
    // United pairwise, as a tree: one by one, each union would copy all before it.
    std::vector<QRegion> parts;
    for (QObject* child : group->children())
        if (auto* view = qobject_cast<CanvasElementView*>(child); view && !view->isHidden())
            parts.push_back(view->mask().translated(view->pos()));
    for (std::size_t step = 1; step < parts.size(); step *= 2)
        for (std::size_t i = 0; i + step < parts.size(); i += 2 * step)
            parts[i] += parts[i + step];
    const QRegion region = parts.empty() ? QRegion() : parts.front();
    // An empty mask is no mask (the whole group would take the pointer): one pixel outside
    // the group stands for none.
    group->setMask(region.isEmpty() ? QRegion(-1, -1, 1, 1) : region);
}

ElementMedia CanvasSurface::mediaFor(const CanvasElement& element) {
    // The picture is read for the element as large as it shows: its size at the zoom, in the
    // screen's pixels.
    return mediaCache_.mediaFor(element, element.size * (transform_.zoom * devicePixelRatioF()));
}

bool CanvasSurface::manyViewsChange() const {
    constexpr int manyChanges = 24;
    const std::vector<CanvasElement>& elements = controller_.canvasElements();
    // Views of elements that are gone are hidden, which marks their areas too.
    int changes = std::max(0, int(views_.size()) - int(elements.size()));
    const std::optional<QUuid> selectedId = controller_.selectedElementId();
    for (const CanvasElement& element : elements) {
        if (changes > manyChanges)
            break;
        const CanvasElementView* view = views_.value(element.id);
        if (!view || !view->hasElement() || !(view->element() == element) ||
            view->isSelected() != (selectedId == element.id))
            ++changes;
    }
    return changes > manyChanges;
}

// Every view that moves or changes its look marks its area dirty, and Qt unites those areas
// one by one: for hundreds of views (a playback frame) the union costs far more than the
// repaint. While many views change, the surface takes no marks; it repaints whole after.
class CanvasSurface::BatchedRepaint {
public:
    explicit BatchedRepaint(CanvasSurface& surface)
        : surface_(surface), active_(surface.updatesEnabled() && surface.manyViewsChange()) {
        if (active_)
            surface_.setUpdatesEnabled(false);
    }
    ~BatchedRepaint() {
        if (active_)
            surface_.setUpdatesEnabled(true); // repaints the whole surface
    }
    BatchedRepaint(const BatchedRepaint&) = delete;
    BatchedRepaint& operator=(const BatchedRepaint&) = delete;

private:
    CanvasSurface& surface_;
    const bool active_;
};

CanvasElementView* CanvasSurface::makeView(const QUuid& id) {
    auto* view = new CanvasElementView(groupForNewView());
    view->onTap = [this](const CanvasElement& e) { controller_.elementTapped(e.id); };
    view->onDoubleTap = [this](const CanvasElement& e) { controller_.elementDoubleTapped(e.id); };
    view->onResize = [this, id](const QSizeF& size) { controller_.resizeElement(id, size); };
    view->onRotate = [this, id](double degrees) { controller_.rotateElement(id, degrees); };
    view->onResizeEnded = [this] { controller_.endElementGesture(); };
    view->onDragChanged = [this, id](const QPointF& location, const QPointF& start) {
        controller_.moveElement(id, location, start);
    };
    view->onDragEnded = [this] { controller_.endElementDrag(); };
    view->passPressToSurface = [this] { return controller_.isSpaceBarPressed(); };
    view->onContextMenu = [this, id](const QPoint& globalPos) {
        if (const CanvasElement* e = controller_.element(id))
            popUpContextMenu(elementContextMenu(controller_, *e, controller_.canvasElements()),
                             elementMenuName(*e), this, globalPos);
    };
    view->setRepaintHost(this);
    view->setDrawsItself(false);
    view->setMaskDeferred(masksDeferred_);
    view->show();
    return view;
}

void CanvasSurface::makeViewsWhileOpening() {
    ProjectOpening* opening = ProjectOpening::current();
    if (!opening)
        return;
    // The views a design that opens lacks are made and configured a slice at a time, the
    // event loop turning between slices (the open holds input back meanwhile). The list is
    // read afresh at each step: whatever runs in a turn may change it, and the pass after
    // this one puts every view right.
    const double from = std::max(opening->fraction(), ProjectOpening::readShare + ProjectOpening::applyShare);
    const double to = ProjectOpening::viewsMadeShare;
    for (std::size_t i = 0; i < controller_.canvasElements().size(); ++i) {
        const CanvasElement& element = controller_.canvasElements()[i];
        if (views_.contains(element.id))
            continue;
        CanvasElementView* view = makeView(element.id);
        views_.insert(element.id, view);
        configureView(view, element);
        if (opening->turnDue())
            opening->reach(from + (to - from) * double(i + 1) / double(controller_.canvasElements().size()));
    }
}

void CanvasSurface::syncElements() {
    // One sync at a time: one asked for while a sync turns the event loop (as a design opens)
    // is done by the sync under way, which goes through the list again.
    if (syncingElements_) {
        resyncWanted_ = true;
        return;
    }
    const QScopedValueRollback<bool> syncing(syncingElements_, true);
    const BatchedRepaint batch(*this);
    ProjectOpening* opening = ProjectOpening::current();
    QSet<const CanvasElementView*> shown;
    do {
        resyncWanted_ = false;
        makeViewsWhileOpening();
        shown.clear();
        shown.reserve(views_.size());
        // views_ stays as it is until the pass is done, so that a turn of the event loop in the
        // pass finds the views as they were.
        for (std::size_t i = 0; i < controller_.canvasElements().size() && !resyncWanted_; ++i) {
            const CanvasElement& element = controller_.canvasElements()[i];
            CanvasElementView* view = views_.value(element.id);
            if (view && shown.contains(view))
                continue; // the first element with an id is the one shown
            if (!view)
                view = views_.insert(element.id, makeView(element.id)).value();
            configureView(view, element);
            shown.insert(view);
            if (opening && opening->turnDue())
                opening->reach(ProjectOpening::viewsMadeShare +
                               (1 - ProjectOpening::viewsMadeShare) * double(i + 1) /
                                   double(controller_.canvasElements().size()));
        }
        if (resyncWanted_)
            continue;
        // Only what changed repaints: a view that moved, turned, changed its look, came or went
        // marks its own old and new area, so a drag repaints two small rectangles, not the
        // canvas.
        for (auto it = views_.begin(); it != views_.end();) {
            if (shown.contains(it.value())) {
                ++it;
                continue;
            }
            CanvasElementView* gone = it.value();
            groupsToMask_.insert(gone->parentWidget());
            gone->repaintWhereItLies();
            gone->hide();
            viewsToDelete_.push_back(gone);
            it = views_.erase(it);
        }
        deleteGoneViewsSoon();
        restack();
        // The design's first painting comes in a turn of its own.
        if (opening)
            opening->reach(1.0);
    } while (resyncWanted_);
    setAccessibleDescription(accessibilityHint());
}

void CanvasSurface::deleteGoneViewsSoon() {
    if (viewsToDelete_.empty() || deletingViews_)
        return;
    deletingViews_ = true;
    // Later (a view may be handling the event that removed its element), and a slice at a
    // time: deleting the views of a whole design at once (another design opened in its place)
    // held the window for half a second.
    QTimer::singleShot(0, this, [this] {
        deletingViews_ = false;
        QElapsedTimer slice;
        slice.start();
        while (!viewsToDelete_.empty() && slice.elapsed() < ProjectOpening::sliceMs) {
            delete viewsToDelete_.back().data();
            viewsToDelete_.pop_back();
        }
        deleteGoneViewsSoon();
    });
}

void CanvasSurface::syncSelection() {
    const BatchedRepaint batch(*this);
    for (const CanvasElement& element : controller_.canvasElements())
        if (CanvasElementView* view = views_.value(element.id))
            configureView(view, element);
    // The views whose selection changed repaint themselves (see syncElements).
    restack();
}

QWidget* CanvasSurface::makeViewGroup() {
    auto* group = new ElementViewGroup(this);
    group->show();
    return group;
}

QWidget* CanvasSurface::groupForNewView() {
    // Views come in the design's order when a design opens, so they fill the groups in order
    // and restack finds them in place; one added later is moved where it belongs by restack.
    if (viewGroups_.empty() || viewGroups_.back()->children().size() >= viewsPerGroup) {
        viewGroups_.push_back(makeViewGroup());
        selectedGroup_->raise();
        preview_->raise();
        zoomBadge_->raise();
    }
    return viewGroups_.back();
}

void CanvasSurface::restack() {
    // Drawing order: the design's order, the selected element above all others, then the
    // drawing preview and the zoom badge.
    CanvasElementView* selected = nullptr;
    QList<CanvasElementView*> order;
    for (const CanvasElement& element : controller_.canvasElements()) {
        CanvasElementView* view = views_.value(element.id);
        if (!view)
            continue;
        if (view->stackingOrder() > 5 && !selected)
            selected = view;
        else
            order.push_back(view);
    }
    const QObjectList& stack = children();
    const bool overlaysOnTop =
        stack.size() >= 2 && stack.at(stack.size() - 2) == preview_ && stack.last() == zoomBadge_;
    // Only restack stacks views, so the order it last made is the order they lie in. Moving a
    // view repaints it: when the order already holds (a move, a recolour, every playback frame)
    // nothing moves.
    if (overlaysOnTop && order.size() + (selected ? 1 : 0) == stacked_.size() &&
        std::equal(order.begin(), order.end(), stacked_.begin()) &&
        (!selected || stacked_.last() == selected)) {
        updateGroupMasks();
        return;
    }

    // Which group each view goes to. A view stays in its group while that keeps the groups in
    // the design's order; one that does not (a view new, reordered or no longer selected, or
    // one that lies above the next view's group) joins the group of the view before it. So a
    // reorder or an insertion moves the views it concerns, not every view after them.
    QHash<const QWidget*, int> rank;
    for (int i = 0; i < int(viewGroups_.size()); ++i)
        rank.insert(viewGroups_[std::size_t(i)], i);
    const auto rankOf = [&](const CanvasElementView* view) { return rank.value(view->parentWidget(), -1); };
    if (viewGroups_.empty() && !order.isEmpty())
        viewGroups_.push_back(makeViewGroup());
    std::vector<std::vector<CanvasElementView*>> members(viewGroups_.size());
    int current = 0;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const int group = rankOf(order[i]);
        const int next = i + 1 < order.size() ? rankOf(order[i + 1]) : int(viewGroups_.size());
        const bool inPlace = group >= current && !(next >= current && next < group);
        if (inPlace)
            current = group;
        members[std::size_t(current)].push_back(order[i]);
    }
    // Groups grown past twice their size are split; empty ones go (later: a view they held
    // may be handling the event that removed its element).
    std::vector<std::pair<QWidget*, std::vector<CanvasElementView*>>> layout;
    for (std::size_t g = 0; g < viewGroups_.size(); ++g) {
        std::vector<CanvasElementView*>& views = members[g];
        if (views.empty()) {
            groupsToMask_.remove(viewGroups_[g]);
            viewGroups_[g]->hide();
            viewGroups_[g]->deleteLater();
            continue;
        }
        if (views.size() <= std::size_t(2 * viewsPerGroup)) {
            layout.emplace_back(viewGroups_[g], std::move(views));
            continue;
        }
        for (std::size_t first = 0; first < views.size(); first += viewsPerGroup) {
            const auto from = views.begin() + std::ptrdiff_t(first);
            const auto to = views.begin() + std::ptrdiff_t(std::min(views.size(), first + viewsPerGroup));
            layout.emplace_back(first == 0 ? viewGroups_[g] : makeViewGroup(),
                                std::vector<CanvasElementView*>(from, to));
        }
    }
    if (selected)
        layout.emplace_back(selectedGroup_, std::vector<CanvasElementView*>{selected});

    for (auto& [group, views] : layout)
        for (CanvasElementView* view : views)
            if (view->parentWidget() != group) {
                groupsToMask_.insert(view->parentWidget());
                groupsToMask_.insert(group);
                view->moveToParent(group);
            }
    std::vector<QWidget*> groups;
    for (auto& [group, views] : layout) {
        // Within a group, the views lie in the design's order (the views of removed elements,
        // hidden until they are deleted, aside).
        std::size_t index = 0;
        bool ordered = true;
        for (QObject* child : group->children()) {
            auto* view = qobject_cast<CanvasElementView*>(child);
            if (!view || view->isHidden())
                continue;
            ordered = index < views.size() && views[index] == view;
            if (!ordered)
                break;
            ++index;
        }
        if (!ordered || index != views.size())
            for (CanvasElementView* view : views) {
                view->raise();
                view->repaintWhereItLies();
            }
        if (group != selectedGroup_)
            groups.push_back(group);
    }
    if (groups != viewGroups_ || !overlaysOnTop) {
        for (QWidget* group : groups)
            group->raise();
        selectedGroup_->raise();
        // The groups repaint nothing of their own (see ElementViewGroup).
        update();
    }
    viewGroups_ = std::move(groups);
    preview_->raise();
    zoomBadge_->raise();
    if (selected)
        order.push_back(selected);
    stacked_ = order;
    updateGroupMasks();
}

QList<CanvasElementView*> CanvasSurface::stackedElementViews() const {
    QList<CanvasElementView*> out;
    std::vector<QWidget*> groups = viewGroups_;
    groups.push_back(selectedGroup_);
    for (const QWidget* group : groups)
        for (QObject* child : group->children())
            if (auto* view = qobject_cast<CanvasElementView*>(child);
                view && views_.value(view->element().id) == view)
                out.push_back(view);
    return out;
}

void CanvasSurface::syncDrawing() {
    const auto start = controller_.rectangleStartPoint();
    const auto current = controller_.rectangleCurrentPoint();
    const bool drawing = controller_.isDrawingRectangle() || controller_.isDrawingEllipse();
    if (drawing && start && current)
        preview_->show(controller_.drawnRect(*start, *current), controller_.isDrawingEllipse(), transform_);
    else
        preview_->hide();
}

CanvasSurface::LayerInputs CanvasSurface::layerInputs() const {
    LayerInputs inputs;
    BackdropInputs& backdrop = inputs.backdrop;
    backdrop.ratio = devicePixelRatioF();
    backdrop.pixels =
        QSize(int(std::ceil(width() * backdrop.ratio)), int(std::ceil(height() * backdrop.ratio)));
    backdrop.transform = transform_;
    backdrop.showGrid = controller_.showGrid();
    backdrop.gridSize = controller_.gridSize();
    backdrop.gridColor = gridColor_;
    backdrop.backgroundColor = canvasBackgroundColor_;
    backdrop.window = palette().window();
    inputs.font = font();
    inputs.views.reserve(stacked_.size());
    for (const CanvasElementView* view : std::as_const(stacked_)) {
        inputs.views.push_back(ViewLook{view, view->lookRevision()});
        if (view->videoFrameView())
            inputs.complete = false;
    }
    return inputs;
}

namespace {

// Paints the given pixels of image in horizontal bands side by side on the painting threads
// (whose fills are then never handed off to Qt's pool one by one). paint gets a painter in
// surface coordinates and the band's area in them, and the band's pixel rows.
void paintInBands(QImage& image, const QRect& pixels, qreal ratio,
                  const std::function<void(QPainter&, const QRectF&, const QRect&)>& paint) {
    // Bands of at least 64 rows, at most one a core and no more than four.
    const int bands = std::clamp(std::min(pixels.height() / 64, usableCores()), 1, 4);
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int depth = image.depth() / 8;
    runOnPaintingThreads(bands, [&](int band) {
        const int top = pixels.top() + pixels.height() * band / bands;
        const int bottom = pixels.top() + pixels.height() * (band + 1) / bands;
        QImage rows(bits + top * stride + pixels.left() * depth, pixels.width(), bottom - top, stride,
                    image.format());
        rows.setDevicePixelRatio(ratio);
        QPainter p(&rows);
        const QRectF part(pixels.left() / ratio, top / ratio, pixels.width() / ratio, (bottom - top) / ratio);
        p.translate(-part.topLeft());
        paint(p, part, QRect(pixels.left(), top, pixels.width(), bottom - top));
    });
}

} // namespace

void CanvasSurface::paintEvent(QPaintEvent* event) {
    // Everything under the overlays is drawn into a layer in bands on the painting threads,
    // and copied here. Only the part of the damaged bounding rectangle that the layer does not
    // hold yet is drawn; the copy keeps to the damaged region.
    const QRect area = event->rect() & rect();
    if (area.isEmpty())
        return;
    LayerInputs inputs = layerInputs();
    if (!inputs.complete || !(inputs == layerInputs_)) {
        layerDrawn_ = QRegion();
        layerInputs_ = std::move(inputs);
    }
    const BackdropInputs& backdropInputs = layerInputs_.backdrop;
    const qreal ratio = backdropInputs.ratio;
    if (layer_.size() != backdropInputs.pixels) {
        layer_ = QImage(backdropInputs.pixels, QImage::Format_ARGB32_Premultiplied);
        layerDrawn_ = QRegion();
    }
    const QRect missing = (QRegion(area) - layerDrawn_).boundingRect();
    if (!missing.isEmpty()) {
        if (backdrop_.isNull() || !(backdropInputs == backdropInputs_)) {
            backdrop_ = QImage(backdropInputs.pixels, QImage::Format_ARGB32_Premultiplied);
            backdropInputs_ = backdropInputs;
            const bool opaque = backdropInputs.window.isOpaque();
            if (!opaque)
                backdrop_.fill(Qt::transparent);
            paintInBands(backdrop_, backdrop_.rect(), ratio, [&](QPainter& p, const QRectF&, const QRect&) {
                paintBackdrop(p, backdropInputs.window);
            });
        }
        const QRect pixels =
            QRect(int(std::floor(missing.left() * ratio)), int(std::floor(missing.top() * ratio)),
                  int(std::ceil(missing.width() * ratio)), int(std::ceil(missing.height() * ratio)))
                .intersected(layer_.rect());
        const int depth = layer_.depth() / 8;
        paintInBands(layer_, pixels, ratio, [&](QPainter& p, const QRectF& part, const QRect& rows) {
            for (int y = rows.top(); y <= rows.bottom(); ++y)
                std::memcpy(layer_.scanLine(y) + rows.left() * depth,
                            backdrop_.constScanLine(y) + rows.left() * depth, size_t(rows.width()) * depth);
            p.setFont(layerInputs_.font);
            paintElements(p, part, layerInputs_.views);
        });
        layerDrawn_ += missing;
    }
    layer_.setDevicePixelRatio(ratio);
    // The layer holds the surface as it looks, so it replaces what lay there before.
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRectF(area), layer_,
                QRectF(area.left() * ratio, area.top() * ratio, area.width() * ratio, area.height() * ratio));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintTextEditing(p);
}

void CanvasSurface::paintBackdrop(QPainter& p, const QBrush& window) const {
    // The panel behind the padded stack.
    p.fillRect(rect(), window);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgbF(0.56f, 0.56f, 0.58f, 0.3f), 1.0));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    p.setTransform(transform_.transform(), true);
    GridBackground grid;
    grid.showGrid = controller_.showGrid();
    grid.gridSize = controller_.gridSize();
    grid.gridColor = gridColor_;
    grid.canvasBackgroundColor = canvasBackgroundColor_;
    grid.isPreviewMode = false;
    grid.majorGridEvery = 5;
    grid.paint(p, transform_.stackSize);
    // The canvas boundary, stroked inside its edge.
    const double line = 2.5;
    QPen boundary(QColor::fromRgbF(0.0f, 0.48f, 1.0f, 0.7f), line);
    boundary.setJoinStyle(Qt::MiterJoin);
    p.setPen(boundary);
    p.setBrush(Qt::NoBrush);
    p.drawRect(
        QRectF(QPointF(0, 0), transform_.stackSize).adjusted(line / 2, line / 2, -line / 2, -line / 2));
}

void CanvasSurface::paintElements(QPainter& p, const QRectF& area, const std::vector<ViewLook>& views) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(transform_.transform(), true);
    // The element views, in their stacking order, in one pass with one painter (the views
    // themselves only take the pointer).
    const QRectF visible = transform_.transform().inverted().mapRect(area);
    for (const ViewLook& look : views) {
        const CanvasElementView* view = look.view;
        if (!view->canvasTapBounds().intersects(visible))
            continue;
        view->paintPlaced(p);
    }
}

void CanvasSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    pressWidget_ = event->position();
    pressCanvas_ = canvasPointAt(event->position());
    const DesignTool tool = controller_.selectedTool();
    shapeTool_ =
        !controller_.isSpaceBarPressed() && (tool == DesignTool::rectangle || tool == DesignTool::ellipse);
    gesture_ = Gesture::pending;
    if (controller_.isSpaceBarPressed())
        setCursor(Qt::ClosedHandCursor);
}

void CanvasSurface::mouseMoveEvent(QMouseEvent* event) {
    const QPointF canvasPoint = canvasPointAt(event->position());
    if (gesture_ == Gesture::none) {
        controller_.setCurrentMousePosition(canvasPoint);
        return;
    }
    if (gesture_ == Gesture::pending) {
        if (shapeTool_) {
            const QPointF d = canvasPoint - pressCanvas_;
            if (std::hypot(d.x(), d.y()) < drawingThreshold)
                return;
            gesture_ = Gesture::drawing;
        } else {
            const QPointF d = event->position() - pressWidget_;
            const double moved = std::hypot(d.x(), d.y());
            if (controller_.canPan()) {
                if (moved < panThreshold)
                    return;
                gesture_ = Gesture::panning;
            } else {
                // A drag with a tool that has no drag of its own (the text tool) is no tap:
                // its release makes nothing.
                if (moved >= tapSlop)
                    gesture_ = Gesture::dragged;
                return;
            }
        }
    }
    if (gesture_ == Gesture::drawing) {
        controller_.updateShapeDrawing(pressCanvas_, canvasPoint,
                                       event->modifiers().testFlag(Qt::ShiftModifier));
    } else if (gesture_ == Gesture::panning) {
        const QPointF d = event->position() - pressWidget_;
        controller_.panCanvas(QSizeF(d.x(), d.y()));
    }
}

void CanvasSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Gesture finished = gesture_;
    gesture_ = Gesture::none;
    switch (finished) {
    case Gesture::drawing:
        controller_.finishShapeDrawing(canvasPointAt(event->position()));
        break;
    case Gesture::panning:
        controller_.endPan();
        break;
    case Gesture::pending:
        controller_.handleCanvasTap(pressCanvas_);
        break;
    case Gesture::none:
    case Gesture::dragged:
        break;
    }
    updateCursorForTool();
}

void CanvasSurface::updateCursorForTool() {
    if (controller_.isSpaceBarPressed()) {
        setCursor(gesture_ == Gesture::panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return;
    }
    switch (controller_.selectedTool()) {
    case DesignTool::select:
        setCursor(Qt::ArrowCursor);
        break;
    case DesignTool::rectangle:
    case DesignTool::ellipse:
        setCursor(Qt::CrossCursor);
        break;
    case DesignTool::text:
    case DesignTool::hand:
        break;
    }
}

void CanvasSurface::enterEvent(QEnterEvent*) {
    updateCursorForTool();
}

void CanvasSurface::leaveEvent(QEvent*) {
    // A context menu covering the surface keeps the point it was opened at: its new
    // elements go there.
    if (QApplication::activePopupWidget())
        return;
    controller_.setCurrentMousePosition(std::nullopt);
}

void CanvasSurface::contextMenuEvent(QContextMenuEvent* event) {
    controller_.setCurrentMousePosition(canvasPointAt(event->pos()));
    popUpContextMenu(canvasContextMenu(controller_), tr("Canvas Menu"), this, event->globalPos(),
                     event->reason() == QContextMenuEvent::Keyboard);
    event->accept();
}

void CanvasSurface::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && MediaAssetDropDelegate::validateDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasSurface::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && MediaAssetDropDelegate::validateDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CanvasSurface::dropEvent(QDropEvent* event) {
    // Taken only when the dropped media made an element.
    if (event->mimeData() && dropDelegate_.performDrop(*event->mimeData(), event->position()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace tavrello
