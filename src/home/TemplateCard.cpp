/*
 * Draws a template tile with QPainter and reports a tap on it by sending the card's id. Entering
 * and leaving go through setHovered, which starts an animation; each value it yields is stored in
 * scale_ and asks for a repaint, and paintEvent enlarges the whole drawing by that factor.
 * tileHeight and paintEvent add up the same fonts and gaps separately, so a change to one must be
 * made in the other or the text no longer fits the tile.
 */
#include "TemplateCard.h"

#include "HomeStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tavrello {

namespace {
constexpr int iconHeight = 140;
constexpr double hoverScale = 1.02;
// Room around the card for its shadow and for growing on hover.
constexpr int margin = 6;
} // namespace

TemplateCard::TemplateCard(const QString& name, const QString& type, const QString& id, QWidget* parent)
    : QWidget(parent), name_(name), type_(type), id_(resolvedId(name, type, id)) {
    setObjectName(id_);
    setAccessibleName(name_ + QLatin1Char(' ') + type_ + QStringLiteral(" template"));
    setAccessibleDescription(QStringLiteral("Click to create a new project using this template"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(tileHeight(font()));
    scaleAnimation_ = new QVariantAnimation(this);
    scaleAnimation_->setDuration(200);
    scaleAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(scaleAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
}

QString TemplateCard::resolvedId(const QString& name, const QString& type, const QString& id) {
    if (!id.isEmpty())
        return id;
    // Name "Blog" with type "Video" gives "blog-video-template". Spaces are kept, and two cards
    // with the same name and type get the same id.
    return name.toLower() + QLatin1Char('-') + type.toLower() + QStringLiteral("-template");
}

int TemplateCard::tileHeight(const QFont& font) {
    // The fixed parts come to 140 + 12 + 4 + 12 + 12 = 180, and the two font heights are added to
    // that. A larger widget font therefore makes a taller tile.
    return iconHeight + 12 + QFontMetrics(HomeStyle::headline(font)).height() + 4 +
           QFontMetrics(HomeStyle::caption(font)).height() + 12 + 2 * margin;
}

void TemplateCard::setHovered(bool hovered) {
    // Repeated calls with the same state must not restart a running animation.
    if (hovered == isHovered_)
        return;
    isHovered_ = hovered;
    scaleAnimation_->stop();
    // Starts from the scale reached so far, so a pointer that leaves at 1.01 makes the card shrink
    // from 1.01 instead of jumping to full size first.
    scaleAnimation_->setStartValue(scale_);
    scaleAnimation_->setEndValue(hovered ? hoverScale : 1.0);
    scaleAnimation_->start();
}

void TemplateCard::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void TemplateCard::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void TemplateCard::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (HomeStyle::isTap(event, this))
        emit clicked(id_);
}

void TemplateCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    // Moving the centre to the origin, scaling and moving back keeps the card's centre in place. A
    // tile 280 wide has a card of 268, which at 1.02 grows by about 2.7 on each side and stays
    // inside the margin of 6.
    painter.translate(card.center());
    painter.scale(scale_, scale_);
    painter.translate(-card.center());

    const QColor blue = HomeStyle::namedColor(QStringLiteral("blue"));
    QPainterPath outline;
    outline.addRoundedRect(card, 8, 8);
    QColor shadow = palette().color(QPalette::WindowText);
    shadow.setAlphaF(0.1);
    painter.fillPath(outline.translated(0, 2), shadow);
    // Set only after the shadow is painted, because the shadow reaches 2 below the outline and
    // would be cut off. The fills that follow are square and get their rounded corners from this
    // clip.
    painter.setClipPath(outline);

    const QRectF icon(card.left(), card.top(), card.width(), iconHeight);
    painter.fillRect(card, HomeStyle::controlBackground(palette()));
    QColor tint = blue;
    tint.setAlphaF(0.1);
    painter.fillRect(icon, tint);

    const QFont caption = HomeStyle::caption(font());
    QFont symbol = HomeStyle::largeTitle(font());
    const int symbolHeight = QFontMetrics(symbol).height();
    const int captionHeight = QFontMetrics(caption).height();
    // Centres symbol, gap and caption as one block: with heights 40 and 16 the block is 64 high
    // and starts 32 above the icon area's centre.
    const double top = icon.center().y() - (symbolHeight + 8 + captionHeight) / 2.0;
    painter.setPen(blue);
    painter.setFont(symbol);
    painter.drawText(QRectF(icon.left(), top, icon.width(), symbolHeight), Qt::AlignCenter,
                     QStringLiteral("🗋"));
    painter.setFont(caption);
    painter.drawText(QRectF(icon.left(), top + symbolHeight + 8, icon.width(), captionHeight),
                     Qt::AlignCenter, QStringLiteral("Start with ") + type_);

    const QFont headline = HomeStyle::headline(font());
    const int headlineHeight = QFontMetrics(headline).height();
    const QRectF text = QRectF(card.left() + 12, icon.bottom() + 12, card.width() - 24, headlineHeight);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(headline);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name_);
    painter.setPen(HomeStyle::secondaryText(palette()));
    painter.setFont(caption);
    painter.drawText(QRectF(text.left(), text.bottom() + 4, text.width(), captionHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, type_);
}

} // namespace tavrello
