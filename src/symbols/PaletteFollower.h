#pragma once

#include <functional>

class QWidget;

namespace tavrello {

// Runs `apply` now and again whenever the widget's palette changes. A change of appearance
// reaches every widget as a palette change, so what a widget copies out of its palette (an
// icon drawn in the text colour, a colour given to a style sheet) is made again in the new
// colours instead of staying in the old ones.
void followPalette(QWidget* widget, std::function<void()> apply);

} // namespace tavrello
