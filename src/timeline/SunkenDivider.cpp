/*
 * Makes a sunken horizontal or vertical QFrame line that belongs to the parent it is given.
 */
#include "SunkenDivider.h"

namespace tavrello {

QFrame* sunkenDivider(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace tavrello
