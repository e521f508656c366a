#pragma once

#include <QFrame>

namespace tavrello {

// A thin sunken line between the sections of a timeline panel.
QFrame* sunkenDivider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal);

} // namespace tavrello
