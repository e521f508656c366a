/*
 * Provides the layout helpers from which the preference tabs are assembled, and the number
 * formatting for their value labels. A tab calls makeColumn() first, adds groups and rows to what
 * it returns, and calls finish() last.
 */
#include "app/PreferencesForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

namespace preferencesForm {

QVBoxLayout* makeColumn(QWidget* tab, const QString& title) {
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(groupSpacing);
    auto* heading = new QLabel(title, tab);
    heading->setObjectName(QStringLiteral("preferences-tab-title"));
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    column->addWidget(heading);
    return column;
}

// The box is created without a parent; adding it to the column hands it to the widget that owns
// that layout.
QVBoxLayout* addGroup(QBoxLayout* column, const QString& title, const QString& objectName) {
    auto* box = new QGroupBox(title);
    box->setObjectName(objectName);
    auto* rows = new QVBoxLayout(box);
    rows->setSpacing(rowSpacing);
    rows->setContentsMargins(10, 10, 10, 10);
    column->addWidget(box);
    return rows;
}

QWidget* addRow(QVBoxLayout* group, int verticalPadding) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    group->addWidget(row);
    return row;
}

// The cast is unchecked, so pass only rows made by addRow(), which installs a QHBoxLayout.
QHBoxLayout* rowLayout(QWidget* row) {
    return static_cast<QHBoxLayout*>(row->layout());
}

void addDivider(QVBoxLayout* group) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    group->addWidget(line);
}

QCheckBox* addToggle(QVBoxLayout* group, const QString& text, const QString& objectName) {
    QWidget* row = addRow(group);
    auto* toggle = new QCheckBox(text, row);
    toggle->setObjectName(objectName);
    rowLayout(row)->addWidget(toggle);
    return toggle;
}

// The stretch takes up spare height below the groups, so anything added afterwards would land at
// the bottom of the tab.
void finish(QVBoxLayout* column) {
    column->addStretch(1);
}

} // namespace preferencesForm

namespace {

// Infinity and NaN have no integer form and give a dash.
QString integerText(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("–");
    // Beyond the range of long long, about 9.22e18, the cast below would be undefined, so large
    // values use exponent form: 1e19 gives "1e+19".
    if (std::fabs(value) >= 9.0e18)
        return QString::number(value, 'g', 6);
    return QString::number(static_cast<long long>(value));
}

} // namespace

// In binary floating point 0.57 * 100 is 56.99999999999999, which a plain cast would cut to 56.
QString percentageText(double fraction) {
    return integerText(std::round(fraction * 100.0)) + QLatin1Char('%');
}

// 1.9 gives "1" and -1.9 gives "-1".
QString wholeNumberText(double value) {
    return integerText(std::trunc(value));
}

} // namespace tavrello
