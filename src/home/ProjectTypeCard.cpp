/*
 * Paints one selectable card by hand and reports a tap through clicked(). A tap does not change
 * the selection here: setSelected() does, and it keeps the object name, the accessible description
 * and the picture in step with the flag. sizeHint() and paintEvent() rely on the same padding,
 * spacing and caption font, so a change to one needs the other.
 */
#include "ProjectTypeCard.h"

#include "HomeStyle.h"
#include "NewProjectNames.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavrello {

namespace {
constexpr int padding = 8;
constexpr int spacing = 6;
const QSize previewSize(120, 80);
} // namespace

ProjectTypeCard::ProjectTypeCard(const QString& name, bool isSelected, QWidget* parent)
    : QWidget(parent), name_(name) {
    setAccessibleName(name_ + QStringLiteral(" project type"));
    setCursor(Qt::PointingHandCursor);
    // Starts from the opposite value so that setSelected() gets past its early return and sets the
    // object name and description for the first time.
    isSelected_ = !isSelected;
    setSelected(isSelected);
}

QString ProjectTypeCard::identity() const {
    return QStringLiteral("project-type-") + NewProjectNames::typeSlug(name_);
}

void ProjectTypeCard::setSelected(bool selected) {
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    setObjectName((selected ? QStringLiteral("selected-") : QString()) + identity());
    setAccessibleDescription(selected ? QStringLiteral("selected") : QStringLiteral("not selected"));
    update();
}

QSize ProjectTypeCard::sizeHint() const {
    const int caption = QFontMetrics(HomeStyle::caption(font())).height();
    return {previewSize.width() + 2 * padding, previewSize.height() + spacing + caption + 2 * padding};
}

void ProjectTypeCard::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (HomeStyle::isTap(event, this))
        emit clicked();
}

void ProjectTypeCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = HomeStyle::namedColor(QStringLiteral("blue"));
    QColor faintGray = HomeStyle::namedColor(QStringLiteral("gray"));
    faintGray.setAlphaF(0.3);
    QColor faintBlue = blue;
    faintBlue.setAlphaF(0.1);

    // The outline's pen is 2 wide and centred on its path, so an inset of 1 keeps the outer half
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath outline;
    outline.addRoundedRect(card, 8, 8);
    painter.fillPath(outline, isSelected_ ? faintBlue : QColor(Qt::white));

    const QFont caption = HomeStyle::caption(font());
    const QRectF preview(card.center().x() - previewSize.width() / 2.0, card.top() + padding,
                         previewSize.width(), previewSize.height());
    painter.fillRect(preview, Qt::white);
    painter.setFont(caption);
    painter.setPen(HomeStyle::secondaryText(palette()));
    painter.drawText(preview, Qt::AlignCenter, name_);
    const double line = isSelected_ ? 2.0 : 1.0;
    painter.setPen(QPen(isSelected_ ? blue : faintGray, line));
    painter.setBrush(Qt::NoBrush);
    // Moved in by half the pen width, so the border, 1 or 2 wide, stays within the preview box.
    painter.drawRect(preview.adjusted(line / 2, line / 2, -line / 2, -line / 2));

    painter.setPen(isSelected_ ? blue : palette().color(QPalette::WindowText));
    // With the card's top at 1, the preview spans 9 to 89 and the caption starts at 95.
    painter.drawText(
        QRectF(card.left(), preview.bottom() + spacing, card.width(), QFontMetrics(caption).height()),
        Qt::AlignCenter, name_);

    painter.setPen(QPen(isSelected_ ? blue : faintGray, 2));
    painter.drawPath(outline);
}

} // namespace tavrello
