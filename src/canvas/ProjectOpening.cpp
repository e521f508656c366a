#include "canvas/ProjectOpening.h"

#include "canvas/InputEvents.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace tavrello {

namespace {

ProjectOpening* currentOpening = nullptr;

// The open that ended last, for one that follows it at once (the file checked, then loaded):
// the two show as one.
struct EndedOpening {
    bool handedOver = false;
    QString name;
    QElapsedTimer ended;
    qint64 ranMs = 0;
    double fraction = 0;
};
EndedOpening lastEnded;
constexpr qint64 followsWithinMs = 1000;

// A dialog whose Escape and close cancel only where Cancel is offered.
class OpeningDialog : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> onCancel;

    void reject() override {
        if (onCancel)
            onCancel();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        reject();
    }
};

// What a person does to the windows: pointer, wheel, keys and shortcuts, drag and drop,
// text from an input method.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return isPointerOrKeyInput(type);
    }
}

} // namespace

ProjectOpening::ProjectOpening(const QString& name, QObject* parent) : QObject(parent), name_(name) {
    outer_ = currentOpening;
    currentOpening = this;
    started_.start();
    sinceTurn_.start();
    if (outer_) {
        fraction_ = outer_->fraction_;
        return;
    }
    // Following an open of the same file that just ended, this one goes on where it was.
    if (std::exchange(lastEnded.handedOver, false) && lastEnded.name == name &&
        lastEnded.ended.elapsed() < followsWithinMs) {
        fraction_ = lastEnded.fraction;
        ranBeforeMs_ = lastEnded.ranMs + lastEnded.ended.elapsed();
    }
    if (qApp)
        qApp->installEventFilter(this);
}

ProjectOpening::~ProjectOpening() {
    currentOpening = outer_;
    if (outer_) {
        outer_->fraction_ = std::max(outer_->fraction_, fraction_);
        return;
    }
    if (qApp)
        qApp->removeEventFilter(this);
    lastEnded.handedOver = handedOver_;
    lastEnded.name = name_;
    lastEnded.ended.start();
    lastEnded.ranMs = ranBeforeMs_ + started_.elapsed();
    lastEnded.fraction = fraction_;
    if (dialog_) {
        // The window under the dialog takes the keyboard again, as it had it before.
        QWidget* window = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr;
        const bool wasActive = dialog_->isActiveWindow();
        delete dialog_.data();
        if (window && wasActive && window->isVisible())
            window->activateWindow();
    }
}

ProjectOpening* ProjectOpening::current() {
    return currentOpening;
}

bool ProjectOpening::isShown() const {
    if (outer_)
        return outer_->isShown();
    return dialog_ && dialog_->isVisible();
}

QDialog* ProjectOpening::dialog() const {
    return outer_ ? outer_->dialog() : dialog_.data();
}

void ProjectOpening::reach(double fraction) {
    fraction_ = std::clamp(std::max(fraction_, fraction), 0.0, 1.0);
    if (outer_) {
        outer_->reach(fraction_);
        return;
    }
    if (turnDue())
        turn();
}

bool ProjectOpening::turnDue() const {
    return outer_ ? outer_->turnDue() : sinceTurn_.elapsed() >= sliceMs;
}

void ProjectOpening::turn() {
    showWhenDue();
    if (bar_)
        bar_->setValue(int(fraction_ * 100));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceTurn_.restart();
}

void ProjectOpening::showWhenDue() {
    if (dialog_ || ranBeforeMs_ + started_.elapsed() < showAfterMs || !qApp)
        return;
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto shown = std::find_if(windows.begin(), windows.end(), [](const QWidget* w) {
            return w->isVisible() && w->windowType() == Qt::Window;
        });
        window = shown == windows.end() ? nullptr : *shown;
    }
    auto* dialog = new OpeningDialog(window);
    dialog->setObjectName(QStringLiteral("project-opening-progress"));
    dialog->setWindowTitle(tr("Opening Project"));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* column = new QVBoxLayout(dialog);
    auto* label = new QLabel(tr("Opening %1\u2026").arg(name_), dialog);
    label->setObjectName(QStringLiteral("project-opening-label"));
    label->setTextFormat(Qt::PlainText);
    column->addWidget(label);
    bar_ = new QProgressBar(dialog);
    bar_->setObjectName(QStringLiteral("project-opening-bar"));
    bar_->setRange(0, 100);
    bar_->setValue(int(fraction_ * 100));
    bar_->setTextVisible(true);
    bar_->setMinimumWidth(320);
    bar_->setAccessibleName(tr("Opening %1").arg(name_));
    column->addWidget(bar_);
    cancel_ = new QPushButton(tr("Cancel"), dialog);
    cancel_->setObjectName(QStringLiteral("project-opening-cancel"));
    cancel_->setVisible(cancellable_);
    column->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->onCancel = [this] {
        if (cancellable_)
            cancelled_ = true;
    };
    dialog_ = dialog;
    dialog->show();
}

void ProjectOpening::setCancellable(bool cancellable) {
    cancellable_ = cancellable;
    if (cancel_)
        cancel_->setVisible(cancellable);
}

bool ProjectOpening::waitUntil(const std::function<bool()>& done, bool cancellable) {
    if (outer_) {
        const bool was = outer_->cancellable_;
        outer_->setCancellable(cancellable);
        const bool finished = outer_->waitUntil(done, cancellable);
        outer_->setCancellable(was);
        return finished;
    }
    cancelled_ = false;
    setCancellable(cancellable);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        showWhenDue();
        if (done() || cancelled_)
            loop.quit();
    });
    if (!done()) {
        poll.start();
        loop.exec();
    }
    setCancellable(false);
    sinceTurn_.restart();
    return !cancelled_ || done();
}

bool ProjectOpening::isPartOfDialog(QObject* object) const {
    if (!dialog_)
        return false;
    if (auto* window = qobject_cast<QWindow*>(object))
        return window == dialog_->windowHandle();
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && (widget == dialog_ || dialog_->isAncestorOf(widget));
}

bool ProjectOpening::eventFilter(QObject* watched, QEvent* event) {
    // A window the desktop asks to close stays: closing it would leave (or quit) a design
    // half built. Closes the application makes itself (a menu, a tooltip) go on.
    const bool held = event->type() == QEvent::Close ? event->spontaneous() : isInput(event->type());
    if (held && !isPartOfDialog(watched)) {
        if (event->type() == QEvent::Close)
            event->ignore();
        // A shortcut override swallowed unanswered lets Qt go on to the menu bar's action for
        // the key; accepted, the key comes as a plain key press, held back too.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavrello
