/*
 * Boils one channel of a sound down to a short row of peaks, whatever its length. PeakAccumulator
 * does this in bounded memory: samples go in through add in pieces of any size, and finish reads
 * the peaks out. Two routes feed it: readWaveform decodes a file with FFmpeg frame by frame, and
 * waveformOf walks sound that is already decoded. WaveformLoader takes the second route on a
 * worker thread and hands the result over by signal, a newer load replacing the one before.
 */
#include "Waveform.h"

#include "export/CanvasAudioRenderer.h"

#include "document/AvPointers.h"

#include <QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tavrello {

namespace {

inline float peakOf(float peak, float value) {
    const float a = std::fabs(value);
    return a > peak ? a : peak; // a value that is not a number never wins
}

// Channel 0 of a decoded frame as floats; false for a sample format it cannot read.
bool firstChannel(const AVFrame* frame, std::vector<float>& out) {
    const int n = frame->nb_samples;
    const auto format = AVSampleFormat(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    // Planar data keeps channel 0 in a plane of its own, so its samples are adjacent. Packed data
    // interleaves the channels: in stereo, channel 0 sits at 0, 2, 4.
    const int stride = planar ? 1 : channels;
    const uint8_t* data = frame->extended_data[0];
    out.resize(size_t(n));
    // The planar and packed variants of a format share a case, since the stride already accounts
    // for the layout.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = reinterpret_cast<const float*>(data)[i * stride];
        return true;
    case AV_SAMPLE_FMT_DBL:
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = float(reinterpret_cast<const double*>(data)[i * stride]);
        return true;
    // Integer formats are divided by their full negative range: -32768 gives -1.0, 16384 gives
    // 0.5, and 32767 stays just under 1.0.
    case AV_SAMPLE_FMT_S16:
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = float(reinterpret_cast<const int16_t*>(data)[i * stride]) / 32768.0f;
        return true;
    case AV_SAMPLE_FMT_S32:
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = float(double(reinterpret_cast<const int32_t*>(data)[i * stride]) / 2147483648.0);
        return true;
    // Unsigned bytes are silent at 128, so that is subtracted first: 0 gives -1.0 and 255 about
    // 0.99.
    case AV_SAMPLE_FMT_U8:
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = (float(data[i * stride]) - 128.0f) / 128.0f;
        return true;
    case AV_SAMPLE_FMT_S64:
        for (int i = 0; i < n; ++i)
            out[size_t(i)] =
                float(double(reinterpret_cast<const int64_t*>(data)[i * stride]) / 9223372036854775808.0);
        return true;
    default:
        return false;
    }
}

AppError ffmpegError(int status) {
    return AppError{QStringLiteral("FFmpeg"), status, ffmpegErrorText(status)};
}

} // namespace

// Sound no longer than the target comes back as it is, signs included; anything longer becomes
// absolute peaks.
std::vector<float> downsampleWaveform(const std::vector<float>& samples, int target) {
    if (samples.empty() || target <= 0)
        return {};
    const std::size_t count = samples.size();
    const std::size_t t = std::size_t(target);
    if (count <= t)
        return samples;
    std::vector<float> peaks(t, 0.0f);
    for (std::size_t i = 0; i < t; ++i) {
        // The integer bounds leave no gap or overlap, and none is empty because count exceeds t.
        // Ten samples into four peaks split at 0, 2, 5 and 7.
        const std::size_t from = i * count / t;
        const std::size_t to = (i + 1) * count / t;
        float peak = 0.0f;
        for (std::size_t k = from; k < to; ++k)
            peak = peakOf(peak, samples[k]);
        peaks[i] = peak;
    }
    return peaks;
}

// The bound is at least twice the target, so a fold, which halves what is held, still leaves one
// block or more per peak.
PeakAccumulator::PeakAccumulator(int target, std::size_t bound)
    : target_(std::max(1, target)),
      bound_(std::max<std::size_t>(bound, 2 * std::size_t(std::max(1, target)))) {
    held_.reserve(bound_);
}

void PeakAccumulator::add(const float* samples, std::size_t count) {
    total_ += std::int64_t(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Until the first fold a block is one sample, held with its sign. After it, samples gather
        // in the partial block, which carries over from one call to the next.
        if (blockLength_ == 1) {
            held_.push_back(samples[i]);
        } else {
            partialPeak_ = peakOf(partialPeak_, samples[i]);
            if (++partialLength_ == blockLength_) {
                held_.push_back(partialPeak_);
                partialPeak_ = 0.0f;
                partialLength_ = 0;
            }
        }
        if (held_.size() >= bound_)
            fold();
    }
}

