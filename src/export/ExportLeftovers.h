#pragma once

#include "document/AppError.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tavrello {

// A hidden working file beside an export's destination, ".<destination name>.<UUID>.partial",
// created empty and locked for as long as this object lives. The lock is what tells a later
// export the leftovers of an export that died (unlocked) from the files of one still running.
// The file is removed at destruction unless it was renamed away (onto the destination).
class HiddenTemporary {
public:
    explicit HiddenTemporary(const QString& destination);
    ~HiddenTemporary();
    HiddenTemporary(const HiddenTemporary&) = delete;
    HiddenTemporary& operator=(const HiddenTemporary&) = delete;

    // Empty when the file could not be created; error() says why (domain "POSIX").
    const QString& path() const { return path_; }
    bool isValid() const { return fd_ >= 0; }
    const std::optional<AppError>& error() const { return error_; }

private:
    QString path_;
    int fd_ = -1;
    std::optional<AppError> error_;
};

// Removes the working files that exports to destination left beside it when they died; the
// files of exports still running (locked) are kept. Returns the paths removed.
QStringList removeStaleTemporaries(const QString& destination);

// A lock an image-sequence export holds on its folder while it runs: shared between exports
// that run side by side, exclusive only for the moment a starting export cleans up after an
// export that died there.
class FolderExportLock {
public:
    explicit FolderExportLock(const QString& folder);
    ~FolderExportLock();
    FolderExportLock(const FolderExportLock&) = delete;
    FolderExportLock& operator=(const FolderExportLock&) = delete;

    // Whether no other export holds the folder; then this lock is exclusive until share().
    bool tryExclusive();
    void share();

private:
    int fd_ = -1;
};

// Puts the folder back as an image-sequence export that died there found it: the user's
// files it had set aside go back to their names (over the frames it wrote in their place),
// the set-aside files of an export that had already finished are deleted, and its unfinished
// frame files are removed. Only while holding the folder exclusively. Returns what it restored
// and removed, for the log; a file that cannot be put back stays set aside, never deleted.
QStringList recoverInterruptedSequence(const QString& folder);

// The hidden folder an image-sequence export sets replaced files aside in, and the name it
// gets once the export has finished and they are being deleted.
QString replacedFolderName(const QString& tag, const QString& uuid);
QString discardedFolderName(const QString& tag, const QString& uuid);

} // namespace tavrello
