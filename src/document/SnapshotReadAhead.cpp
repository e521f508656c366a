#include "SnapshotReadAhead.h"

#include "DocumentManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace tavrello {

namespace {

// One thread for every editor's reads: a read ahead is never worth more than one core, and an
// editor that closes leaves its read under way to finish here rather than wait for it. The
// application's end waits for that read (it is its child), before anything it uses is gone.
QThreadPool& readers() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

} // namespace

SnapshotReadAhead::SnapshotReadAhead() = default;

SnapshotReadAhead::~SnapshotReadAhead() {
    for (Read& read : reads_)
        drop(read);
}

void SnapshotReadAhead::drop(Read& read) {
    // A read that has not started never does; one under way finishes unheeded.
    Stage waiting = Stage::waiting;
    read.stage->compare_exchange_strong(waiting, Stage::dropped);
}

std::vector<SnapshotReadAhead::Read>::iterator SnapshotReadAhead::find(const QByteArray& snapshot) {
    return std::find_if(reads_.begin(), reads_.end(),
                        [&](const Read& read) { return read.bytes.isSharedWith(snapshot); });
}

void SnapshotReadAhead::keepOnly(const std::vector<QByteArray>& snapshots) {
    std::vector<Read> kept;
    for (const QByteArray& snapshot : snapshots) {
        if (kept.size() == maxKept)
            break;
        if (snapshot.isEmpty())
            continue;
        if (const auto read = find(snapshot); read != reads_.end()) {
            kept.push_back(std::move(*read));
            reads_.erase(read);
            continue;
        }
        auto stage = std::make_shared<std::atomic<Stage>>(Stage::waiting);
        auto design = QtConcurrent::run(&readers(), [snapshot, stage] {
            Stage waiting = Stage::waiting;
            if (!stage->compare_exchange_strong(waiting, Stage::reading))
                return std::shared_ptr<std::optional<ProjectData>>();
            return std::make_shared<std::optional<ProjectData>>(
                DocumentManager::decodeProjectState(snapshot));
        });
        kept.push_back(Read{snapshot, std::move(stage), std::move(design)});
    }
    for (Read& read : reads_)
        drop(read);
    reads_ = std::move(kept);
}

bool SnapshotReadAhead::readsFinished() const {
    return std::all_of(reads_.begin(), reads_.end(),
                       [](const Read& read) { return read.design.isFinished(); });
}

std::optional<std::optional<ProjectData>> SnapshotReadAhead::take(const QByteArray& snapshot) {
    const auto found = find(snapshot);
    if (found == reads_.end())
        return std::nullopt;
    Read read = std::move(*found);
    reads_.erase(found);
    Stage waiting = Stage::waiting;
    if (read.stage->compare_exchange_strong(waiting, Stage::dropped))
        return std::nullopt;
    const std::shared_ptr<std::optional<ProjectData>> design = read.design.result();
    ++reusedReads_;
    return std::move(*design);
}

} // namespace tavrello
