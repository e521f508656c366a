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

// Puts right what image-sequence exports that died in a folder left: a swap cut short becomes
// one whole sequence (recoverSequenceSwaps). Exports of earlier versions set the user's files
// aside one by one while they wrote: those go back to their names (over the frames written in
// their place), the set-aside files of such an export that had already finished are deleted,
// and its unfinished frame files are removed. Only while holding the folder exclusively.
// Returns what it restored and removed, for the log; a file that cannot be put back stays set
// aside, never deleted.
QStringList recoverInterruptedSequence(const QString& folder);

// Where image-sequence exports list themselves while they run:
// <user data folder>/Tavrello/Unfinished Exports.
QString unfinishedExportsFolder();

// An export's listing: a file in the listing folder that names the folder it works in, locked
// for as long as this object lives and removed at its end, unless kept. A start reads the
// listings no one holds any more (recoverUnfinishedExports). Without a listing folder the
// export runs unlisted (the next export into its folder still puts it right).
class UnfinishedExportEntry {
public:
    explicit UnfinishedExportEntry(const QString& folder, const QString& listing = unfinishedExportsFolder());
    ~UnfinishedExportEntry();
    UnfinishedExportEntry(const UnfinishedExportEntry&) = delete;
    UnfinishedExportEntry& operator=(const UnfinishedExportEntry&) = delete;

    // The export leaves work behind: the listing stays for the next start.
    void keep() { keep_ = true; }
    const QString& path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
    bool keep_ = false;
};

// At a start: the folders of listed exports that no longer run are put right
// (recoverInterruptedSequence), each while no export runs there, and their listings removed.
// Returns what it did, for the log.
QStringList recoverUnfinishedExports(const QString& listing = unfinishedExportsFolder());

} // namespace tavrello
