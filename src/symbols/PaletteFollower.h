#pragma once

#include <functional>

class QObject;

namespace tavrello {

// Runs `apply` now and again whenever the widget's palette changes. A change of appearance
// reaches every widget as a palette change, so what a widget copies out of its palette (an
// icon drawn in the text colour, a colour given to a style sheet) is made again in the new
// colours instead of staying in the old ones.
// Taken as a QObject so that the symbols stay free of QtWidgets; only widgets receive palette
// changes.
void followPalette(QObject* widget, std::function<void()> apply);

} // namespace tavrello
