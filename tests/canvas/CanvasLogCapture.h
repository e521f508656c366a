#pragma once

// Reading the editor's log lines: which undo steps and change marks an action produced.

#include "MessageCapture.h"

namespace tavrello::test {

// The rest of each captured line that starts with prefix, in order.
inline QStringList linesAfter(const MessageCapture& log, const QString& prefix) {
    QStringList out;
    for (const QString& l : log.lines)
        if (l.startsWith(prefix))
            out << l.mid(prefix.size());
    return out;
}

// The names of the undo snapshots recorded, in order.
inline QStringList undoSteps(const MessageCapture& log) {
    return linesAfter(log, QStringLiteral("Recorded undo state for: "));
}

// The action names the document was marked changed under, in order.
inline QStringList changeMarks(const MessageCapture& log) {
    QStringList names;
    for (const QString& l : linesAfter(log, QStringLiteral("📝 Document marked as changed: ")))
        names << l.section(QStringLiteral(", hasUnsavedChanges"), 0, 0);
    return names;
}

} // namespace tavrello::test
