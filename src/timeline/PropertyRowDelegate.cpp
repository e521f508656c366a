/*
 * Paints and measures a row of the property list. layout divides the row from both ends, the
 * symbol at the left and the badge at the right when there is a count, and gives the name what
 * remains between them. paint draws into those rectangles, while sizeHint adds up the same
 * paddings and fonts by itself, so a change to a constant or to a part's place has to be made to
 * fit both.
 */
#include "PropertyRowDelegate.h"

#include "symbols/ToolbarSymbols.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tavrello {

namespace {
constexpr int symbolWidth = 16;
constexpr int spacing = 8;
constexpr int rowPadX = 4;
constexpr int rowPadY = 6;
constexpr int badgePadX = 4;
constexpr int badgePadY = 1;
} // namespace

QFont PropertyRowDelegate::nameFont(const QFont& base) {
    QFont font = base;
    // A base of 13 points gives 11, and one of 8 gives the floor of 7. A font sized in pixels
    // reports -1 points and so gets the floor too.
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 2.0));
    return font;
}

QFont PropertyRowDelegate::badgeFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(6.5, base.pointSizeF() - 3.0));
    return font;
}

PropertyRowDelegate::Layout PropertyRowDelegate::layout(const QRect& row, const QFont& font,
                                                        const QVariant& count) {
    const QRect content = row.adjusted(rowPadX, rowPadY, -rowPadX, -rowPadY);
    Layout out;
    // center() rounds down for an even height, and the 1 makes up for it: in content 20 high from
    // 0, the centre is 9 and the symbol covers 2 to 17, with two pixels free on either side.
    out.symbol = QRect(content.left(), content.center().y() - symbolWidth / 2 + 1, symbolWidth, symbolWidth);
    int nameRight = content.right();
    if (count.isValid()) {
        const QFontMetrics metrics(badgeFont(font));
        const QSize text(metrics.horizontalAdvance(QString::number(count.toLongLong())), metrics.height());
        const QSize size(text.width() + 2 * badgePadX, text.height() + 2 * badgePadY);
        // right() is the last pixel inside, hence the 1: with it at 99, a badge 20 wide starts at
        // 80 and ends on 99.
        out.badge = QRect(
            QPoint(content.right() + 1 - size.width(), content.center().y() - size.height() / 2 + 1), size);
        nameRight = out.badge.left() - spacing;
    }
    const int nameLeft = out.symbol.right() + 1 + spacing;
    // In a row too narrow for symbol and badge the name's width becomes 0, not negative.
    out.name = QRect(nameLeft, content.top(), std::max(0, nameRight - nameLeft + 1), content.height());
    return out;
}

void PropertyRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QPalette& palette = option.palette;
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const QVariant count = index.data(countRole);
    const Layout parts = layout(option.rect, option.font, count);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // An unknown symbol name draws nothing, but its place stays reserved, so the names still line
    // up.
    if (const std::optional<ToolbarSymbol> symbol = toolbarSymbolNamed(index.data(symbolRole).toString()))
        painter->drawPixmap(parts.symbol, toolbarSymbolPixmap(*symbol, secondary, symbolWidth));

    painter->setFont(nameFont(option.font));
    painter->setPen(palette.color(QPalette::Text));
    const QString name = index.data(Qt::DisplayRole).toString();
    // The text is measured with the painter's font, so the name font must be set before this.
    painter->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(painter->font()).elidedText(name, Qt::ElideRight, parts.name.width()));

    if (count.isValid()) {
        QPainterPath badge;
        badge.addRoundedRect(QRectF(parts.badge), 4, 4);
        painter->fillPath(badge, palette.color(QPalette::Base));
        painter->setFont(badgeFont(option.font));
        painter->setPen(secondary);
        painter->drawText(parts.badge, Qt::AlignCenter, QString::number(count.toLongLong()));
    }

    // The picked row is outlined in grey at half opacity, two points wide, along its edge.
    if (option.state & QStyle::State_Selected) {
        QColor outline(Qt::gray);
        outline.setAlphaF(0.5f);
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(outline, 2));
        painter->setBrush(Qt::NoBrush);
        // The pen reaches one point to each side of its path; moving the path in by one keeps the
        // outline inside the row.
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

QSize PropertyRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics name(nameFont(option.font));
    const QFontMetrics badge(badgeFont(option.font));
    // The tallest part decides: with a name 14 high and a badge of 12 + 2, the symbol's 16 wins
    // and the row is 28 high.
    const int content = std::max({symbolWidth, name.height(), badge.height() + 2 * badgePadY});
    const QString text = index.data(Qt::DisplayRole).toString();
    return QSize(2 * rowPadX + symbolWidth + spacing + name.horizontalAdvance(text) + spacing + 24,
                 content + 2 * rowPadY);
}

} // namespace tavrello
