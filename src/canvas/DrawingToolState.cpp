/*
 * Keeps the chosen tool, the text being edited and the shape drag, and tells the views with
 * toolChanged or drawingChanged, after which they read the state back. A shape drag calls
 * updateShapeDrawing for its moves, then drawnShape for the result, then endShapeDrawing. That
 * order matters, as endShapeDrawing clears the start point without which drawnShape gives nothing.
 */
#include "canvas/DrawingToolState.h"

#include "canvas/CanvasMath.h"

namespace tavrello {

DrawingToolState::DrawingToolState(std::shared_ptr<EditorScheduler> scheduler, QObject* parent)
    : QObject(parent), scheduler_(std::move(scheduler)) {}

void DrawingToolState::setSelectedTool(DesignTool tool) {
    selectedTool_ = tool;
    emit toolChanged();
}

void DrawingToolState::setSpaceBarPressed(bool pressed) {
    isSpaceBarPressed_ = pressed;
    emit toolChanged();
}

bool DrawingToolState::canPan() const {
    return selectedTool_ == DesignTool::select || selectedTool_ == DesignTool::hand || isSpaceBarPressed_;
}

void DrawingToolState::editText(const QString& text, TextEntry entry) {
    isEditingText_ = true;
    editingText_ = text;
    textEntry_ = entry;
    hasTypedText_ = false;
    emit toolChanged();
}

// The words in editingText_ stay readable afterwards, but hasTypedText_ is cleared, so a caller
// that needs to know whether anything was typed must ask first.
void DrawingToolState::stopEditingText() {
    isEditingText_ = false;
    textEntry_ = TextEntry::none;
    hasTypedText_ = false;
    emit toolChanged();
}

void DrawingToolState::setTypedText(const QString& text) {
    if (!isTypingText())
        return;
    editingText_ = text;
    hasTypedText_ = true;
    emit toolChanged();
}

void DrawingToolState::updateShapeDrawing(const QPointF& start, const QPointF& current, bool shiftHeld) {
    if (selectedTool_ != DesignTool::rectangle && selectedTool_ != DesignTool::ellipse)
        return;
    bool& drawing = selectedTool_ == DesignTool::ellipse ? isDrawingEllipse_ : isDrawingRectangle_;
    // Only the first call of a drag takes the start point; later calls move the current point
    // alone, whatever start they pass.
    if (!drawing) {
        drawing = true;
        rectangleStartPoint_ = start;
        aspectRatioInfoVisible_ = true;
    }
    rectangleCurrentPoint_ = current;
    isBreakingAspectRatio_ = shiftHeld;
    emit drawingChanged();
}

QRectF DrawingToolState::drawnRect(const QPointF& start, const QPointF& end) const {
    return canvasmath::drawnRect(start, end, isBreakingAspectRatio_);
}

std::optional<DrawingToolState::DrawnShape> DrawingToolState::drawnShape(const QPointF& finalLocation) const {
    // The ellipse tool, or an ellipse drag whose tool changed meanwhile, draws an ellipse.
    const bool ellipse = selectedTool_ == DesignTool::ellipse || isDrawingEllipse_;
    const bool drawing = ellipse ? isDrawingEllipse_ : isDrawingRectangle_;
    if (!rectangleStartPoint_ || !drawing)
        return std::nullopt;
    const QRectF r = drawnRect(*rectangleStartPoint_, finalLocation);
    // Both sides must be strictly longer than minimumShapeSide: 5 by 40 gives nothing, 5.1 by 40 a
    // shape.
    if (r.width() <= minimumShapeSide || r.height() <= minimumShapeSide)
        return std::nullopt;
    // Elements are placed by their center: a rect at (10, 20) of 100 by 50 gets the position (60,
    // 45).
    CanvasElement shape(ellipse ? CanvasElement::ElementType::ellipse : CanvasElement::ElementType::rectangle,
                        r.center(), r.size(),
                        ellipse ? QStringLiteral("Ellipse") : QStringLiteral("Rectangle"));
    shape.color = ellipse ? Color::rgba(0.3, 0.7, 0.3, 1.0) : Color::rgba(0.2, 0.5, 0.9, 1.0);
    return DrawnShape{shape, ellipse ? QStringLiteral("Create Ellipse") : QStringLiteral("Create Rectangle")};
}

void DrawingToolState::endShapeDrawing() {
    isDrawingRectangle_ = false;
    isDrawingEllipse_ = false;
    rectangleStartPoint_.reset();
    rectangleCurrentPoint_.reset();
    isBreakingAspectRatio_ = false;
    emit drawingChanged();
    // The signal above takes the preview away at once; this later one takes the hint.
    scheduler_->after(aspectInfoMs, this, [this] {
        aspectRatioInfoVisible_ = false;
        emit drawingChanged();
    });
}

} // namespace tavrello
