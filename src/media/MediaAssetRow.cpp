/*
 * Draws one asset as a list line and turns mouse events into a click signal, a drag carrying the
 * asset, or a menu request. A left press stores its position; a move beyond the platform's drag
 * distance clears it and starts a drag, while a release that still finds it reports a click, so
 * one press cannot yield both. A click leaves the row's own selection flag alone; the owner
 * answers it with setSelected(). sizeHint() and paintEvent() measure the text separately with the
 * same caption scale and gap, so those numbers have to change together.
 */
#include "media/MediaAssetRow.h"

#include "document/JsonTypes.h"
#include "media/DragPayload.h"
#include "media/MediaImporter.h"
#include "media/MediaList.h"
#include "media/MediaTypeIcon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMouseEvent>
#include <QPainter>

namespace tavrello {

namespace {
constexpr int iconSide = 20;
constexpr int iconFrame = 24;
constexpr int spacing = 12;
constexpr int verticalInset = 4;
} // namespace

MediaAssetRow::MediaAssetRow(MediaAsset asset, bool isSelected, QWidget* parent)
    : QWidget(parent), asset_(std::move(asset)), isSelected_(isSelected) {
    setObjectName(QStringLiteral("media-asset-") + json::uuidString(asset_.id));
    setToolTip(tr("Drag onto the canvas to add this asset"));
    setCursor(Qt::OpenHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    updateAccessibility();
}

void MediaAssetRow::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    // The accessible name ends in "selected" for a selected row, so it is rebuilt with the flag.
    updateAccessibility();
    update();
}

QString MediaAssetRow::formattedDuration(double seconds) {
    return mediaDurationText(seconds);
}

QString MediaAssetRow::accessibilityText() const {
    QString text = asset_.name + QStringLiteral(", ") + MediaAsset::rawValue(asset_.type);
    if (const std::optional<double> duration = shownMediaDuration(asset_))
        text += QStringLiteral(", duration ") + formattedDuration(*duration);
    if (isSelected_)
        text += QStringLiteral(", selected");
    return text;
}

void MediaAssetRow::updateAccessibility() {
    setAccessibleName(accessibilityText());
    setAccessibleDescription(QStringLiteral("Click to select and preview this ") +
                             MediaAsset::rawValue(asset_.type) +
                             QStringLiteral(" file. Drag to add to canvas or timeline"));
}

// The taller of text and icon frame decides the height. With a 16 pixel name and no duration the
// frame wins: 24 + 8 + 4 = 36. A 14 pixel caption makes the text 16 + 2 + 14 = 32, and the row 44.
QSize MediaAssetRow::sizeHint() const {
    const QFontMetrics metrics(font());
    int textHeight = metrics.height();
    if (shownMediaDuration(asset_)) {
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        textHeight += 2 + QFontMetrics(caption).height();
    }
    return QSize(200, std::max(textHeight, iconFrame) + 2 * verticalInset + 4);
}

void MediaAssetRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isSelected_) {
        QColor ground = QColor(0, 122, 255);
        ground.setAlphaF(0.1f);
        p.fillRect(rect(), ground);
    }
    const QRect inner = rect().adjusted(6, verticalInset, -6, -verticalInset);
    const QPixmap icon = mediaTypeIcon(asset_.type, iconSide).pixmap(iconSide, iconSide);
    p.drawPixmap(inner.left() + (iconFrame - iconSide) / 2, inner.center().y() - iconSide / 2, icon);
    const int textLeft = inner.left() + iconFrame + spacing;
    // A row narrower than its icon gets a text width of 0, not a negative one.
    const int textWidth = std::max(0, inner.right() - textLeft);
    QFont nameFont = font();
    nameFont.setWeight(isSelected_ ? QFont::DemiBold : QFont::Normal);
    const QFontMetrics nameMetrics(nameFont);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const QFontMetrics captionMetrics(caption);
    const std::optional<double> duration = shownMediaDuration(asset_);
    // Name and caption are centred as one block, so a name without a duration sits in the middle
    // of the row.
    const int blockHeight = nameMetrics.height() + (duration ? 2 + captionMetrics.height() : 0);
    int y = inner.center().y() - blockHeight / 2;
    p.setFont(nameFont);
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(textLeft, y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(asset_.name, Qt::ElideRight, textWidth));
    if (duration) {
        y += nameMetrics.height() + 2;
        p.setFont(caption);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(QRect(textLeft, y, textWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   formattedDuration(*duration));
    }
}

void MediaAssetRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressPosition_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void MediaAssetRow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPosition_ || !(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - *pressPosition_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec(), which does not return until the drop, so that a release after the
    // drag finds no press and reports no click.
    pressPosition_.reset();
    // The payload is made now and stays fixed for this drag.
    auto* drag = new QDrag(this);
    drag->setMimeData(makeDragMimeData(asset_));
    drag->setPixmap(grab());
    drag->setHotSpot(event->position().toPoint());
    drag->exec(Qt::CopyAction);
}

void MediaAssetRow::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the reset below. The signal goes out last, with the press already forgotten,
    // because its receiver may take this row off the list.
    const bool click = pressPosition_ && event->button() == Qt::LeftButton;
    pressPosition_.reset();
    if (click)
        emit clicked(asset_);
}

void MediaAssetRow::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuRequested(asset_, event->globalPos());
}

} // namespace tavrello
