#include "app/InfoOverlayView.h"

#include "symbols/PaletteFollower.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

// The panel paints its own rounded background (window colour) and header band (control colour).
class InfoOverlayPanel : public QWidget {
public:
    explicit InfoOverlayPanel(QWidget* parent) : QWidget(parent) {}
    int headerHeight = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.setClipPath(path);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(QRect(0, 0, width(), headerHeight), palette().color(QPalette::Button));
    }
};

namespace {

// A circle with a cross, drawn in the palette's placeholder (secondary) colour.
QIcon closeIcon(const QPalette& palette) {
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::PlaceholderText));
    painter.drawEllipse(QRectF(0.5, 0.5, 19, 19));
    QPen pen(palette.color(QPalette::Window), 2.0, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(6.5, 6.5), QPointF(13.5, 13.5));
    painter.drawLine(QPointF(13.5, 6.5), QPointF(6.5, 13.5));
    return QIcon(pixmap);
}

} // namespace

InfoOverlayView::InfoOverlayView(const QString& title, const QString& content, int width, int height,
                                 QWidget* parent)
    : QWidget(parent), panelWidth_(width), panelHeight_(height) {
    setObjectName(QStringLiteral("help-overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    hide();

    panel_ = new InfoOverlayPanel(this);
    panel_->setObjectName(QStringLiteral("help-overlay-panel"));
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 5);
    panel_->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(panel_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    titleLabel_ = new QLabel(header);
    titleLabel_->setObjectName(QStringLiteral("help-overlay-title"));
    QFont headline = titleLabel_->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() + 1);
    titleLabel_->setFont(headline);
    close_ = new QToolButton(header);
    close_->setObjectName(QStringLiteral("help-overlay-close"));
    close_->setAutoRaise(true);
    close_->setToolTip(tr("Close"));
    close_->setAccessibleName(tr("Close"));
    followPalette(close_, [this] { close_->setIcon(closeIcon(close_->palette())); });
    close_->setIconSize(QSize(20, 20));
    close_->setCursor(Qt::PointingHandCursor);
    row->addWidget(titleLabel_);
    row->addStretch(1);
    row->addWidget(close_);
    column->addWidget(header);

    auto* divider = new QFrame(panel_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    text_ = new QTextEdit(panel_);
    text_->setObjectName(QStringLiteral("help-overlay-text"));
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->viewport()->setAutoFillBackground(false);
    // The help texts are tables lined up with spaces: they need a font whose characters all
    // advance alike. The desktop's fixed font is asked for as one, so that font matching never
    // settles on a proportional family for it.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    text_->setFont(fixed);
    text_->document()->setDocumentMargin(16);
    column->addWidget(text_, 1);

    connect(close_, &QToolButton::clicked, this, [this] { emit visibilityWriteRequested(false); });

    panel_->setFixedSize(panelWidth_, panelHeight_);
    header->adjustSize();
    panel_->headerHeight = header->sizeHint().height();

    animation_.setDuration(200);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        layoutPanel();
        update();
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        if (!presented_)
            hide();
    });

    anchor_ = parent;
    if (parent)
        parent->installEventFilter(this);
    setDocument(title, content);
}

QWidget* InfoOverlayView::panel() const {
    return panel_;
}

void InfoOverlayView::setDocument(const QString& title, const QString& content) {
    title_ = title;
    content_ = content;
    titleLabel_->setText(title);
    // The text is named after its document; before any is shown, after what it holds.
    text_->setAccessibleName(title.isEmpty() ? tr("Help") : title);
    text_->setPlainText(content);
    // Five points between lines, as in the rest of the help texts' typography.
    QTextCursor cursor(text_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
    text_->moveCursor(QTextCursor::Start);
}

void InfoOverlayView::coverWholeWindow() {
    QWidget* window = anchor_ ? anchor_->window() : nullptr;
    if (!window || window == parentWidget())
        return;
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    setParent(window);
    window->installEventFilter(this);
}

void InfoOverlayView::present() {
    presented_ = true;
    coverWholeWindow();
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    animation_.stop();
    animation_.setStartValue(progress_);
    animation_.setEndValue(1.0);
    animation_.start();
}

void InfoOverlayView::dismiss() {
    if (!presented_)
        return;
    presented_ = false;
    animation_.stop();
    animation_.setStartValue(progress_);
    animation_.setEndValue(0.0);
    animation_.start();
}

void InfoOverlayView::layoutPanel() {
    // The panel grows from 90 % to its full size while it fades in.
    const double scale = 0.9 + 0.1 * progress_;
    const QSize size(qRound(panelWidth_ * scale), qRound(panelHeight_ * scale));
    panel_->setFixedSize(size);
    panel_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
    panel_->setVisible(progress_ > 0.0);
}

void InfoOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.4f * float(progress_)));
}

void InfoOverlayView::mousePressEvent(QMouseEvent* event) {
    // Reached only for presses outside the panel: the panel's own widgets take theirs.
    if (event->button() == Qt::LeftButton && !panel_->geometry().contains(event->position().toPoint()))
        emit visibilityWriteRequested(false);
    event->accept();
}

void InfoOverlayView::resizeEvent(QResizeEvent*) {
    layoutPanel();
}

bool InfoOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    // Escape closes the panel wherever the focus is under the parent it covers: key events and
    // shortcut overrides that no widget takes rise to the parent. Claiming the override keeps
    // the screen's own Escape shortcuts (the home screen's end of a search) from taking the key
    // while the panel covers them.
    const bool key = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (watched == parentWidget() && key && presented_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            emit visibilityWriteRequested(false);
        return event->type() == QEvent::KeyPress;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrello
