#include "canvas_views/CanvasElementView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tavrello {

namespace {

// Room around the tap margin for antialiased edges.
constexpr double paintMargin = 1.0;

double distance(const QPointF& a, const QPointF& b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The pixels of clip whose top-left corner lies inside or on a convex polygon, so that a pointer
// exactly on the tap area's edge still hits it and one a point further out does not. Only the
// clip's rows and columns are walked: an element far larger than what can be seen (a project file
// may hold any size) costs no more than the part of it in clip.
// Built as one run per pixel row, rows with the same run merged, and handed to the region
// in one go (adding row by row cost more than all else in a playback frame).
QRegion maskForConvexPolygon(const QPolygonF& polygon, const QRect& clip) {
    QRegion region;
    if (polygon.size() < 3 || clip.isEmpty())
        return region;
    const QRectF bounds = polygon.boundingRect();
    // Bounded in floating point first: the polygon's own extent need not fit an int.
    const int top = static_cast<int>(std::max(std::ceil(bounds.top()), double(clip.top())));
    const int bottom = static_cast<int>(std::min(std::floor(bounds.bottom()), double(clip.bottom())));
    std::vector<QRect> rows;
    for (int y = top; y <= bottom; ++y) {
        double x0 = std::numeric_limits<double>::infinity();
        double x1 = -std::numeric_limits<double>::infinity();
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF p = polygon[i];
            const QPointF q = polygon[(i + 1) % polygon.size()];
            if ((y < std::min(p.y(), q.y())) || (y > std::max(p.y(), q.y())))
                continue;
            if (p.y() == q.y()) {
                x0 = std::min({x0, p.x(), q.x()});
                x1 = std::max({x1, p.x(), q.x()});
            } else {
                const double x = p.x() + (q.x() - p.x()) * (y - p.y()) / (q.y() - p.y());
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        }
        // A tiny tolerance keeps edges that land on whole points despite rounding.
        const double first = std::max(std::ceil(x0 - 1e-9), double(clip.left()));
        const double last = std::min(std::floor(x1 + 1e-9), double(clip.right()));
        if (!(first <= last))
            continue;
        const int left = static_cast<int>(first);
        const int right = static_cast<int>(last);
        QRect* previous = rows.empty() ? nullptr : &rows.back();
        if (previous && previous->bottom() == y - 1 && previous->left() == left && previous->right() == right)
            previous->setBottom(y);
        else
            rows.emplace_back(left, y, right - left + 1, 1);
    }
    // Sorted by row, one run per row, none touching another in the same row: the form
    // setRects takes as it is.
    if (!rows.empty())
        region.setRects(rows.data(), static_cast<int>(rows.size()));
    return region;
}

// The spring's time to settle within a thousandth of the way, rounded up: the fade's length.
constexpr int shadowFadeMs = 250;
// One turn of the loading spinner.
constexpr int spinnerTurnMs = 1000;

double shadowEasing(qreal progress) {
    return CanvasElementView::shadowSpring(progress * shadowFadeMs / 1000.0);
}

} // namespace

CanvasElementView::CanvasElementView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

CanvasElementView::~CanvasElementView() = default;

QVariantAnimation& CanvasElementView::shadowAnimation() {
    // Made when first wanted: a design opens with tens of thousands of views, of which few are
    // ever dragged, and two animations a view were much of what a view cost to make.
    if (shadowAnimation_)
        return *shadowAnimation_;
    shadowAnimation_ = std::make_unique<QVariantAnimation>();
    QVariantAnimation& animation = *shadowAnimation_;
    animation.setDuration(shadowFadeMs);
    // A curve becomes custom by being given its function: Qt refuses (and warns about) the
    // Custom type handed to the constructor.
    QEasingCurve spring;
    spring.setCustomType(&shadowEasing);
    animation.setEasingCurve(spring);
    connect(&animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shadowProgress_ = value.toDouble();
        contentChanged();
    });
    // Ends exactly where it was headed, whatever the curve's last step gave.
    connect(&animation, &QVariantAnimation::finished, this, [this] {
        shadowProgress_ = shadowAnimation_->endValue().toDouble();
        contentChanged();
    });
    return animation;
}

