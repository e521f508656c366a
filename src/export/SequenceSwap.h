#pragma once

#include "ExportResult.h"
#include "document/AppError.h"
#include "document/ExportFormat.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tavrello {

class FolderExportLock;
class UnfinishedExportEntry;

// An image sequence written beside the sequence it replaces and swapped in once complete, so
// that the folder shows one whole sequence, the older or the new, never a mixture of both.
//
// The new frames are written under their own names into a hidden journal folder in the
// output folder, ".<base>.<state>-<UUID>", which holds them in new/ and, during the swap, the
// older frames in old/. The journal's name says how far the swap has come, and changes by
// one rename at each step:
//   incoming    frames being written; the folder still shows the older sequence whole.
//               Undone: the journal goes.
//   swapping    all frames written; the older frames are being moved into old/ (last frame
//               first). Undone: they come back.
//   publishing  the older frames all in old/; the new ones are being moved in (first frame
//               first). Completed: the rest come in, old/ is deleted.
// So a process killed at any moment leaves the older sequence whole, or the new one whole, or,
// for the few milliseconds of the swap, one of them cut short (never frames of both), which
// recoverSequenceSwaps() (the next export into the folder, the next start of the
// application) turns into a whole sequence: the older one until the last frame was moved
// out, the new one after. An unfinished export is also listed outside the folder
// (UnfinishedExportEntry), so that a start knows where to look.
//
// The frames of "the sequence" are the files named as this export names its frames: the
// base, an underscore, the index with at least four digits and the export's extension
// (isSequenceFrameName). Nothing else in the folder is touched.
class SequenceSwap {
public:
    SequenceSwap(QString folder, QString base, ImageFormat format);
    // Not committed: abandoned, the folder as it was.
    ~SequenceSwap();
    SequenceSwap(const SequenceSwap&) = delete;
    SequenceSwap& operator=(const SequenceSwap&) = delete;

    // Makes the journal (the folder exists already). Errors of the "POSIX" domain.
    std::optional<AppError> begin();
    // Where the frames are written, under the names they will have in the folder.
    const QString& stagingFolder() const { return staging_; }
    // Swaps the staged frames in for the older frames in the folder. Returns the names of the
    // older frames that are gone (those the new frames did not replace by name included),
    // sorted by index; on failure the folder shows the older sequence as it was.
    ExportResult<QStringList> commit();
    // Removes the journal and what was written into it.
    void abandon();

private:
    QString folder_;
    QString base_;
    ImageFormat format_;
    QString uuid_;
    QString journal_; // its current path; empty before begin() and after the end
    QString staging_;
    std::unique_ptr<UnfinishedExportEntry> listing_; // while the journal exists
    // Held (shared) while the journal exists: an export starting in the folder meanwhile puts
    // right only what exports that died there left.
    std::unique_ptr<FolderExportLock> folderLock_;
};

// Whether a file name is one an export with this base and format gives a frame:
// "<base>_0007.png", "<base>_12345.png"; not "<base>_007.png" or "<base>_00012.png".
bool isSequenceFrameName(const QString& name, const QString& base, ImageFormat format);
// The names of the frames of that kind in a folder (regular files or links), by index.
QStringList sequenceFrameNames(const QString& folder, const QString& base, ImageFormat format);

// Puts right what swaps killed in a folder left, as described above. Only while no export runs
// there (FolderExportLock held exclusively). Returns what it did, for the log.
QStringList recoverSequenceSwaps(const QString& folder);

} // namespace tavrello
