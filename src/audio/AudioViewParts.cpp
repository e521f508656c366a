/*
 * Holds the building blocks of the audio views: styled widgets, popup placement, a waveform lane
 * with its drawing overlay, and text for times and volumes. WaveformLane stacks the overlay over
 * the waveform and turns raw mouse events into press, drag and tap callbacks. MarkerOverlay draws
 * from the marker manager and its clock, asking its mapping anew for each paint or playhead move,
 * so a changed time scale needs no copying here. The remaining functions keep no state between
 * calls.
 */
#include "AudioViewParts.h"

#include "AudioWaveformView.h"
#include "symbols/AudioSymbols.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrello {

// The base must be sized in points, since pointSizeF() gives -1 for a font sized in pixels. A 10
// pt base at 0.85 becomes 8.5 pt.
QFont scaledFont(const QFont& base, double factor, bool bold) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

QWidget* headerBar(QWidget* parent, const QString& objectName, const QMargins& margins, QHBoxLayout** row) {
    auto* header = new QWidget(parent);
    header->setObjectName(objectName);
    // A child widget does not paint its background role unless it is told to fill itself.
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    *row = new QHBoxLayout(header);
    (*row)->setContentsMargins(margins);
    return header;
}

QWidget* emptyState(QWidget* parent, const QString& objectName, const QString& title, const QString& hint,
                    int iconSide, int minimumHeight) {
    auto* empty = new QWidget(parent);
    empty->setObjectName(objectName);
    empty->setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(12);
    auto* icon = new QLabel(empty);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(
        audioSymbolIcon(AudioSymbol::waveform, systemGray(), iconSide).pixmap(iconSide, iconSide));
    column->addWidget(icon);
    auto* heading = new QLabel(title, empty);
    heading->setFont(scaledFont(empty->font(), 1.0, true));
    heading->setAlignment(Qt::AlignCenter);
    heading->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(heading);
    auto* caption = new QLabel(hint, empty);
    caption->setFont(scaledFont(empty->font(), 0.85));
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    caption->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(caption);
    return empty;
}

QFrame* popupPanel(QWidget* owner, const QString& objectName) {
    auto* panel = new QFrame(owner, Qt::Popup);
    panel->setObjectName(objectName);
    // The panel destroys itself on closing, so a caller that keeps a pointer to it needs a guarded
    // one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    return panel;
}

void placePopup(QWidget* popup, const QWidget* anchor) {
    // Its size as it will be shown: styled, its layout done.
    popup->ensurePolished();
    if (popup->layout())
        popup->layout()->activate();
    popup->adjustSize();
    const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    QPoint at(top.x(), top.y() + anchor->height());
    if (QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // QRect::bottom() is the last row inside, hence the + 1. On a screen 1080 high, an anchor
        // at 1000 that is 30 high puts a 200-high popup at 1030; it would end at 1230, so it flips
        // to 800.
        if (at.y() + popup->height() > room.bottom() + 1)
            at.setY(top.y() - popup->height());
        // The outer max wins, so a popup larger than the screen keeps its left and top edges
        // visible and overflows at the right and bottom. On a screen 1920 wide, a 300-wide popup
        // at 1800 moves to 1620.
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - popup->width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - popup->height())));
    }
    popup->move(at);
}

MarkerOverlay::MarkerOverlay(AudioMarkerManager& markers, std::function<AudioLaneMapping()> mapping,
                             const QString& objectName)
    : markers_(&markers), mapping_(std::move(mapping)) {
    setObjectName(objectName);
}

void MarkerOverlay::movePlayhead() {
    AnimationController* c = markers_ ? markers_->animationController() : nullptr;
    // Without a manager or a clock there is no playhead, and an empty place is passed on.
    strips_.move(*this, c ? mapping_().xForTime(c->currentTime(), width()) : std::nullopt);
}

void MarkerOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF lane(rect());
    if (!markers_)
        return;
    const AudioLaneMapping m = mapping_();
    paintMarkers(p, markers_->markers(), m, lane, palette().color(QPalette::Base));
    AnimationController* c = markers_->animationController();
    // Hands on what paintPlayhead returned, or nothing without a clock, so that strips_ learns of
    // the place just drawn.
    strips_.painted(c ? paintPlayhead(p, c->currentTime(), m, lane) : std::nullopt);
}

