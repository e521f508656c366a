#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace tavrello {

// Draws a row of the keyframe editor's property list: the property's symbol, its name and,
// when its track was found, a badge with the number of keyframes; the picked row is outlined.
class PropertyRowDelegate : public QStyledItemDelegate {
public:
    // What each row's item holds besides its name (the display text).
    enum Role {
        idRole = Qt::UserRole,         // the track id
        symbolRole = Qt::UserRole + 2, // the system symbol name
        countRole = Qt::UserRole + 3,  // the keyframe count; empty when the track was not found
    };

    // Where the parts of a row lie within the row's rectangle.
    struct Layout {
        QRect symbol;
        QRect name;
        QRect badge; // empty without a count
    };
    static Layout layout(const QRect& row, const QFont& font, const QVariant& count);
    static QFont nameFont(const QFont& base);
    static QFont badgeFont(const QFont& base);

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tavrello