QVariantAnimation& CanvasElementView::spinner() {
    if (spinner_)
        return *spinner_;
    spinner_ = std::make_unique<QVariantAnimation>();
    spinner_->setStartValue(0.0);
    spinner_->setEndValue(360.0);
    spinner_->setDuration(spinnerTurnMs);
    spinner_->setLoopCount(-1);
    connect(spinner_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        spinnerAngle_ = value.toDouble();
        contentChanged();
    });
    return *spinner_;
}

double CanvasElementView::shadowSpring(double seconds) {
    if (!(seconds > 0))
        return 0.0;
    constexpr double response = 0.15;
    constexpr double damping = 0.85;
    const double omega = 2 * M_PI / response;
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) +
                        damping / std::sqrt(1 - damping * damping) * std::sin(damped * seconds));
}

void CanvasElementView::updateSpinner() {
    const bool loading = element_.type == CanvasElement::ElementType::image && element_.assetURL &&
                         media_.state == ElementMedia::State::loading;
    if (loading && !isSpinning())
        spinner().start();
    else if (!loading && spinner_ && spinner_->state() != QAbstractAnimation::Stopped)
        spinner_->stop();
}

void CanvasElementView::setElement(const CanvasElement& element) {
    if (hasElement_ && element == element_)
        return;
    hasElement_ = true;
    element_ = element;
    canvasTapBounds_ = elementToCanvasTransform(element_).mapRect(tapArea(element_.size));
    lookChanged();
    updatePlacement();
    updateVideoFrame();
    updateSpinner();
}

void CanvasElementView::setCurrentTime(double time) {
    currentTime_ = time;
    if (videoFrame_)
        videoFrame_->setCurrentTime(videoTime(time, element_.videoStartTime));
}

double CanvasElementView::videoTime(double canvasTime, double videoStartTime) {
    const double difference = canvasTime - videoStartTime;
    return difference >= 0 ? difference : 0.0; // false for a difference that is not a number
}

void CanvasElementView::moveToParent(QWidget* parent) {
    if (videoFrame_)
        videoFrame_->setReloadsOnShow(false);
    setParent(parent);
    show();
    // It now lies above or below other views than before.
    repaintWhereItLies();
    if (videoFrame_)
        videoFrame_->setReloadsOnShow(true);
}

void CanvasElementView::updateVideoFrame() {
    if (element_.type != CanvasElement::ElementType::video || !element_.assetURL) {
        delete videoFrame_;
        videoFrame_ = nullptr;
        return;
    }
    const bool created = !videoFrame_;
    if (created) {
        videoFrame_ = new VideoFrameView(this);
        // Drawn by paintElement, turned with the element; the pointer stays with this view.
        videoFrame_->setDrawsItself(false);
        connect(videoFrame_, &VideoFrameView::contentChanged, this, &CanvasElementView::contentChanged);
    }
    videoFrame_->setVideoURL(*element_.assetURL);
    videoFrame_->setSize(element_.size);
    videoFrame_->setOpacity(element_.opacity);
    videoFrame_->setCurrentTime(videoTime(currentTime_, element_.videoStartTime));
    if (created)
        videoFrame_->show(); // coming on screen with this view loads the clip
}

void CanvasElementView::lookChanged() {
    // One counter for all views: a view made where a deleted one lay never repeats its numbers.
    static quint64 lastRevision = 0;
    lookRevision_ = ++lastRevision;
}

void CanvasElementView::contentChanged() {
    lookChanged();
    repaintWhereItLies();
}

void CanvasElementView::repaintWhereItLies() {
    // A view its host draws may have its own updates turned off (see setDrawsItself): the
    // host's area under it is what must repaint.
    if (drawsItself_)
        update();
    else
        repaintArea(geometry());
}

void CanvasElementView::setRepaintHost(QWidget* host) {
    repaintHost_ = host;
}

void CanvasElementView::repaintArea(const QRect& area) {
    QWidget* parent = parentWidget();
    QWidget* host = repaintHost_ ? repaintHost_.data() : parent;
    if (!parent || !host || area.isEmpty())
        return;
    host->update(host == parent ? area : QRect(parent->mapTo(host, area.topLeft()), area.size()));
}