WaveformLane::WaveformLane(const QUrl& url, const AudioPlayerFactory& factory, QWidget* overlay,
                           bool playbackControls, QWidget* parent)
    : QWidget(parent), overlay_(overlay) {
    QColor blue = systemBlue();
    blue.setAlphaF(0.7);
    waveform_ =
        new AudioWaveformView(url, blue, Qt::transparent, 1.5, false, playbackControls, factory, this);
    // Reparenting makes the lane the overlay's owner, whatever parent it had before.
    overlay_->setParent(this);
    // The overlay only draws: the pointer reaches the waveform's buttons beneath it, and
    // everything else comes here through the waveform, which leaves the pointer to its parent.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WaveformLane::mousePressEvent(QMouseEvent* event) {
    // The base handler ignores the event, which sends it on to the parent. pressedAt_ then stays
    // unset, so the moves and the release of that press are passed on too.
    if (event->button() != Qt::LeftButton || !(onPress || onDrag || onTap)) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressedAt_ = event->position();
    movedAway_ = false;
    if (onPress)
        onPress(event->position().x(), width());
}

void WaveformLane::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Once set, this holds until the release: a pointer that wanders off and returns to its
    // starting point still makes no tap. onDrag below does not wait for this distance and hears
    // the smallest move.
    if ((event->position() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance())
        movedAway_ = true;
    if (onDrag)
        onDrag(event->position().x(), width());
}

void WaveformLane::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool tap = !movedAway_ &&
                     (event->position() - *pressedAt_).manhattanLength() < QApplication::startDragDistance();
    // The press is cleared before onTap runs, so the handler finds the lane ready for a new one.
    pressedAt_.reset();
    movedAway_ = false;
    if (tap && onTap)
        onTap();
}

// The lane has no layout, so both children are fitted by hand, and the overlay is raised to stay
// above the waveform.
void WaveformLane::resizeEvent(QResizeEvent*) {
    waveform_->setGeometry(rect());
    overlay_->setGeometry(rect());
    overlay_->raise();
}

void WaveformLane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor background = palette().color(QPalette::Button);
    background.setAlphaF(0.2);
    p.fillRect(rect(), background);
}

QToolButton* symbolButton(QWidget* parent, const QString& objectName, const QString& toolTip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    // Reachable with the Tab key, but a click does not take the focus from where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void setSymbol(QToolButton* button, AudioSymbol symbol, const QColor& color, int side) {
    button->setIcon(audioSymbolIcon(symbol, color, side));
    button->setIconSize(QSize(side, side));
}

QString formatDuration(double seconds) {
    // Whole seconds must fit the format's integer: beyond about 68 years there is no text.
    if (!std::isfinite(seconds) || std::abs(seconds) >= 2147483648.0)
        return QStringLiteral("--:--");
    // Cuts off the fraction, so 125.9 gives "2:05". Minutes are not carried into hours: 3600 gives
    // "60:00".
    const int n = int(std::trunc(seconds));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d:%02d", n / 60, n % 60);
    return QString::fromLatin1(buffer);
}

QString paddedDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 2147483648.0)
        return QStringLiteral("00:00");
    // Rounds where formatDuration truncates: 59.6 becomes 60 and reads "01:00", not "00:59". The
    // wider integer is needed because rounding just below the limit can give 2147483648, which an
    // int cannot hold.
    const long long n = std::llround(seconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", n / 60, n % 60);
    return QString::fromLatin1(buffer);
}

QString volumePercentText(double volume) {
    // The small addition makes up for binary fractions: 0.29 * 100.0 comes out just under 29 and
    // would be cut to 28. It is too small to lift 99.9 to 100. A volume that is not finite reads
    // "0%".
    const double percent = std::isfinite(volume) ? std::trunc(volume * 100.0 + 1e-9) : 0.0;
    return QString::number(int(percent)) + QStringLiteral("%");
}

} // namespace tavrello
