#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

namespace tavrello {

// Small line drawings for the inspector and its steppers, drawn at any size so that no
// icon font or image file is needed.
enum class InspectorGlyph {
    minus,
    plus,
    arrowUpAndDown,
    xmark,
    lock,
    lockOpen,
    textAlignLeft,
    textAlignCenter,
    textAlignRight
};

// The glyph in a square of `size` logical pixels, stroked in `color`.
QIcon inspectorGlyph(InspectorGlyph glyph, int size, const QColor& color, bool bold = false);

// A box outlined by a faint 1-point grey line along a rounded rectangle of radius 4,
// optionally filled with the control background: the frame of the stepper buttons, the
// text editor and the alignment buttons.
class RoundedOutlineBox : public QWidget {
public:
    RoundedOutlineBox(bool filled, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool filled_;
};

} // namespace tavrello
