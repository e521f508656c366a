#pragma once

#include "ProjectData.h"

#include <QByteArray>
#include <QFuture>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// The designs of the undo snapshots an undo or a redo restores next, read back from their bytes
// on a worker thread while the user goes on, so that the restore skips the read (for a design of
// tens of thousands of elements, most of an undo's time). What a restore gets is exactly what
// reading those bytes gives: a read is handed out only for the very bytes it was made from (the
// same shared buffer, which nothing writes to), never for a snapshot that merely stands where
// they stood. Keeps the reads of the snapshots it is told to, at most `maxKept`; a read no longer
// wanted is dropped, or not started. UI thread only; the reads run one at a time.
class SnapshotReadAhead {
public:
    // The newest undo snapshot and the newest redo snapshot.
    static constexpr std::size_t maxKept = 2;

    SnapshotReadAhead();
    ~SnapshotReadAhead(); // reads not yet started never start
    SnapshotReadAhead(const SnapshotReadAhead&) = delete;
    SnapshotReadAhead& operator=(const SnapshotReadAhead&) = delete;

    // Keeps (or starts) the reads of these snapshots, the first `maxKept` of them, and drops
    // every other. Empty snapshots are skipped.
    void keepOnly(const std::vector<QByteArray>& snapshots);

    // The design read from these very bytes, waiting for a read under way, and gives that read
    // away; nothing when no read of them was kept or it has not started yet (then it never
    // does, and the caller reads the bytes itself rather than wait for another read first). The
    // inner value is empty when the bytes do not read.
    std::optional<std::optional<ProjectData>> take(const QByteArray& snapshot);

    // Whether every kept read has finished (for tests, which wait for it).
    bool readsFinished() const;
    // How many kept reads were handed out since this was made (for tests).
    int reusedReads() const { return reusedReads_; }

private:
    enum class Stage { waiting, reading, dropped };
    struct Read {
        QByteArray bytes;
        std::shared_ptr<std::atomic<Stage>> stage;
        QFuture<std::shared_ptr<std::optional<ProjectData>>> design;
    };
    static void drop(Read& read);
    std::vector<Read>::iterator find(const QByteArray& snapshot);

    std::vector<Read> reads_;
    int reusedReads_ = 0;
};

} // namespace tavrello
