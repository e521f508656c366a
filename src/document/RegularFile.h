#pragma once

#include <QString>

namespace tavrello {

// Media and project files are opened only when they are regular files. Opening a FIFO waits
// until something writes into it, and a device or socket may never end: a reader stuck there
// holds its thread for ever, and the application cannot quit while a pool thread is busy.
// Every reader of user files asks here first.

// Whether the path names a regular file, symbolic links followed. Looks at the file's kind
// only, so it never waits on the file itself.
bool isRegularFile(const QString& path);

// The one name of the file at path, however the path is spelled: links and ".." resolved. A
// file not made yet is named by its folder's resolved place, so that it keeps the name once it
// is written.
QString filePlace(const QString& path);

// Why the path cannot be read as a file ("No such file: …", "Not a regular file: …"); empty
// for a regular file.
QString regularFileProblem(const QString& path);

// The same without the path ("No such file", "Not a regular file"), for a message that names
// the file already.
QString regularFileReason(const QString& path);

} // namespace tavrello
