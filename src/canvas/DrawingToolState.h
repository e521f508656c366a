#pragma once

#include "canvas/EditorScheduler.h"
#include "canvas_views/DesignTool.h"
#include "document/CanvasElement.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

namespace tavrello {

// The tool in the user's hand: which tool is chosen, whether the space bar holds the hand
// tool, whether a text element is being edited, and the rectangle or ellipse drag in
// progress with its size hint. It decides what a finished drag draws; adding the shape to
// the design is the document's business. UI thread only; points are canvas points.
class DrawingToolState : public QObject {
    Q_OBJECT

public:
    static constexpr int aspectInfoMs = 2000;
    static constexpr double minimumShapeSide = 5.0;

    // Where the keyboard is while a text element is being edited. Selecting a text turns the
    // editing on for the inspector alone (none): the keyboard stays with the canvas, whose keys
    // (Delete, the space bar, the shortcuts) never reach the words. Only a choice to edit the
    // words hands the keyboard to them: a new text with its placeholder selected, so that
    // typing replaces it (replacePlaceholder), or an existing text with the caret after its
    // last letter (caretAtEnd).
    enum class TextEntry { none, replacePlaceholder, caretAtEnd };

    // The shape a finished drag draws and the undo action that adds it.
    struct DrawnShape {
        CanvasElement element;
        QString actionName;
    };

    explicit DrawingToolState(std::shared_ptr<EditorScheduler> scheduler, QObject* parent = nullptr);

    DesignTool selectedTool() const { return selectedTool_; }
    bool isSpaceBarPressed() const { return isSpaceBarPressed_; }
    bool isEditingText() const { return isEditingText_; }
    const QString& editingText() const { return editingText_; }
    TextEntry textEntry() const { return textEntry_; }
    // Whether the keyboard is in the words of the text being edited.
    bool isTypingText() const { return isEditingText_ && textEntry_ != TextEntry::none; }
    bool isDrawingRectangle() const { return isDrawingRectangle_; }
    bool isDrawingEllipse() const { return isDrawingEllipse_; }
    std::optional<QPointF> rectangleStartPoint() const { return rectangleStartPoint_; }
    std::optional<QPointF> rectangleCurrentPoint() const { return rectangleCurrentPoint_; }
    bool isBreakingAspectRatio() const { return isBreakingAspectRatio_; }
    bool aspectRatioInfoVisible() const { return aspectRatioInfoVisible_; }

    void setSelectedTool(DesignTool tool);
    void setSpaceBarPressed(bool pressed);
    // Whether a drag of the surface pans (select or hand tool, or the space bar held).
    bool canPan() const;

    // Text editing of the selected text element: starts from its text, which typing on the
    // canvas replaces (setTypedText) until the editing ends; typing only once entry hands the
    // keyboard to the words.
    void editText(const QString& text, TextEntry entry = TextEntry::none);
    void stopEditingText();
    // Ignored unless the keyboard is in the words (isTypingText).
    void setTypedText(const QString& text);
    // Whether anything was typed since the editing started: only then does ending it change
    // the element (an edit made meanwhile elsewhere, in the inspector, is kept otherwise).
    bool hasTypedText() const { return hasTypedText_; }

    // A change of a rectangle or ellipse drawing drag (start and current canvas points);
    // nothing with another tool.
    void updateShapeDrawing(const QPointF& start, const QPointF& current, bool shiftHeld);
    QRectF drawnRect(const QPointF& start, const QPointF& end) const;
    // What the running drag draws when it ends at the location: nothing without a drag, or
    // for a shape whose sides are not both longer than minimumShapeSide.
    std::optional<DrawnShape> drawnShape(const QPointF& finalLocation) const;
    // Ends the drag; the size hint stays up for aspectInfoMs.
    void endShapeDrawing();

signals:
    void toolChanged();    // tool, space bar, text editing
    void drawingChanged(); // drawing preview and hint

private:
    std::shared_ptr<EditorScheduler> scheduler_;

    // The chosen tool.
    DesignTool selectedTool_ = DesignTool::select;
    bool isSpaceBarPressed_ = false;

    // Text editing.
    bool isEditingText_ = false;
    QString editingText_;
    TextEntry textEntry_ = TextEntry::none;
    bool hasTypedText_ = false;

    // The shape drag.
    bool isDrawingRectangle_ = false;
    bool isDrawingEllipse_ = false;
    std::optional<QPointF> rectangleStartPoint_;
    std::optional<QPointF> rectangleCurrentPoint_;
    bool isBreakingAspectRatio_ = false;
    bool aspectRatioInfoVisible_ = false;
};

} // namespace tavrello