// Runs only just after a value was held, so the partial block is empty on entry. With five values
// held at block length 1, two pairs remain at length 2 and the fifth becomes a partial block of
// length 1.
void PeakAccumulator::fold() {
    // Pairs of held values become one value of a block twice as long.
    const std::size_t pairs = held_.size() / 2;
    // Works in place: slot k is written only after 2k and 2k + 1, which never lie before it, were
    // read.
    for (std::size_t k = 0; k < pairs; ++k)
        held_[k] = peakOf(peakOf(0.0f, held_[2 * k]), held_[2 * k + 1]);
    if (held_.size() % 2 == 1) {
        // The odd last value opens the block being filled.
        partialPeak_ = peakOf(partialPeak_, held_.back());
        partialLength_ += blockLength_;
    }
    held_.resize(pairs);
    blockLength_ *= 2;
}

// Changes nothing in the accumulator. After a fold, each block goes whole to the chunk its first
// sample falls in: with 10 samples, 3 peaks and blocks of 2, chunks begin at 0, 3 and 6, so the
// block at 2 counts for chunk 0 although sample 3 belongs to chunk 1.
std::vector<float> PeakAccumulator::finish() const {
    if (blockLength_ == 1)
        return downsampleWaveform(held_, target_);
    const std::int64_t count = total_;
    const std::int64_t t = target_;
    std::vector<float> peaks(std::size_t(t), 0.0f);
    std::size_t chunk = 0;
    const auto place = [&](std::int64_t firstSample, float peak) {
        while (chunk + 1 < std::size_t(t) && firstSample >= std::int64_t(chunk + 1) * count / t)
            ++chunk;
        peaks[chunk] = peakOf(peaks[chunk], peak);
    };
    for (std::size_t b = 0; b < held_.size(); ++b)
        place(std::int64_t(b) * blockLength_, held_[b]);
    // The unfinished block holds the last samples, which would otherwise be missing from the
    // peaks.
    if (partialLength_ > 0)
        place(std::int64_t(held_.size()) * blockLength_, partialPeak_);
    return peaks;
}

AppError waveformBufferError() {
    return AppError{QStringLiteral("AudioWaveformView"), 1, QStringLiteral("Could not create audio buffer")};
}

AppError waveformChannelDataError() {
    return AppError{QStringLiteral("AudioWaveformView"), 2,
                    QStringLiteral("Could not get float channel data")};
}

// Runs on the calling thread until the file ends, fails or is cancelled. Either callback may be
// empty. Peaks are set only on success.
WaveformResult readWaveform(const QString& path, int target, const std::function<bool()>& shouldCancel,
                            const std::function<void(double)>& progress) {
    WaveformResult result;
    const auto cancelled = [&shouldCancel] { return shouldCancel && shouldCancel(); };
    AvInputPtr format;
    int status = openLocalMedia(format, path);
    if (status < 0) {
        result.error = ffmpegError(status);
        return result;
    }
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0) {
        // No sound to hold: there is nothing to make a sample buffer for.
        result.error = waveformBufferError();
        return result;
    }
    const AVStream* audio = format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(audio->codecpar->codec_id);
    if (!codec) {
        result.error = ffmpegError(AVERROR_DECODER_NOT_FOUND);
        return result;
    }
    AvCodecContextPtr decoder(avcodec_alloc_context3(codec));
    AvPacketPtr packet(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    if (!decoder || !packet || !frame) {
        result.error = waveformBufferError();
        return result;
    }
    if ((status = avcodec_parameters_to_context(decoder.get(), audio->codecpar)) < 0 ||
        (status = avcodec_open2(decoder.get(), codec, nullptr)) < 0) {
        result.error = ffmpegError(status);
        return result;
    }
    // For progress only: the container's idea of the length.
    const double expected = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0.0;
    // Falls back to 1 because the rate is a divisor below.
    const int sampleRate = decoder->sample_rate > 0 ? decoder->sample_rate : 1;
    PeakAccumulator peaks(target);
    std::vector<float> channel;
    // Below zero, so that the first decoded frame is reported even at a fraction near 0.
    double lastReported = -1.0;
    // Takes frames until the decoder has none to give, so the status returned is always negative:
    // AVERROR(EAGAIN) asks for another packet and AVERROR_EOF means it is finished.
    // AVERROR_PATCHWELCOME also carries the news that firstChannel could not read the format.
    const auto drain = [&]() -> int {
        while (true) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got < 0)
                return got;
            if (!firstChannel(frame.get(), channel)) {
                av_frame_unref(frame.get());
                return AVERROR_PATCHWELCOME;
            }
            peaks.add(channel.data(), channel.size());
            av_frame_unref(frame.get());
            if (progress && expected > 0.0) {
                // Capped because the decoded sound can outrun the length the container states.
                const double fraction = std::min(1.0, double(peaks.sampleCount()) / sampleRate / expected);
                if (fraction - lastReported >= 0.01) {
                    lastReported = fraction;
                    progress(fraction);
                }
            }
        }
    };
    bool ended = false;
    while (!ended) {
        if (cancelled()) {
            result.cancelled = true;
            return result;
        }
        status = av_read_frame(format.get(), packet.get());
        if (status == AVERROR_EOF) {
            // A null packet makes the decoder release the frames it still holds; the drain below
            // collects them before the loop ends.
            avcodec_send_packet(decoder.get(), nullptr);
            ended = true;
        } else if (status < 0) {
            result.error = ffmpegError(status);
            return result;
        } else {
            // Packets of other streams are dropped; status then still holds the success of the
            // read.
            if (packet->stream_index == stream)
                status = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do.
            if (status < 0 && status != AVERROR_INVALIDDATA) {
                result.error = ffmpegError(status);
                return result;
            }
        }
        status = drain();
        if (status == AVERROR_PATCHWELCOME) {
            result.error = waveformChannelDataError();
            return result;
        }
        if (status < 0 && status != AVERROR(EAGAIN) && status != AVERROR_EOF &&
            status != AVERROR_INVALIDDATA) {
            result.error = ffmpegError(status);
            return result;
        }
    }
    // Length comes from the samples actually decoded, not from the container.
    result.frames = peaks.sampleCount();
    result.duration = double(result.frames) / sampleRate;
    result.peaks = peaks.finish();
    if (progress)
        progress(1.0);
    return result;
}