void CanvasElementView::setSelected(bool selected) {
    if (isSelected_ == selected)
        return;
    isSelected_ = selected;
    if (!selected)
        overlay_.endDrag();
    contentChanged();
}

void CanvasElementView::setTemporary(bool temporary) {
    isTemporary_ = temporary;
    contentChanged();
}

void CanvasElementView::setDragging(bool dragging) {
    if (isDragging_ == dragging)
        return;
    isDragging_ = dragging;
    QVariantAnimation& shadow = shadowAnimation();
    shadow.stop();
    shadow.setStartValue(shadowProgress_);
    shadow.setEndValue(dragging ? 1.0 : 0.0);
    shadow.start();
    contentChanged();
}

void CanvasElementView::setCanvasTransform(const CanvasTransform& transform) {
    if (transform == transform_)
        return;
    transform_ = transform;
    // A new view is placed once, when it gets its element.
    if (hasElement_)
        updatePlacement();
}

void CanvasElementView::setMedia(const ElementMedia& media) {
    if (media.state == media_.state && media.image.cacheKey() == media_.image.cacheKey())
        return;
    media_ = media;
    updateSpinner();
    contentChanged();
}

QTransform CanvasElementView::elementToWidget() const {
    return elementToCanvasTransform(element_) * transform_.transform() *
           QTransform::fromTranslate(-pos().x(), -pos().y());
}

QPointF CanvasElementView::toCanvas(const QPointF& widgetPoint) const {
    return transform_.toCanvas(widgetPoint + QPointF(pos()));
}

QPointF CanvasElementView::toElementLocal(const QPointF& widgetPoint) const {
    bool invertible = false;
    const QTransform inverse = elementToCanvasTransform(element_).inverted(&invertible);
    return invertible ? inverse.map(toCanvas(widgetPoint)) : QPointF();
}

QRectF CanvasElementView::tapArea(const QSizeF& size) {
    return QRectF(-tapMargin, -tapMargin, size.width() + 2 * tapMargin, size.height() + 2 * tapMargin);
}

QPolygonF CanvasElementView::hitPolygon() const {
    return (elementToCanvasTransform(element_) * transform_.transform())
        .map(QPolygonF(tapArea(element_.size)));
}

void CanvasElementView::setShownArea(const QRect& area) {
    if (area == shownArea_)
        return;
    shownArea_ = area;
    if (hasElement_)
        updatePlacement();
}

void CanvasElementView::updatePlacement() {
    // Qt repaints where a moved view lay only in a parent that takes repaints: a host that draws
    // the view is told itself.
    const QRect before = geometry();
    const auto repaintWhereItLay = [&] {
        if (!drawsItself_ && !isHidden() && geometry() != before)
            repaintArea(before);
    };
    const QPolygonF hit = hitPolygon();
    QRectF bounds = hit.boundingRect().adjusted(-paintMargin, -paintMargin, paintMargin, paintMargin);
    if (!std::isfinite(bounds.width()) || !std::isfinite(bounds.height()) || !std::isfinite(bounds.left()) ||
        !std::isfinite(bounds.top())) {
        setGeometry(0, 0, 0, 0);
        repaintWhereItLay();
        return;
    }
    // Only the part that can be seen: an element larger than the surface (or a file's element of
    // a billion points) gets a view no larger than the shown area, whose click shape costs what
    // that area does. Cut in floating point, before anything becomes an int.
    if (!shownArea_.isNull())
        bounds = bounds.intersected(QRectF(shownArea_));
    // A view wholly outside the shown area has no size there (and takes no pointer).
    const QRect rect = bounds.isEmpty() ? QRect(shownArea_.topLeft(), QSize(0, 0)) : bounds.toAlignedRect();
    setGeometry(rect);
    repaintWhereItLay();
    // Only the (possibly turned) tap area takes the pointer; the rest of the bounding box
    // lets clicks through to whatever lies beneath.
    ClickShape clickShape{hit.translated(-rect.topLeft()), QRect(QPoint(0, 0), rect.size())};
    if (maskDeferred_) {
        pendingMask_ = std::move(clickShape);
    } else {
        pendingMask_.reset();
        applyMask(clickShape);
    }
    contentChanged();
}

