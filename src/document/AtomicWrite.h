#pragma once

#include "AppError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace tavrello {

// Writes bytes to a local file atomically: they go to a hidden working file beside it,
// ".<name>.<UUID>.saving", which is locked while it is written and synced, then renamed over
// the file. The old file stays intact when anything fails. A link is followed: its target is
// replaced and the link stays. Anything at the path that is not a regular file (a folder, a
// named pipe, a device) is refused and left as it is. The error message names the path and
// the reason; a full disk says so.
//
// First the working files that writes of the same file left behind when they were killed are
// removed (removeStaleWorkingFiles): the next save of a project cleans up after one that died.
std::optional<AppError> writeFileAtomically(const QUrl& url, const QByteArray& bytes, const QString& domain,
                                            int code);

// Removes the working files of writes to path (the file itself, links not followed) that no
// process holds any more: a write that is still running holds the lock of its working file,
// and its file is kept. Files the user named alike ("Reel.quennet.backup") never match.
// Returns the paths removed.
QStringList removeStaleWorkingFiles(const QString& path);

// Removes the regular file at path unless a process holds its lock (flock); never follows a
// link and never waits on a FIFO. Whether it was removed.
bool removeFileIfUnlocked(const QString& path);

// Why a write to path (links followed) cannot replace what is there: a file marked read-only
// (no write permission for anyone, whoever this process is), one this process may not write,
// or a folder that cannot take the new file (permissions, a read-only file system). Empty when
// nothing stands in the way as far as can be told before writing. Said of the file without
// naming it ("its folder cannot be written (…)"): the message it goes into names the file. A
// folder is named only when a link leads into it.
QString writeProblem(const QString& path);

// Gives the file at from the name to in one step, never replacing anything at to: 0, or the
// errno (EEXIST when the name is taken). On a file system without such a rename, a second link
// and the removal of the first do the same.
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to);

// The working file a write to path uses, with uuid as its unique part (for tests: a write
// killed before its rename leaves a file of this name).
QString workingFilePath(const QString& path, const QString& uuid);

} // namespace tavrello
