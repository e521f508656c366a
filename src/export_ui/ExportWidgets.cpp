/*
 * Builds word-wrapped caption labels that a given parent owns and that can be found by object
 * name.
 */
#include "ExportWidgets.h"

namespace tavrello {

QLabel* captionLabel(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    // Scales the label's current size: 10 points become 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace tavrello
