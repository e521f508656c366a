#pragma once

#include "symbols/RoundedCorner.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace tavrello {

// A project's thumbnail drawn from its thumbnail key: a coloured 4:3 area filling the
// widget (cropped) with the key's caption in white. New projects carry a symbol name instead
// of a key ("rectangle.on.rectangle" for a design): that is drawn as its symbol in white, and
// never written out as a caption.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString& name, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    void setName(const QString& name);
    // Rounds chosen corners of the drawing (none by default).
    void setShape(const RoundedCorner& shape);

    // The key without "_thumbnail", each word capitalised ("design_thumbnail" gives "Design");
    // nothing for a symbol name.
    static QString caption(const QString& name);
    // Whether the name is a symbol name ("rectangle.on.rectangle", "square.grid.3x3", "doc": lower
    // case words and digits joined by dots) rather than a thumbnail key of the colour table.
    static bool isSymbolName(const QString& name);
    // Whether the tile has a drawing for the symbol name (one for each project type's symbol).
    static bool drawsSymbol(const QString& name);
    // The colour of the key; keys outside the table are gray.
    static QColor color(const QString& name);
    // The colour's name in the table ("blue" for "design_thumbnail"), "gray" otherwise.
    static QString colorName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    RoundedCorner shape_;
};

} // namespace tavrello
