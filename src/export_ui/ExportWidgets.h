#pragma once

#include <QLabel>
#include <QString>

namespace tavrello {

// A small secondary-coloured caption line, as the export sheets show their notes.
QLabel* captionLabel(const QString& text, const QString& objectName, QWidget* parent);

} // namespace tavrello
