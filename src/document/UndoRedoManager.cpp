/*
 * Keeps two lists of snapshots, newest last, and moves the design's state between them. The caller
 * records the state with saveState before it changes the design; undo and redo then trade the
 * caller's current snapshot for the newest one of their list. Both go through moveState with the
 * lists swapped, and an operation that changes something ends with historyChanged, once lists and
 * flags agree.
 */
#include "UndoRedoManager.h"

namespace tavrello {

UndoRedoManager::UndoRedoManager(QObject* parent) : QObject(parent) {}

void UndoRedoManager::saveState(const QByteArray& snapshot) {
    // The length needs checking only here: undo and redo add one snapshot for the one they take,
    // so both lists together stay within the limit.
    if (undoStack_.size() >= maxHistoryCount)
        undoStack_.removeFirst();
    undoStack_.append(snapshot);
    emit undoStackChanged();
    if (!redoStack_.isEmpty()) {
        redoStack_.clear();
        emit redoStackChanged();
    }
    updateFlags();
    emit historyChanged();
}

std::optional<QByteArray> UndoRedoManager::undo(const QByteArray& currentSnapshot) {
    return moveState(undoStack_, redoStack_, currentSnapshot);
}

std::optional<QByteArray> UndoRedoManager::redo(const QByteArray& currentSnapshot) {
    return moveState(redoStack_, undoStack_, currentSnapshot);
}

std::optional<QByteArray> UndoRedoManager::moveState(QList<QByteArray>& source, QList<QByteArray>& target,
                                                     const QByteArray& currentSnapshot) {
    if (source.isEmpty())
        return std::nullopt;
    QByteArray snapshot = source.takeLast();
    target.append(currentSnapshot);
    emit undoStackChanged();
    emit redoStackChanged();
    updateFlags();
    emit historyChanged();
    return snapshot;
}

// Signals both flags even when they were already false, unlike updateFlags.
void UndoRedoManager::clearHistory() {
    undoStack_.clear();
    redoStack_.clear();
    emit undoStackChanged();
    emit redoStackChanged();
    canUndo_ = false;
    canRedo_ = false;
    emit canUndoChanged(false);
    emit canRedoChanged(false);
    emit historyChanged();
}

// Must run after the lists have changed, as the flags follow from them.
void UndoRedoManager::updateFlags() {
    const bool undoable = !undoStack_.isEmpty();
    const bool redoable = !redoStack_.isEmpty();
    if (undoable != canUndo_) {
        canUndo_ = undoable;
        emit canUndoChanged(canUndo_);
    }
    if (redoable != canRedo_) {
        canRedo_ = redoable;
        emit canRedoChanged(canRedo_);
    }
}

} // namespace tavrello