void CanvasElementView::applyMask(const ClickShape& clickShape) {
    const QRegion region = maskForConvexPolygon(clickShape.shape, clickShape.area);
    // Cut to the shown area, a turned tap area may hold none of the view's pixels, and an empty
    // mask is no mask (the whole view would take the pointer): a pixel outside the parent, which
    // the parent's own mask may then hold as well, stands for none.
    setMask(region.isEmpty() ? QRegion(QRect(-pos() - QPoint(1, 1), QSize(1, 1))) : region);
}

void CanvasElementView::setMaskDeferred(bool deferred) {
    maskDeferred_ = deferred;
    if (!deferred)
        applyPendingMask();
}

void CanvasElementView::applyPendingMask() {
    if (!pendingMask_)
        return;
    const ClickShape clickShape = std::move(*pendingMask_);
    pendingMask_.reset();
    applyMask(clickShape);
}

void CanvasElementView::setDrawsItself(bool draws) {
    drawsItself_ = draws;
    // A view its host draws never paints, and its own updates would only make Qt walk it
    // during every repaint of the host and unite its areas into the host's.
    setUpdatesEnabled(draws);
    contentChanged();
}

void CanvasElementView::paintShadow(QPainter& painter, const CanvasElement& element, double opacity) {
    // A soft shadow: the element's outline 2 points down on the canvas, blurred by layering.
    // The painter works in the element's turned coordinates, so the offset is turned back:
    // the shadow falls downwards whatever the element's rotation.
    // Uniting a stroke with its shape costs more than drawing it, and a dragged element is
    // drawn with the same shadow at every step: each painting thread keeps the last one made.
    struct ShadowLayers {
        bool ellipse = false;
        QSizeF size;
        QPainterPath layers[3];
    };
    thread_local std::optional<ShadowLayers> kept;
    const bool ellipse = element.type == CanvasElement::ElementType::ellipse;
    if (!kept || kept->ellipse != ellipse || kept->size != element.size) {
        kept = ShadowLayers{ellipse, element.size, {}};
        QPainterPath shape;
        const QRectF frame(QPointF(0, 0), element.size);
        if (ellipse)
            shape.addEllipse(frame);
        else
            shape.addRect(frame);
        for (int i = 3; i >= 1; --i) {
            QPainterPathStroker stroker;
            stroker.setWidth(2.0 * i);
            kept->layers[3 - i] = stroker.createStroke(shape).united(shape);
        }
    }
    const double rotation = std::isfinite(element.rotation) ? element.rotation : 0.0;
    painter.save();
    painter.translate(QTransform().rotate(-rotation).map(QPointF(0, 2)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(opacity / 3)));
    for (const QPainterPath& layer : kept->layers)
        painter.drawPath(layer);
    painter.restore();
}

void CanvasElementView::paintElementView(QPainter& painter, const CanvasElement& element,
                                         const ElementMedia& media, bool selected, bool temporary,
                                         double shadowOpacity, const VideoFrameView* videoFrame,
                                         double spinnerAngle) {
    if (shadowOpacity > 0)
        paintShadow(painter, element, shadowOpacity);
    if (videoFrame && element.type == CanvasElement::ElementType::video) {
        videoFrame->paintContent(painter, QRectF(QPointF(0, 0), element.size));
    } else if (element.type == CanvasElement::ElementType::image &&
               media.state == ElementMedia::State::loading && spinnerAngle != 0.0) {
        // The spinner is all there is of a picture that loads: turning the content about the
        // element's centre turns the spinner.
        painter.save();
        const QPointF centre(element.size.width() / 2, element.size.height() / 2);
        painter.translate(centre);
        painter.rotate(spinnerAngle);
        painter.translate(-centre);
        paintElementContent(painter, element, media);
        painter.restore();
    } else {
        paintElementContent(painter, element, media);
    }
    if (selected)
        SelectionOverlay::paint(painter, element.size);
    if (temporary && (element.type == CanvasElement::ElementType::rectangle ||
                      element.type == CanvasElement::ElementType::ellipse)) {
        QPen pen(QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.6f), 1.0, Qt::CustomDashLine, Qt::FlatCap,
                 Qt::MiterJoin);
        pen.setDashPattern({4.0, 4.0});
        pen.setMiterLimit(10.0);
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF frame(QPointF(0, 0), element.size);
        if (element.type == CanvasElement::ElementType::ellipse)
            painter.drawEllipse(frame);
        else
            painter.drawRect(frame);
        painter.restore();
    }
}

