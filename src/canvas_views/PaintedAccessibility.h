#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace tavrello {

// One layer a widget paints itself (no child widget of its own) that assistive technologies
// still see as an object: identifier (the object's name), label, hint and where it lies in
// the widget's coordinates. A hidden layer is exposed as invisible, so screen readers pass
// over it while tools that look for it by identifier still find it.
struct PaintedAccessibleItem {
    QString identifier;
    QString label;
    QString hint;
    QRect rect;
    QAccessible::Role role = QAccessible::Graphic;
    bool hidden = false;
};

// Mixed into a widget whose painted layers are accessible objects. The list keeps its length
// and order for the widget's life; texts and rectangles may change at any time.
class PaintedAccessibleItems {
public:
    virtual ~PaintedAccessibleItems() = default;
    virtual QList<PaintedAccessibleItem> paintedAccessibleItems() const = 0;
    // Makes Qt's accessibility build the widget's interface with the painted layers as its
    // first children; installs once per process.
    static void install();
    // Marks a child widget of such a widget as one that only holds others (the canvas's groups
    // of element views): assistive technologies see the widgets it holds as the painted
    // widget's own children, and never the holder.
    static void passThrough(QWidget* holder);

protected:
    // Installs before the widget's own constructor runs: Qt builds and keeps a widget's
    // interface at the first accessibility event, such as setting its accessible name, and
    // one built before the factory is installed never shows the painted layers.
    PaintedAccessibleItems() { install(); }
};

} // namespace tavrello
