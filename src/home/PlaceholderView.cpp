#include "PlaceholderView.h"

#include "HomeStyle.h"

#include <QHash>
#include <QPainter>

namespace tavrello {

PlaceholderView::PlaceholderView(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setAccessibleName(QStringLiteral("Project thumbnail"));
}

void PlaceholderView::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    update();
}

void PlaceholderView::setShape(const RoundedCorner& shape) {
    shape_ = shape;
    update();
}

QString PlaceholderView::caption(const QString& name) {
    QString text = name;
    text.remove(QStringLiteral("_thumbnail"));
    // Words are delimited by white space: the first letter of each goes upper case, the rest
    // lower case.
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        text[i] = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return text;
}

QString PlaceholderView::colorName(const QString& name) {
    static const QHash<QString, QString> table{
        {QStringLiteral("design_thumbnail"), QStringLiteral("blue")},
        {QStringLiteral("prototype_thumbnail"), QStringLiteral("green")},
        {QStringLiteral("style_thumbnail"), QStringLiteral("red")},
        {QStringLiteral("component_thumbnail"), QStringLiteral("orange")},
        {QStringLiteral("recording_thumbnail"), QStringLiteral("purple")},
        {QStringLiteral("placeholder"), QStringLiteral("gray")},
        {QStringLiteral("video_thumbnail"), QStringLiteral("indigo")},
        {QStringLiteral("animation_thumbnail"), QStringLiteral("pink")},
        {QStringLiteral("presentation_thumbnail"), QStringLiteral("mint")},
    };
    return table.value(name, QStringLiteral("gray"));
}

QColor PlaceholderView::color(const QString& name) {
    return HomeStyle::namedColor(colorName(name));
}

void PlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(shape_.path(QRectF(rect())));
    // A 4:3 area scaled to fill the widget; what overflows is cropped by the widget's bounds.
    const QSizeF area = QSizeF(4, 3).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF fill(QPointF((width() - area.width()) / 2, (height() - area.height()) / 2), area);
    painter.fillRect(fill, color(name_));
    painter.setPen(Qt::white);
    painter.setFont(HomeStyle::headline(font()));
    painter.drawText(rect(), Qt::AlignCenter, caption(name_));
}

} // namespace tavrello
