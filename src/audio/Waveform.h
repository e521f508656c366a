#pragma once

#include "document/AppError.h"
#include "export/DecodedAudio.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// The number of peaks a waveform is reduced to.
inline constexpr int waveformPeakCount = 2000;

// Reduces samples to target peaks: up to target samples are returned unchanged (signed);
// more are cut into target chunks whose boundaries lie at i · count / target, so that every
// sample belongs to exactly one chunk, and each chunk gives its largest absolute value
// (0 for silence; a value that is not a number is never a peak).
std::vector<float> downsampleWaveform(const std::vector<float>& samples, int target);

// Builds the same peaks as downsampleWaveform while samples arrive in pieces, without
// knowing their number beforehand and without holding them all: past a bound the samples
// are folded into blocks of a power-of-two length, so memory stays under that bound
// whatever the length. Blocks straddling a chunk boundary count for the chunk their first
// sample falls in; below the bound the result is exact.
class PeakAccumulator {
public:
    explicit PeakAccumulator(int target = waveformPeakCount, std::size_t bound = 64 * waveformPeakCount);

    void add(const float* samples, std::size_t count);
    std::vector<float> finish() const;
    std::int64_t sampleCount() const { return total_; }
    std::size_t heldValues() const { return held_.size(); }
    std::int64_t blockLength() const { return blockLength_; }

private:
    void fold();

    int target_;
    std::size_t bound_;
    std::int64_t total_ = 0;
    std::int64_t blockLength_ = 1;   // samples per held value; 1 while they are raw
    std::vector<float> held_;        // raw samples, or the peaks of whole blocks
    std::int64_t partialLength_ = 0; // samples in the block being filled
    float partialPeak_ = 0.0f;
};

// Failures of the waveform reader, in the domain "AudioWaveformView".
AppError waveformBufferError();      // 1 "Could not create audio buffer"
AppError waveformChannelDataError(); // 2 "Could not get float channel data"

struct WaveformResult {
    std::vector<float> peaks;
    std::optional<AppError> error;
    std::int64_t frames = 0;
    double duration = 0.0; // seconds, from the frames decoded
    bool cancelled = false;
};

// Decodes the first channel of a local audio file piece by piece and reduces it to peaks.
// Runs on the calling thread; progress (0 … 1) is reported now and then, shouldCancel is asked
// between packets.
WaveformResult readWaveform(const QString& path, int target = waveformPeakCount,
                            const std::function<bool()>& shouldCancel = {},
                            const std::function<void(double)>& progress = {});

// The peaks of a decoded copy's first channel, at its 48 kHz.
WaveformResult waveformOf(const DecodedAudio& sound, int target = waveformPeakCount);

// Reads a waveform on a worker thread and delivers the outcome to the UI thread: the peaks of
// the copy of the file that playback and the export's mix share (decoded once, whoever asks
// first), with the decoding's progress.
class WaveformLoader : public QObject {
    Q_OBJECT

public:
    explicit WaveformLoader(QObject* parent = nullptr);
    // Cancels a read still running; its outcome is never delivered.
    ~WaveformLoader() override;

    void load(const QString& path);
    bool isLoading() const { return loading_; }

signals:
    void progressed(double fraction);
    void finished(const tavrello::WaveformResult& result);

private:
    QFutureWatcher<WaveformResult>* watcher_ = nullptr;
    bool loading_ = false;
};

} // namespace tavrello

Q_DECLARE_METATYPE(tavrello::WaveformResult)
