#pragma once

#include <QString>

class QBoxLayout;
class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace tavrello {

// Building blocks shared by the preference tabs: a semibold title, titled groups, rows padded
// above and below, and plain dividers. The measures are kept tight enough that every tab shows
// whole in the window's 600 by 450 frame: a taller window would lie over the design it is
// opened beside in the editor.
namespace preferencesForm {

// Between the title and the groups of a tab's column (and between groups side by side).
inline constexpr int groupSpacing = 14;
// Between the rows of a group.
inline constexpr int rowSpacing = 8;
// Above and below a row's controls.
inline constexpr int rowPadding = 3;

// The tab's column: title, then groups, then a stretch added by finish().
QVBoxLayout* makeColumn(QWidget* tab, const QString& title);
// A titled group box added to the column (or to a row of groups); returns the layout its rows go into.
QVBoxLayout* addGroup(QBoxLayout* column, const QString& title, const QString& objectName);
// A row container padded vertically (rowPadding, or as given) and added to the group.
QWidget* addRow(QVBoxLayout* group, int verticalPadding = rowPadding);
QHBoxLayout* rowLayout(QWidget* row);
void addDivider(QVBoxLayout* group);
// A row holding one toggle.
QCheckBox* addToggle(QVBoxLayout* group, const QString& text, const QString& objectName);
void finish(QVBoxLayout* column);

} // namespace preferencesForm

// "57%": a 0..1 fraction as a whole percentage, rounded to the nearest (0.57 shows 57%, not 56%).
QString percentageText(double fraction);
// A value cut to a whole number toward zero, as "%lld" prints it ("500", "16").
QString wholeNumberText(double value);

} // namespace tavrello
