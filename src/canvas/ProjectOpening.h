#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrello {

// An open of a project file under way: the file is read on a worker and the editor's state and
// views are built in slices on the UI thread, which turns the event loop between them, so the
// window keeps answering however large the design. While one lives, input meant for the
// application's windows (pointer, keys, shortcuts, a window's close) is held back: nothing can
// edit, save, leave or close a design that is half built, and nothing begun before the open
// goes on into it. Once the open has taken showAfterMs, a window-modal dialog over the active
// window says "Opening <name>…" with a bar of how far it is; only while the file is read does
// it offer Cancel (the design shown before stays, and nothing opens). One open at a time: a
// second one begun while one lives joins it. UI thread only.
class ProjectOpening : public QObject {
    Q_OBJECT

public:
    // How long an open runs before its progress shows.
    static constexpr int showAfterMs = 400;
    // The longest stretch of work between two turns of the event loop.
    static constexpr int sliceMs = 30;
    // Where the bar stands once the file is read, the design applied and its views made; then
    // the views are put in order.
    static constexpr double readShare = 0.3;
    static constexpr double applyShare = 0.05;
    static constexpr double viewsMadeShare = 0.95;

    explicit ProjectOpening(const QString& name, QObject* parent = nullptr);
    ~ProjectOpening() override;
    ProjectOpening(const ProjectOpening&) = delete;
    ProjectOpening& operator=(const ProjectOpening&) = delete;

    // The open under way, if any.
    static ProjectOpening* current();

    // Runs work on a worker and turns the event loop until it is done. Nothing when the user
    // cancelled meanwhile (only when cancellable): the work then runs to its end unwatched and
    // its result is dropped.
    template <typename T> std::optional<T> onWorker(std::function<T()> work, bool cancellable) {
        QFuture<T> future = QtConcurrent::run(std::move(work));
        if (!waitUntil([&future] { return future.isFinished(); }, cancellable))
            return std::nullopt;
        return future.takeResult();
    }

    // The open goes on in the next one of the same name begun within a second (the file was
    // read and checked before the editor opens it): that one shows as this one's rest.
    void handOver() { handedOver_ = true; }

    // How far the open is, from 0 to 1; turns the event loop when sliceMs have passed since
    // the last turn. Call it between pieces of work of well under sliceMs.
    void reach(double fraction);
    // Whether the next call of reach turns the event loop.
    bool turnDue() const;
    double fraction() const { return fraction_; }
    // Whether the progress dialog is on screen, and the dialog.
    bool isShown() const;
    QDialog* dialog() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Turns the event loop until done() holds; false when the user cancelled first.
    bool waitUntil(const std::function<bool()>& done, bool cancellable);
    void turn();
    void showWhenDue();
    void setCancellable(bool cancellable);
    bool isPartOfDialog(QObject* object) const;

    ProjectOpening* outer_ = nullptr;
    QString name_;
    QElapsedTimer started_;
    QElapsedTimer sinceTurn_;
    // How long the open it follows ran (see the constructor).
    qint64 ranBeforeMs_ = 0;
    double fraction_ = 0;
    bool cancellable_ = false;
    bool handedOver_ = false;
    bool cancelled_ = false;
    QPointer<QDialog> dialog_;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace tavrello