void CanvasElementView::paintEvent(QPaintEvent*) {
    if (!drawsItself_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(elementToWidget());
    paintElement(painter);
}

void CanvasElementView::paintElement(QPainter& painter) const {
    paintElementView(painter, element_, media_, isSelected_, isTemporary_, shadowOpacity(), videoFrame_,
                     spinnerAngle_);
}

void CanvasElementView::paintPlaced(QPainter& painter) const {
    // A plain rectangle, most of a large design, needs no placement of its own.
    if (!isSelected_ && !isTemporary_ && shadowOpacity() <= 0 && paintUnturnedRectangle(painter, element_))
        return;
    painter.save();
    painter.setTransform(elementToCanvasTransform(element_), true);
    paintElement(painter);
    painter.restore();
}

void CanvasElementView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (passPressToSurface && passPressToSurface())) {
        event->ignore();
        return;
    }
    pressCanvas_ = toCanvas(event->position());
    pressLocal_ = toElementLocal(event->position());
    gesture_ = Gesture::pending;
    if (isSelected_) {
        if (auto handle = SelectionOverlay::handleAt(pressLocal_, element_.size)) {
            activeHandle_ = *handle;
            gesture_ = Gesture::handlePending;
        }
    }
    event->accept();
}

void CanvasElementView::mouseMoveEvent(QMouseEvent* event) {
    if (gesture_ == Gesture::none) {
        const bool overHandle =
            isSelected_ && SelectionOverlay::handleAt(toElementLocal(event->position()), element_.size);
        if (overHandle)
            setCursor(Qt::CrossCursor);
        else
            unsetCursor();
        return;
    }
    if (gesture_ == Gesture::handlePending || gesture_ == Gesture::handleDrag) {
        // Handle drags are measured in the element's own, turned coordinates: the pointer's
        // movement on the canvas turned back by the element's rotation (independent of the
        // size, which changes during the drag).
        const QPointF moved = toCanvas(event->position()) - pressCanvas_;
        const QPointF translation = QTransform().rotate(-element_.rotation).map(moved);
        if (gesture_ == Gesture::handlePending) {
            if (std::hypot(translation.x(), translation.y()) < SelectionOverlay::dragThreshold)
                return;
            gesture_ = Gesture::handleDrag;
        }
        const QSizeF start = overlay_.beginOrContinue(element_.size);
        const QSizeF size = SelectionOverlay::resizedSize(
            activeHandle_, start, translation,
            element_.isAspectRatioLocked && element_.type != CanvasElement::ElementType::text);
        if (onResize)
            onResize(size);
        return;
    }
    const QPointF location = toCanvas(event->position());
    if (gesture_ == Gesture::pending) {
        if (distance(location, pressCanvas_) < dragThreshold)
            return;
        gesture_ = Gesture::elementDrag;
    }
    if (onDragChanged)
        onDragChanged(location, pressCanvas_);
}

void CanvasElementView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const Gesture finished = gesture_;
    gesture_ = Gesture::none;
    switch (finished) {
    case Gesture::handleDrag:
        overlay_.endDrag();
        if (onResizeEnded)
            onResizeEnded();
        break;
    case Gesture::elementDrag:
        if (onDragEnded)
            onDragEnded();
        break;
    case Gesture::pending:
    case Gesture::handlePending:
        if (onTap)
            onTap(element_);
        break;
    case Gesture::none:
        break;
    }
}

void CanvasElementView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Still a press: a drag that starts with it moves the element.
    mousePressEvent(event);
    if (event->isAccepted() && event->button() == Qt::LeftButton && onDoubleTap)
        onDoubleTap(element_);
}

void CanvasElementView::leaveEvent(QEvent*) {
    if (gesture_ == Gesture::none)
        unsetCursor();
}

void CanvasElementView::contextMenuEvent(QContextMenuEvent* event) {
    if (!onContextMenu) {
        event->ignore();
        return;
    }
    event->accept();
    onContextMenu(event->globalPos());
}

} // namespace tavrello
