#pragma once

#include "document/AppError.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrello {

// One audio file decoded as the export's mix reads it (48 kHz stereo), held once in memory
// for every reader: the layer's player, the waveform lanes and the export's mix. Samples are
// 16-bit, what the sound output plays, kept in blocks of a fixed length, so that the copy
// grows block by block while a file decodes: no buffer is ever copied into a larger one, and
// the memory used while decoding stays that of the finished copy. Complete once built, and
// then only read (from any thread).
class DecodedAudio {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr std::int64_t blockFrames = 1 << 15; // 0.68 s, 128 KiB

    std::int64_t frameCount() const { return frames_; }
    double duration() const { return double(frames_) / sampleRate; }
    // Bytes held by the samples.
    std::size_t bytes() const {
        return blocks_.size() * std::size_t(blockFrames) * channels * sizeof(std::int16_t);
    }

    // Copies frames [from, from + count) (clipped to the sound) as interleaved 16-bit stereo,
    // or as two planes of floats in -1 … 1; the number of frames copied.
    std::int64_t read(std::int64_t from, std::int64_t count, std::int16_t* interleaved) const;
    std::int64_t read(std::int64_t from, std::int64_t count, float* left, float* right) const;

    // While decoding: adds count frames (floats, clamped to -1 … 1).
    void append(const float* left, const float* right, std::int64_t count);

    using Progress = std::function<void(double fraction)>;
    using Decoder = std::function<std::shared_ptr<DecodedAudio>(const Progress& progress, AppError* error)>;
    // The copy of the file at path: the one held by another reader (or being decoded for one,
    // which is waited for, its progress reported) while the file is unchanged on disk, else
    // the one decode makes. Nothing, and the error, when the file cannot be decoded. Blocks:
    // call it off the UI thread.
    static std::shared_ptr<const DecodedAudio> shared(const QString& path, const Decoder& decode,
                                                      AppError* error = nullptr,
                                                      const Progress& progress = {});
    // The copy of the file at path some reader holds now, if any; never decodes.
    static std::shared_ptr<const DecodedAudio> held(const QString& path);

private:
    std::vector<std::unique_ptr<std::int16_t[]>> blocks_;
    std::int64_t frames_ = 0;
};

} // namespace tavrello
