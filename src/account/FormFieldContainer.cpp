/*
 * Provides the colour, font and panel helpers of the account screens and a form input made of a
 * caption, a framed content widget and one message line. The container keeps the state: its
 * helper, error and focus setters end in refresh, which rewrites the message line and repaints the
 * frame. The frame stores no colour and asks the container for one at each paint. Pointer hover
 * comes in through an event filter on the frame and needs just a repaint, since the message does
 * not depend on it.
 */
#include "account/FormFieldContainer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavrello {

namespace account {

QColor errorColor(const QPalette& palette) {
    // Lightness runs from 0 to 1. A window of RGB 32, 32, 32 has about 0.13 and gets the lighter
    // red; a white one has 1.0 and gets the darker red. Exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? QColor(0xFF, 0x6B, 0x6B)
                                                              : QColor(0xC6, 0x28, 0x28);
}

QColor accentColor(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor secondaryTextColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QFont scaledFont(QFont font, qreal factor, std::optional<QFont::Weight> weight) {
    // The font is a by-value copy, so the caller's own stays as it was. A 10 point font with
    // factor 0.9 becomes 9 point.
    font.setPointSizeF(font.pointSizeF() * factor);
    if (weight)
        font.setWeight(*weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color) {
    // Changing one role in a copy of the widget's palette leaves its other colours alone.
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}

RoundedPanel::RoundedPanel(std::function<QColor(const QPalette&)> fill, qreal radius, QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The fill function runs at each paint with the current palette, so no colour is kept that
    // could go stale.
    p.fillPath(path, fill_(palette()));
}

} // namespace account

namespace {

// The rounded frame around the input, with its border in the colour its container chooses.
class InputFrame : public QFrame {
public:
    InputFrame(const FormFieldContainer* container, QWidget* parent) : QFrame(parent), container_(container) {
        setObjectName(QStringLiteral("form-field-frame"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen is centred on its path, so the outline is inset by half its width of 1. In a frame
        // 100 wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100, with nothing cut
        // off at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(path, palette().color(QPalette::Base));
        p.setPen(QPen(container_->borderColor(), 1));
        p.drawPath(path);
    }

private:
    const FormFieldContainer* container_;
};

} // namespace

FormFieldContainer::FormFieldContainer(std::optional<QString> label, std::optional<QString> helper,
                                       QWidget* content, QWidget* parent)
    : QWidget(parent), helper_(std::move(helper)), content_(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (label) {
        auto* caption = label_ = new QLabel(*label, this);
        caption->setObjectName(QStringLiteral("form-field-label"));
        caption->setFont(account::scaledFont(caption->font(), 0.9));
        account::setTextColor(caption, account::secondaryTextColor(palette()));
        column->addWidget(caption);
    }
    frame_ = new InputFrame(this, this);
    auto* row = new QHBoxLayout(frame_);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    // Adding the content to the frame's layout makes the frame its parent, and so its owner. A
    // null content leaves an empty frame.
    if (content_)
        row->addWidget(content_);
    frame_->installEventFilter(this);
    column->addWidget(frame_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("form-field-message"));
    message_->setWordWrap(true);
    message_->setFont(account::scaledFont(message_->font(), 0.8));
    column->addWidget(message_);
    // Has to come after the frame and the message label are created, because refresh dereferences
    // both.
    refresh();
}

void FormFieldContainer::setLabel(const QString& label) {
    // The caption exists only if the constructor was given one; without it the new text is
    // dropped.
    if (label_)
        label_->setText(label);
}

void FormFieldContainer::setHelper(const std::optional<QString>& helper) {
    helper_ = helper;
    refresh();
}

void FormFieldContainer::setError(const std::optional<QString>& error) {
    if (error_ == error)
        return;
    error_ = error;
    refresh();
}

void FormFieldContainer::setFocused(bool focused) {
    if (focused_ == focused)
        return;
    focused_ = focused;
    refresh();
}

bool FormFieldContainer::showsError() const {
    return error_ && !error_->isEmpty();
}

QColor FormFieldContainer::borderColor() const {
    // The order of the tests is the priority: an error hides the focus colour, and focus hides the
    // hover shade, which only changes the gray's opacity from 0.3 to 0.6.
    if (showsError())
        return account::errorColor(palette());
    if (focused_)
        return account::accentColor(palette());
    QColor gray = palette().color(QPalette::WindowText);
    gray.setAlphaF(hovered_ ? 0.6 : 0.3);
    return gray;
}

QString FormFieldContainer::messageText() const {
    if (showsError())
        return *error_;
    if (helper_ && !helper_->isEmpty())
        return *helper_;
    return {};
}

bool FormFieldContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        hovered_ = event->type() == QEvent::Enter;
        frame_->update();
    }
    // The base implementation returns false, so the frame still receives the events seen here.
    return QWidget::eventFilter(watched, event);
}

void FormFieldContainer::refresh() {
    const QString text = messageText();
    message_->setText(text);
    // A hidden label takes no room in the layout, so a field without a message is shorter.
    message_->setVisible(!text.isEmpty());
    QPalette pal = message_->palette();
    pal.setColor(QPalette::WindowText,
                 showsError() ? account::errorColor(palette()) : account::secondaryTextColor(palette()));
    message_->setPalette(pal);
    frame_->update();
}

} // namespace tavrello
