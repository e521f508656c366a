#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <optional>

namespace tavrello {

// The undo and redo history of one design as whole-document snapshots (compact project
// data). Knows nothing of what a snapshot holds. UI thread only.
class UndoRedoManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)

public:
    static constexpr int maxHistoryCount = 5;

    explicit UndoRedoManager(QObject* parent = nullptr);

    const QList<QByteArray>& undoStack() const { return undoStack_; } // oldest first
    const QList<QByteArray>& redoStack() const { return redoStack_; }
    bool canUndo() const { return canUndo_; }
    bool canRedo() const { return canRedo_; }

    // Records the snapshot taken before a change; the oldest of five falls off and the
    // redo history is emptied.
    void saveState(const QByteArray& snapshot);
    // Moves the current snapshot onto the redo stack and gives back the newest undo
    // snapshot; nothing (and no change) when there is none.
    std::optional<QByteArray> undo(const QByteArray& currentSnapshot);
    // The mirror of undo.
    std::optional<QByteArray> redo(const QByteArray& currentSnapshot);
    void clearHistory();

signals:
    void undoStackChanged();
    void redoStackChanged();
    void canUndoChanged(bool canUndo);
    void canRedoChanged(bool canRedo);
    // Once at the end of every operation that changed (or cleared) the history.
    void historyChanged();

private:
    std::optional<QByteArray> moveState(QList<QByteArray>& source, QList<QByteArray>& target,
                                        const QByteArray& currentSnapshot);
    void updateFlags();

    QList<QByteArray> undoStack_;
    QList<QByteArray> redoStack_;
    bool canUndo_ = false;
    bool canRedo_ = false;
};

} // namespace tavrello