WaveformResult waveformOf(const DecodedAudio& sound, int target) {
    PeakAccumulator peaks(target);
    constexpr std::int64_t chunk = 8192;
    std::vector<float> left(chunk), right(chunk);
    for (std::int64_t at = 0; at < sound.frameCount(); at += chunk) {
        // Both channels are read, but only the left one is measured, and only as many samples as
        // the read returned.
        const std::int64_t got = sound.read(at, chunk, left.data(), right.data());
        peaks.add(left.data(), std::size_t(got));
    }
    WaveformResult result;
    result.frames = sound.frameCount();
    result.duration = sound.duration();
    result.peaks = peaks.finish();
    return result;
}

WaveformLoader::WaveformLoader(QObject* parent) : QObject(parent) {}

WaveformLoader::~WaveformLoader() {
    if (watcher_) {
        // The read stops at its next piece; nothing is delivered any more.
        watcher_->disconnect(this);
        watcher_->future().cancel();
    }
}

void WaveformLoader::load(const QString& path) {
    if (watcher_) {
        // Disconnected before it is cancelled: the finished handler looks at watcher_, so a late
        // signal from the old read would clear loading_ and query the new one. Deletion is
        // deferred because load may be called from a handler of this watcher's own signal.
        watcher_->disconnect(this);
        watcher_->future().cancel();
        watcher_->deleteLater();
    }
    loading_ = true;
    watcher_ = new QFutureWatcher<WaveformResult>(this);
    // Progress travels as whole thousandths, since a future reports integers: 0.25 is sent as 250
    // and divided back here.
    connect(watcher_, &QFutureWatcher<WaveformResult>::progressValueChanged, this,
            [this](int value) { emit progressed(value / 1000.0); });
    connect(watcher_, &QFutureWatcher<WaveformResult>::finished, this, [this] {
        // Cleared before the signal goes out, so a receiver finds the loader idle and may load
        // again.
        loading_ = false;
        // Cancelled reads end without a signal. A failed decode still arrives, as a result with
        // its error set.
        if (watcher_->future().isCanceled() || watcher_->future().resultCount() == 0)
            return;
        emit finished(watcher_->future().result());
    });
    // Set after the signals are connected, so none is missed. The task holds its own copy of the
    // path and never touches the loader, which may be gone before it ends.
    watcher_->setFuture(QtConcurrent::run([path](QPromise<WaveformResult>& promise) {
        promise.setProgressRange(0, 1000);
        // The promise tells whether the loader gave up.
        AppError error;
        const auto sound = CanvasAudioRenderer::decodeFile(
            path, &error, [&promise](double fraction) { promise.setProgressValue(int(fraction * 1000)); });
        WaveformResult result;
        if (sound)
            result = waveformOf(*sound);
        else
            result.error = error;
        if (!result.cancelled && !promise.isCanceled())
            promise.addResult(std::move(result));
    }));
}

} // namespace tavrello
