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

// Building blocks shared by the preference tabs: a semibold title, titled groups whose rows sit
// 15 points apart, rows padded 5 points above and below, and plain dividers.
namespace preferencesForm {

// The tab's column: title, then groups, then a stretch added by finish().
QVBoxLayout* makeColumn(QWidget* tab, const QString& title);
// A titled group box added to the column; returns the layout its rows go into.
QVBoxLayout* addGroup(QVBoxLayout* column, const QString& title, const QString& objectName);
// A row container padded vertically (5 points, or as given) and added to the group.
QWidget* addRow(QVBoxLayout* group, int verticalPadding = 5);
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
