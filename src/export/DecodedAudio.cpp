/*
 * Holds decoded sound as 16-bit stereo in fixed-length blocks and lets readers of the same
 * unchanged file share one copy. Appending fills the blocks in order, and reading finds a frame by
 * dividing its index by the block length. A reader asking for a file gets a living copy if there
 * is one, else waits for a decode under way, else decodes the file itself. One mutex guards the
 * registry and the state of every pending decode, and it is released while decoding.
 */
#include "DecodedAudio.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <tuple>

namespace tavrello {

namespace {

std::int16_t toSample(float value) {
    // Clamping lets a NaN through and rounding one gives no defined sample, so it becomes silence
    // first. Both ends scale by 32767: -1 becomes -32767, which reading divides back to exactly
    // -1.
    if (std::isnan(value))
        return 0;
    return std::int16_t(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// A file as it is on disk now: an edited or replaced file is decoded anew.
struct FileKey {
    QString path;
    qint64 size = -1;
    qint64 modified = 0;
    bool operator<(const FileKey& other) const {
        return std::tie(path, size, modified) < std::tie(other.path, other.size, other.modified);
    }
};

FileKey keyOf(const QString& path) {
    const QFileInfo info(path);
    // Links and different spellings of a path lead to one key; the canonical path is empty for a
    // file that does not exist.
    const QString canonical = info.canonicalFilePath();
    return {canonical.isEmpty() ? info.absoluteFilePath() : canonical, info.size(),
            info.lastModified().toMSecsSinceEpoch()};
}

// A decode under way, which other readers of the same file wait for.
struct Pending {
    std::condition_variable changed;
    // Read and written under the registry's mutex, like the fields below.
    bool done = false;
    double progress = 0.0;
    std::shared_ptr<const DecodedAudio> result;
    AppError error;
};

struct Registry {
    std::mutex mutex;
    // Copies are held by their readers; the registry only knows them while one does.
    std::map<FileKey, std::weak_ptr<const DecodedAudio>> copies;
    // An entry lasts from the moment a reader takes on the decode until its outcome is stored.
    std::map<FileKey, std::shared_ptr<Pending>> pending;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

std::int64_t DecodedAudio::read(std::int64_t from, std::int64_t count, std::int16_t* interleaved) const {
    from = std::max<std::int64_t>(0, from);
    // A start past the end gives 0; the inner max keeps the clamp's upper bound from falling below
    // its lower one.
    count = std::clamp<std::int64_t>(frames_ - from, 0, std::max<std::int64_t>(0, count));
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t frame = from + done;
        const std::int64_t inBlock = frame % blockFrames;
        // Stops at the block's end: 20 frames from 32760 are copied as 8 from block 0, then 12
        // from block 1.
        const std::int64_t n = std::min(count - done, blockFrames - inBlock);
        const std::int16_t* in = blocks_[std::size_t(frame / blockFrames)].get() + inBlock * channels;
        std::copy(in, in + n * channels, interleaved + done * channels);
        done += n;
    }
    return count;
}

std::int64_t DecodedAudio::read(std::int64_t from, std::int64_t count, float* left, float* right) const {
    from = std::max<std::int64_t>(0, from);
    count = std::clamp<std::int64_t>(frames_ - from, 0, std::max<std::int64_t>(0, count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t frame = from + i;
        const std::int16_t* in =
            blocks_[std::size_t(frame / blockFrames)].get() + (frame % blockFrames) * channels;
        left[i] = float(in[0]) / 32767.0f;
        right[i] = float(in[1]) / 32767.0f;
    }
    return count;
}

void DecodedAudio::append(const float* left, const float* right, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i, ++frames_) {
        const std::int64_t inBlock = frames_ % blockFrames;
        // The last block is full, or there is none yet. New blocks are not zeroed, so only frames
        // below frames_ hold sound.
        if (inBlock == 0)
            blocks_.push_back(
                std::make_unique_for_overwrite<std::int16_t[]>(std::size_t(blockFrames * channels)));
        std::int16_t* out = blocks_.back().get() + inBlock * channels;
        out[0] = toSample(left[i]);
        out[1] = toSample(right[i]);
    }
}

std::shared_ptr<const DecodedAudio> DecodedAudio::held(const QString& path) {
    Registry& r = registry();
    const FileKey key = keyOf(path);
    const std::lock_guard lock(r.mutex);
    const auto it = r.copies.find(key);
    // An entry whose last reader has gone also gives null.
    return it == r.copies.end() ? nullptr : it->second.lock();
}

std::shared_ptr<const DecodedAudio> DecodedAudio::shared(const QString& path, const Decoder& decode,
                                                         AppError* error, const Progress& progress) {
    Registry& r = registry();
    // Taken before decoding, so a file changed meanwhile no longer matches this copy's key.
    const FileKey key = keyOf(path);
    std::shared_ptr<Pending> pending;
    {
        // Held from the lookups to the registration below, so that two readers arriving together
        // cannot both start decoding.
        std::unique_lock lock(r.mutex);
        if (const auto it = r.copies.find(key); it != r.copies.end()) {
            if (auto copy = it->second.lock())
                return copy;
            r.copies.erase(it);
        }
        if (const auto it = r.pending.find(key); it != r.pending.end()) {
            // Another reader is decoding this file: its copy is this reader's too.
            const std::shared_ptr<Pending> other = it->second;
            // Below any fraction, so that a progress of 0 is reported too.
            double reported = -1.0;
            while (!other->done) {
                other->changed.wait_for(lock, std::chrono::milliseconds(50));
                if (progress && other->progress > reported) {
                    reported = other->progress;
                    // The handler runs unlocked, as the decoding thread needs the mutex to publish
                    // its progress and result.
                    lock.unlock();
                    progress(reported);
                    lock.lock();
                }
            }
            if (!other->result && error)
                *error = other->error;
            return other->result;
        }
        pending = std::make_shared<Pending>();
        r.pending[key] = pending;
    }
    AppError failure;
    std::shared_ptr<const DecodedAudio> copy = decode(
        [&](double fraction) {
            {
                const std::lock_guard lock(r.mutex);
                pending->progress = fraction;
            }
            pending->changed.notify_all();
            if (progress)
                progress(fraction);
        },
        &failure);
    {
        // The pending entry gives way to the copy in one locked step, so no reader finds neither
        // and decodes again. A failure leaves no entry, and the next call tries afresh.
        const std::lock_guard lock(r.mutex);
        pending->done = true;
        pending->result = copy;
        pending->error = failure;
        r.pending.erase(key);
        if (copy)
            r.copies[key] = copy;
    }
    pending->changed.notify_all();
    if (!copy && error)
        *error = failure;
    return copy;
}

} // namespace tavrello
