/*
 * Mixes audio layers into one stereo track and writes it, beside the copied video stream of a
 * rendered movie, into a new QuickTime file. LayerSource turns one media file into samples of the
 * mix format, either by decoding through a FIFO or from a copy already held in memory, and
 * Composer owns the input, output and encoder of a single run. composeAudio picks a file name and
 * passes control to composeAudioInto, which selects the layers, sets up the streams, then walks
 * the video packets and encodes the sound slightly ahead of each one. decodeFile and soundProblem
 * pull whole files through the same LayerSource. A layer whose file cannot be opened ends the
 * composition with an error, so leaveOutUnreadable has an effect only when it mutes such layers
 * beforehand.
 */
#include "CanvasAudioRenderer.h"

#include "document/AvPointers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(audioLog, "com.app.Tavrello.CanvasAudioRenderer")

constexpr AVRational sampleTimeBase{1, CanvasAudioRenderer::sampleRate};

// Keeps the FFmpeg status as the error's code. The path may also be the display text of a URL, as
// composeAudioInto passes for an asset that is not a local file; QFileInfo then keeps what follows
// the last slash.
AppError loadError(const QString& path, int status) {
    return AppError{QStringLiteral("FFmpeg"), status,
                    QStringLiteral("The audio file “%1” cannot be opened: %2")
                        .arg(QFileInfo(path).fileName(), ffmpegErrorText(status))};
}

// An empty result means the asset is not a local file; callers turn it into ENOENT instead of
// trying to open it.
QString layerPath(const AudioLayer& layer) {
    return layer.assetURL.isLocalFile() ? layer.assetURL.toLocalFile() : QString();
}

// One layer's sound, decoded from the file's beginning and resampled to the mix format
// as the mix asks for it.
class LayerSource {
public:
    long long start = 0; // first output sample
    long long end = 0;   // one past the last output sample
    float volume = 1.0f;
    long long consumed = 0;
    // Samples of the file's beginning that lie before the timeline's zero and are cut.
    long long skip = 0;

    // An FFmpeg status: negative when the file cannot be opened. hasAudio tells whether it
    // holds an audio stream.
    // shareable: whether the copy of the file another reader holds may be read instead of
    // decoding the file anew.
    int open(const QString& path, bool* hasAudio, int* audioStreams, bool shareable = true) {
        *hasAudio = false;
        *audioStreams = 0;
        int status = openLocalMedia(format_, path);
        if (status < 0)
            return status;
        // Counts all audio streams although only the first is decoded; composeAudioInto logs the
        // number.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                ++*audioStreams;
        // The first audio stream, as the file lists them.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                stream_ = int(i);
                break;
            }
        // A file without sound is not a failure: the status is 0 and hasAudio stays false.
        // Decoder, resampler and FIFO are then still null, so callers must check hasAudio before
        // they call mixInto or read.
        if (stream_ < 0)
            return 0;
        const AVCodecParameters* parameters = format_->streams[stream_]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            return AVERROR_DECODER_NOT_FOUND;
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_)
            return AVERROR(ENOMEM);
        // Brings the stream's codec settings into the context, which has to happen before the
        // decoder is opened.
        if ((status = avcodec_parameters_to_context(decoder_.get(), parameters)) < 0)
            return status;
        if ((status = avcodec_open2(decoder_.get(), codec, nullptr)) < 0)
            return status;
        AVChannelLayout input{};
        const AvChannelLayoutGuard inputGuard(&input);
        decodedChannelLayout(&input, decoder_.get());
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Converts sample rate, channel layout and sample format in one step. As each source ends
        // up as planar float stereo at the same rate, mixing is plain addition.
        status = avFill(resampler_, swr_alloc_set_opts2, &stereo, AV_SAMPLE_FMT_FLTP,
                        CanvasAudioRenderer::sampleRate, &input, decoder_->sample_fmt, decoder_->sample_rate,
                        0, nullptr);
        if (status >= 0 && input.nb_channels == 1) {
            // A mono recording plays at full level on both sides, not 3 dB down.
            const double matrix[2] = {1.0, 1.0};
            // Has to come before swr_init, which otherwise builds its own mono-to-stereo matrix.
            // The rows are the two outputs and the stride is 1 because there is one input channel.
            status = swr_set_matrix(resampler_.get(), matrix, 1);
        }
        if (status < 0 || (status = swr_init(resampler_.get())) < 0)
            return status;
        // 4096 samples is only the starting size; the FIFO grows when a write needs more room.
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, CanvasAudioRenderer::channels, 4096));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!fifo_ || !packet_ || !frame_)
            return AVERROR(ENOMEM);
        *hasAudio = true;
        // Looked up last, so the returned status and hasAudio always describe the file itself. A
        // null result leaves held_ empty and the samples are decoded here.
        if (shareable)
            held_ = DecodedAudio::held(path);
        return 0;
    }

    // The container's length in seconds, for example 2500000 units become 2.5. 0.0 stands for an
    // unknown length, so callers must not divide by it unchecked.
    double expectedSeconds() const {
        return format_ && format_->duration > 0 ? double(format_->duration) / AV_TIME_BASE : 0.0;
    }

    // Adds count samples of the layer, scaled by its volume, to left and right; past the
    // file's end the layer is silent. Negative FFmpeg status when decoding fails.
    int mixInto(float* left, float* right, int count) {
        // Here skip is a fixed offset added to each read and is never used up, unlike in the
        // decoding branch below. With skip 22050 and heldAt_ 1024 the read begins at frame 23074.
        if (held_) {
            // The copy playback holds: the same samples, without decoding the file again.
            scratchLeft_.resize(size_t(std::max(count, 1)));
            scratchRight_.resize(size_t(std::max(count, 1)));
            const std::int64_t got =
                held_->read(skip + heldAt_, count, scratchLeft_.data(), scratchRight_.data());
            for (std::int64_t i = 0; i < got; ++i) {
                left[i] += volume * scratchLeft_[size_t(i)];
                right[i] += volume * scratchRight_[size_t(i)];
            }
            // Moves on by count and not by got, so the position keeps step with the output after
            // the copy has run out.
            heldAt_ += count;
            consumed += count;
            return 0;
        }
        // Decoding runs from the file's beginning, so the part to cut is decoded and thrown away
        // in pieces. A skip of 10000 goes as 4096, 4096 and 1808 samples, and later calls find
        // skip at 0.
        while (skip > 0) {
            const int chunk = int(std::min<long long>(skip, 4096));
            if (const int status = fill(chunk); status < 0)
                return status;
            // The FIFO may hold more than the chunk, since decoded frames have their own size; the
            // surplus stays for the mix. It holds less only when the file has ended.
            const int dropped = std::min(chunk, av_audio_fifo_size(fifo_.get()));
            av_audio_fifo_drain(fifo_.get(), dropped);
            skip -= dropped;
            if (dropped < chunk) // the file ended before the timeline's zero
                skip = 0;
        }
        if (const int status = fill(count); status < 0)
            return status;
        // Falls short of count only after the file's end. The remaining output samples are left as
        // they are, which keeps what other layers have already added there.
        const int available = std::min(count, av_audio_fifo_size(fifo_.get()));
        scratchLeft_.resize(size_t(std::max(available, 1)));
        scratchRight_.resize(size_t(std::max(available, 1)));
        void* planes[2] = {scratchLeft_.data(), scratchRight_.data()};
        const int got = available > 0 ? av_audio_fifo_read(fifo_.get(), planes, available) : 0;
        // Adds to the buffers instead of overwriting them, because all layers of a frame share
        // them; the caller must clear them first.
        for (int i = 0; i < got; ++i) {
            left[i] += volume * scratchLeft_[size_t(i)];
            right[i] += volume * scratchRight_[size_t(i)];
        }
        consumed += count;
        return 0;
    }

    // Reads up to count samples of the file as they are (no volume, nothing cut) into left
    // and right; the number read, 0 once the file has ended, or a negative FFmpeg status.
    int read(float* left, float* right, int count) {
        // Advances by the number actually read, so calls after the end keep returning 0. It shares
        // heldAt_ and the FIFO with mixInto, so one source should be used through one of the two
        // methods only.
        if (held_) {
            const std::int64_t got = held_->read(heldAt_, count, left, right);
            heldAt_ += got;
            return int(got);
        }
        if (const int status = fill(count); status < 0)
            return status;
        // The last block may be short before the 0 that signals the end: 10000 samples asked for
        // in blocks of 4096 come as 4096, 4096, 1808 and 0.
        const int available = std::min(count, av_audio_fifo_size(fifo_.get()));
        void* planes[2] = {left, right};
        return available > 0 ? av_audio_fifo_read(fifo_.get(), planes, available) : 0;
    }

private:
    // Decodes until the FIFO holds at least the needed samples or the file has ended. It returns 0
    // in both cases, so callers must look at the FIFO's size to learn how much there is.
    int fill(int needed) {
        while (av_audio_fifo_size(fifo_.get()) < needed && !finished_) {
            // The decoder is asked for a frame first and fed only when it reports EAGAIN, because
            // one packet may yield several frames or none.
            int status = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (status == AVERROR(EAGAIN)) {
                status = av_read_frame(format_.get(), packet_.get());
                if (status == AVERROR_EOF) {
                    // A null packet puts the decoder into draining: it hands out the frames it
                    // still holds and then reports AVERROR_EOF, which ends the loop below.
                    avcodec_send_packet(decoder_.get(), nullptr);
                    continue;
                }
                if (status < 0)
                    return status;
                if (packet_->stream_index == stream_)
                    status = avcodec_send_packet(decoder_.get(), packet_.get());
                // Released for packets of other streams too, and before the status check, so that
                // no return leaves a packet referenced.
                av_packet_unref(packet_.get());
                // A damaged packet is skipped, as players do.
                if (status < 0 && status != AVERROR_INVALIDDATA)
                    return status;
                continue;
            }
            if (status == AVERROR_EOF) {
                // Null input makes the resampler give up the samples its filter was holding back;
                // without this the end of the sound would be lost.
                if ((status = resample(nullptr, 0)) < 0)
                    return status;
                finished_ = true;
                break;
            }
            if (status < 0)
                return status;
            // extended_data is used because planar sound with more than eight channels does not
            // fit into the frame's data array.
            status = resample(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
            av_frame_unref(frame_.get());
            if (status < 0)
                return status;
        }
        return 0;
    }

    // Converts one block into the FIFO and returns 0 or a negative FFmpeg status. Null input with
    // count 0 flushes the resampler.
    int resample(const uint8_t** input, int count) {
        // An upper bound that includes samples still inside the resampler. For 1024 input samples
        // at half the mix rate it is at least about 2048, and the number really converted may be
        // lower.
        const int room = swr_get_out_samples(resampler_.get(), count);
        if (room <= 0)
            return 0;
        bufferLeft_.resize(size_t(room));
        bufferRight_.resize(size_t(room));
        uint8_t* output[2] = {reinterpret_cast<uint8_t*>(bufferLeft_.data()),
                              reinterpret_cast<uint8_t*>(bufferRight_.data())};
        const int converted = swr_convert(resampler_.get(), output, room, input, count);
        if (converted < 0)
            return converted;
        void* planes[2] = {bufferLeft_.data(), bufferRight_.data()};
        // A short write means that the FIFO could not grow, hence the out-of-memory status.
        return converted > 0 && av_audio_fifo_write(fifo_.get(), planes, converted) < converted
                   ? AVERROR(ENOMEM)
                   : 0;
    }

    AvInputPtr format_;
    AvCodecContextPtr decoder_;
    SwrContextPtr resampler_;
    AvAudioFifoPtr fifo_;
    AvPacketPtr packet_;
    AvFramePtr frame_;
    // -1 until open has found an audio stream.
    int stream_ = -1;
    // Set once both decoder and resampler are flushed; from then on fill returns at once and the
    // FIFO only empties.
    bool finished_ = false;
    // Null when this source decodes the file itself.
    std::shared_ptr<const DecodedAudio> held_;
    std::int64_t heldAt_ = 0; // the next frame read from held_ (after skip, when mixing)
    // Members so that their memory is reused from call to call: the buffer pair takes the
    // resampler's output, the scratch pair one layer's samples before the volume is applied.
    std::vector<float> bufferLeft_, bufferRight_, scratchLeft_, scratchRight_;
};

// The composed file being written: the movie's video copied, one AAC track of the mix.
// Members are released in reverse order: the output (closing its file) before the input.
struct Composer {
    AvInputPtr input;
    AvOutputPtr output;
    // Null when no layer contributes sound; the audio steps of composeAudioInto test this pointer.
    AvCodecContextPtr encoder;
    AvFramePtr frame;
    AvPacketPtr packet;      // audio packets from the encoder
    AvPacketPtr videoPacket; // video packets read from the movie
    // Both streams belong to output and must not be used after it is released.
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    int videoIn = -1;
    bool fileOpen = false;
    // Text of a failure while mixing or encoding, kept here because those steps return only a
    // bool.
    QString error;

    // Writes each packet the encoder has ready. It runs after every frame sent and once more after
    // the final flush.
    bool drainAudio() {
        for (;;) {
            int status = avcodec_receive_packet(encoder.get(), packet.get());
            // EAGAIN means the encoder wants more sound and AVERROR_EOF that it is fully flushed;
            // both are the normal end of draining.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return true;
            if (status < 0) {
                error = ffmpegErrorText(status);
                return false;
            }
            // avformat_write_header may replace the time base requested for the stream, so the
            // timestamps are converted even though both started out equal.
            av_packet_rescale_ts(packet.get(), encoder->time_base, audioOut->time_base);
            packet->stream_index = audioOut->index;
            // Takes over the packet's reference and leaves the packet blank, so it needs no unref
            // before the next receive.
            if ((status = av_interleaved_write_frame(output.get(), packet.get())) < 0) {
                error = ffmpegErrorText(status);
                return false;
            }
        }
    }
};

// The result of the removal is ignored: the caller is already reporting a failure or a
// cancellation, and a leftover file does not change that.
void removeQuietly(const QString& path) {
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

// Reopens the finished file and logs what it contains. It returns nothing, so a bad finding here
// does not turn a completed export into a failed one.
void verify(const QString& path) {
    AvInputPtr format;
    const int status = openLocalMedia(format, path);
    if (status < 0) {
        qCCritical(audioLog).noquote()
            << QStringLiteral("Error verifying final asset: %1").arg(ffmpegErrorText(status));
        return;
    }
    int video = 0, audio = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        video += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        audio += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    }
    const double seconds = format->duration > 0 ? double(format->duration) / AV_TIME_BASE : 0.0;
    format.reset();
    qCInfo(audioLog) << "=== FINAL ASSET VERIFICATION ===";
    qCInfo(audioLog).noquote() << QStringLiteral("Final asset has %1 video tracks").arg(video);
    qCInfo(audioLog).noquote() << QStringLiteral("Final asset has %1 audio tracks").arg(audio);
    qCInfo(audioLog).noquote() << QString::asprintf("Final asset duration: %.3f seconds", seconds);
    if (audio > 0)
        qCInfo(audioLog) << "SUCCESS: Final asset contains audio tracks - audio should be present in export";
    else
        qCCritical(audioLog)
            << "WARNING: Final asset has no audio tracks - audio may not be included in export!";
}

} // namespace

// Rounds to the nearest sample. Layer starts and ends both pass through here, so two layers that
// meet at the same time in seconds share a sample boundary, with no gap or overlap. Negative times
// give negative samples; at a rate of 48000, -0.5 would be -24000.
long long CanvasAudioRenderer::sampleAt(double seconds) {
    return std::llround(seconds * sampleRate);
}

// Reads only what the container tells, without decoding, so damaged sound goes unnoticed here;
// soundProblem finds that. A file without an audio stream sets no error.
CanvasAudioRenderer::FileDescription CanvasAudioRenderer::describeFile(const QString& path) {
    FileDescription description;
    AvInputPtr format;
    const int status = path.isEmpty() ? AVERROR(ENOENT) : openLocalMedia(format, path);
    if (status < 0) {
        description.error = loadError(path, status).message;
        return description;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        // The post-increment makes only the first audio stream set the duration, the same stream
        // LayerSource decodes. A stream length of 96000 in units of 1/48000 gives 2.0 seconds. If
        // the stream has none, the container's length is used, with the negative "unknown" value
        // raised to 0.
        if (description.audioStreams++ == 0)
            description.duration = stream->duration > 0
                                       ? double(stream->duration) * av_q2d(stream->time_base)
                                       : double(std::max<int64_t>(format->duration, 0)) / AV_TIME_BASE;
    }
    return description;
}

std::shared_ptr<const DecodedAudio> CanvasAudioRenderer::decodeFile(const QString& path, AppError* error,
                                                                    const DecodedAudio::Progress& progress) {
    // The function passed in captures path by reference, so it must not be kept beyond this call.
    return DecodedAudio::shared(
        path,
        [&path](const DecodedAudio::Progress& report, AppError* failure) -> std::shared_ptr<DecodedAudio> {
            // Fills the caller's error and yields the null pointer that stands for failure, so
            // each failing step can return it directly.
            const auto failed = [&](int status) -> std::shared_ptr<DecodedAudio> {
                *failure = loadError(path, status);
                return nullptr;
            };
            LayerSource source;
            bool hasAudio = false;
            int audioStreams = 0;
            // shareable is false because this run produces the decoded copy and must read the file
            // itself.
            if (const int status = source.open(path, &hasAudio, &audioStreams, false); status < 0)
                return failed(status);
            if (!hasAudio)
                return failed(AVERROR_STREAM_NOT_FOUND);
            // For progress only: the container's idea of the length.
            const double expected = source.expectedSeconds();
            auto sound = std::make_shared<DecodedAudio>();
            constexpr int chunk = 4096;
            std::vector<float> left(chunk), right(chunk);
            double reported = 0.0;
            for (;;) {
                const int got = source.read(left.data(), right.data(), chunk);
                if (got < 0)
                    return failed(got);
                if (got == 0)
                    break;
                sound->append(left.data(), right.data(), got);
                if (report && expected > 0.0) {
                    // Limited to 1 because the container's length may be an estimate shorter than
                    // the real sound.
                    const double fraction = std::min(1.0, sound->duration() / expected);
                    // Reports in steps of at least one percent instead of after each block of 4096
                    // samples; for an expected 200 seconds that is about once per 2 seconds of
                    // sound.
                    if (fraction - reported >= 0.01) {
                        reported = fraction;
                        report(fraction);
                    }
                }
            }
            // Sent even when the expected length was unknown and no step was reported before.
            if (report)
                report(1.0);
            return sound;
        },
        error, progress);
}

// Reads the sound to its end, because damage in the middle of a file shows up only there and would
// otherwise stop composeAudioInto halfway. No value means the file can be mixed. A copy held in
// memory is used when there is one, which spares the decoding.
std::optional<AppError> CanvasAudioRenderer::soundProblem(const QString& path) {
    if (path.isEmpty())
        return loadError(path, AVERROR(ENOENT));
    LayerSource source;
    bool hasAudio = false;
    int audioStreams = 0;
    if (const int status = source.open(path, &hasAudio, &audioStreams); status < 0)
        return loadError(path, status);
    if (!hasAudio)
        return loadError(path, AVERROR_STREAM_NOT_FOUND);
    constexpr int chunk = 4096;
    std::vector<float> left(chunk), right(chunk);
    long long total = 0;
    for (;;) {
        const int got = source.read(left.data(), right.data(), chunk);
        if (got < 0)
            return loadError(path, got);
        if (got == 0)
            break;
        total += got;
    }
    // A stream that opens but yields no samples at all counts as unreadable too.
    if (total == 0)
        return loadError(path, AVERROR_INVALIDDATA);
    return std::nullopt;
}

// Mutes, in the caller's own list, the layers whose sound cannot be read, and returns their files.
QStringList CanvasAudioRenderer::leaveOutUnreadable(std::vector<AudioLayer>& layers, double movieLength) {
    // Determined once before the loop, so muting a layer below cannot change which of the others
    // are tested.
    const bool solo = AudioLayer::anySolo(layers);
    QStringList leftOut;
    for (AudioLayer& layer : layers) {
        // Layers that would not be heard are not tested, which saves reading them in full. The
        // negated comparison also passes over a start time that is not a number.
        if (!layer.isAudible(solo) || !(layer.startTime < movieLength))
            continue;
        const QString path = layerPath(layer);
        const QString file = path.isEmpty() ? layer.assetURL.toDisplayString() : path;
        if (const std::optional<AppError> problem = soundProblem(path)) {
            qCWarning(audioLog).noquote()
                << QStringLiteral("Left out of the mix: %1: %2").arg(file, problem->message);
            // Silenced rather than removed: which layers are solo, and so what the others
            // play, stays as the user set it.
            layer.isMuted = true;
            leftOut.append(file);
        }
    }
    // A file used by several layers is named once, and the order does not depend on that of the
    // layers.
    leftOut.sort();
    leftOut.removeDuplicates();
    return leftOut;
}

// A new UUID in the name keeps runs that share a folder from writing to the same file. The folder
// is not created here.
CanvasAudioRenderer::Outcome CanvasAudioRenderer::composeAudio(const QString& moviePath,
                                                               const std::vector<AudioLayer>& layers,
                                                               double movieLength,
                                                               const std::atomic<bool>* cancel,
                                                               const QString& outputFolder) {
    const QString folder = outputFolder.isEmpty() ? QDir::tempPath() : outputFolder;
    return composeAudioInto(
        moviePath, layers, movieLength,
        QDir(folder).filePath(QStringLiteral("composed_video_%1.mov")
                                  .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())),
        cancel);
}

// On success the outcome holds the new path and the file at moviePath is deleted. On failure or
// cancellation that movie stays in place, so the caller can still use it or try again.
CanvasAudioRenderer::Outcome CanvasAudioRenderer::composeAudioInto(const QString& moviePath,
                                                                   const std::vector<AudioLayer>& layers,
                                                                   double movieLength,
                                                                   const QString& outputPath,
                                                                   const std::atomic<bool>* cancel) {
    Outcome outcome;
    // A null pointer means the run cannot be cancelled. Relaxed order is enough because the flag
    // guards no other data.
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    Composer c;
    int status = openLocalMedia(c.input, moviePath);
    if (status < 0) {
        outcome.error =
            AppError{QStringLiteral("FFmpeg"), status,
                     QStringLiteral("The rendered movie cannot be opened: %1").arg(ffmpegErrorText(status))};
        return outcome;
    }
    for (unsigned i = 0; i < c.input->nb_streams; ++i)
        if (c.input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            c.videoIn = int(i);
            break;
        }
    if (c.videoIn < 0) {
        outcome.error = tavrelloError(110, QStringLiteral("No video track found in video asset"));
        return outcome;
    }

    // The upper limit for every audio position below; a negative movie length becomes 0, which
    // leaves no room for sound.
    const long long totalSamples = std::max(0LL, sampleAt(movieLength));
    std::vector<std::unique_ptr<LayerSource>> sources;
    // Indexed by layer, because sources holds only the contributing layers and its indexes do not
    // match.
    std::vector<bool> sounds(layers.size(), false); // whether a layer contributes to the mix
    qCInfo(audioLog) << "=== PROCESSING AUDIO LAYERS FOR COMPOSITION ===";
    int added = 0;
    // What playback plays is what is mixed: the unmuted layers, only the solo ones when any is.
    const bool solo = AudioLayer::anySolo(layers);
    for (size_t i = 0; i < layers.size(); ++i) {
        const AudioLayer& layer = layers[i];
        qCInfo(audioLog).noquote() << QStringLiteral("Processing audio layer %1: %2").arg(i).arg(layer.name);
        if (layer.isMuted) {
            qCInfo(audioLog).noquote() << QStringLiteral("  -> SKIPPING: Audio layer %1 is muted").arg(i);
            continue;
        }
        if (!layer.isAudible(solo)) {
            qCInfo(audioLog).noquote()
                << QStringLiteral("  -> SKIPPING: Audio layer %1 is not solo while another layer is").arg(i);
            continue;
        }
        const QString path = layerPath(layer);
        auto source = std::make_unique<LayerSource>();
        bool hasAudio = false;
        int audioStreams = 0;
        // An asset that is not a local file is treated like a missing one: both end the whole
        // composition, while a file that merely has no audio stream is skipped.
        status = path.isEmpty() ? AVERROR(ENOENT) : source->open(path, &hasAudio, &audioStreams);
        if (status < 0) {
            outcome.error = loadError(path.isEmpty() ? layer.assetURL.toDisplayString() : path, status);
            return outcome;
        }
        if (!hasAudio) {
            qCCritical(audioLog).noquote()
                << QStringLiteral("  -> ERROR: No audio track found in audio layer at URL: %1").arg(path);
            continue;
        }
        qCInfo(audioLog).noquote() << QStringLiteral("  -> Found %1 audio tracks in asset").arg(audioStreams);
        const double start = layer.startTime;
        // Cut off at the movie's end: with a movie of 10 seconds, a layer starting at 8 with a
        // duration of 5 gets 2.
        const double length = std::min(movieLength - start, layer.duration);
        qCInfo(audioLog).noquote() << QStringLiteral("  -> Audio timing for layer %1:").arg(i);
        qCInfo(audioLog).noquote() << QString::asprintf("     Start time: %.3f seconds", start);
        qCInfo(audioLog).noquote() << QString::asprintf("     Original duration: %.3f seconds",
                                                        layer.duration);
        qCInfo(audioLog).noquote() << QString::asprintf("     Calculated duration: %.3f seconds", length);
        qCInfo(audioLog).noquote() << QString::asprintf("     Video duration: %.3f seconds", movieLength);
        // A layer that starts at or after the movie's end (or has no length) adds nothing.
        if (!std::isfinite(start) || !std::isfinite(length) || !(start < movieLength) || !(length > 0.0)) {
            qCInfo(audioLog).noquote()
                << QStringLiteral("  -> SKIPPING: Audio layer %1 lies outside the movie").arg(i);
            continue;
        }
        // start and length are finite here thanks to the check above, which llround needs for a
        // defined result.
        source->start = std::max(0LL, sampleAt(start));
        source->end = std::min(totalSamples, sampleAt(start + length));
        source->volume = float(layer.volume);
        // Sound before the timeline's zero is cut: the rest of the layer plays from 0.
        if (start < 0.0) {
            // For a layer starting at -2 seconds with a duration of 5, the end lies at 3 seconds
            // and two seconds are skipped, so its seconds 2 to 5 play from 0 to 3.
            source->start = 0;
            source->skip = -sampleAt(start);
        }
        // Catches layers that end before the timeline's zero, such as a start of -5 with a
        // duration of 3, and those shorter than one sample after rounding.
        if (source->end <= source->start)
            continue;
        ++added;
        sounds[i] = true;
        // The logged ID is a constant because all layers are mixed into the single audio stream,
        // which is created after the video stream.
        qCInfo(audioLog).noquote() << QStringLiteral("     Track ID: %1").arg(2);
        qCInfo(audioLog).noquote()
            << QStringLiteral("  -> SUCCESS: Added audio layer %1 to composition track %2").arg(i).arg(2);
        qCInfo(audioLog).noquote() << QString::asprintf("     Final position: start=%.3f, duration=%.3f",
                                                        start, length);
        sources.push_back(std::move(source));
    }
    qCInfo(audioLog) << "=== AUDIO COMPOSITION SUMMARY ===";
    qCInfo(audioLog).noquote() << QStringLiteral("Total audio layers processed: %1").arg(layers.size());
    qCInfo(audioLog).noquote() << QStringLiteral("Tracks actually added to composition: %1").arg(added);
    qCInfo(audioLog).noquote()
        << QStringLiteral("Final composition audio tracks: %1").arg(sources.empty() ? 0 : 1);
    if (sources.empty())
        qCCritical(audioLog) << "WARNING: No audio tracks were added to the composition!";
    qCInfo(audioLog) << "=== APPLYING VOLUME SETTINGS ===";
    // Only logs; the volume itself is applied in LayerSource::mixInto.
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].isMuted)
            qCInfo(audioLog).noquote() << QStringLiteral("Skipping volume for muted layer %1").arg(i);
        else if (!layers[i].isAudible(solo))
            qCInfo(audioLog).noquote() << QStringLiteral("Skipping volume for layer %1, not solo").arg(i);
        else if (sounds[i])
            qCInfo(audioLog).noquote() << QString::asprintf(
                "Applied volume %.2f to audio layer %d (track ID: %d)", layers[i].volume, int(i), 2);
        else
            qCCritical(audioLog).noquote()
                << QStringLiteral("ERROR: No composition track found for audio layer %1").arg(i);
    }
    qCInfo(audioLog).noquote() << QStringLiteral("Volume parameters applied: %1").arg(sources.size());

    qCInfo(audioLog) << "=== STARTING FINAL EXPORT WITH AUDIO ===";
    qCInfo(audioLog).noquote()
        << QStringLiteral("Export session output URL: %1").arg(QUrl::fromLocalFile(outputPath).toString());
    qCInfo(audioLog) << "Export session output file type: QuickTime movie";
    qCInfo(audioLog).noquote() << QStringLiteral("Export session has audio mix: %1")
                                      .arg(sources.empty() ? QStringLiteral("NO") : QStringLiteral("YES"));

    // For failures before the header is written; exportFailed below covers the later ones and adds
    // the reason.
    const auto setupFailed = [&] {
        outcome.error =
            tavrelloError(111, QStringLiteral("Failed to create export session for audio composition"));
        removeQuietly(outputPath);
        return outcome;
    };
    const auto exportFailed = [&](const QString& text) {
        qCCritical(audioLog).noquote() << QStringLiteral("EXPORT FAILED: %1").arg(text);
        outcome.error =
            tavrelloError(112, QStringLiteral("Failed to export audio composition: %1").arg(text));
        removeQuietly(outputPath);
        return outcome;
    };

    // Output: the movie's video stream copied as it is.
    if (avFill(c.output, avformat_alloc_output_context2, nullptr, "mov", nullptr) < 0 || !c.output)
        return setupFailed();
    AVStream* videoIn = c.input->streams[c.videoIn];
    c.videoOut = avformat_new_stream(c.output.get(), nullptr);
    if (!c.videoOut || avcodec_parameters_copy(c.videoOut->codecpar, videoIn->codecpar) < 0)
        return setupFailed();
    // Only a request: writing the header may change it, which is why the video packets are
    // rescaled below. The two frame rates are set by hand because they are fields of the stream
    // that copying codecpar does not carry over.
    c.videoOut->time_base = videoIn->time_base;
    c.videoOut->avg_frame_rate = videoIn->avg_frame_rate;
    c.videoOut->r_frame_rate = videoIn->r_frame_rate;

    // Without a contributing layer no audio stream is created and the result holds the video
    // alone.
    if (!sources.empty()) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        c.audioOut = aac ? avformat_new_stream(c.output.get(), nullptr) : nullptr;
        c.encoder.reset(aac ? avcodec_alloc_context3(aac) : nullptr);
        if (!c.audioOut || !c.encoder)
            return setupFailed();
        // The same format LayerSource delivers, so mixed samples go to the encoder unconverted.
        // With a time base of one sample, a frame's pts is simply its first sample's number.
        c.encoder->sample_rate = sampleRate;
        c.encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c.encoder->bit_rate = aacBitRate;
        c.encoder->time_base = sampleTimeBase;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&c.encoder->ch_layout, &stereo);
        // The container stores the codec's setup data in its header instead of in the packets. The
        // flag works only if set before the encoder is opened.
        if (c.output->oformat->flags & AVFMT_GLOBALHEADER)
            c.encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The parameters are copied after opening, since the encoder produces its setup data only
        // then.
        if (avcodec_open2(c.encoder.get(), aac, nullptr) < 0 ||
            avcodec_parameters_from_context(c.audioOut->codecpar, c.encoder.get()) < 0)
            return setupFailed();
        c.audioOut->time_base = sampleTimeBase;
        c.frame.reset(av_frame_alloc());
        if (!c.frame)
            return setupFailed();
    }
    c.packet.reset(av_packet_alloc());
    c.videoPacket.reset(av_packet_alloc());
    if (!c.packet || !c.videoPacket)
        return setupFailed();

    status = openLocalOutput(&c.output->pb, outputPath);
    if (status < 0)
        return setupFailed();
    c.fileOpen = true;
    if ((status = avformat_write_header(c.output.get(), nullptr)) < 0)
        return exportFailed(ffmpegErrorText(status));

    // Samples per encoder frame. The fallback also serves runs without an encoder, where the value
    // only pads the target passed to writeAudioUntil.
    const int frameSize = c.encoder && c.encoder->frame_size > 0 ? c.encoder->frame_size : 1024;
    std::vector<float> left(static_cast<size_t>(frameSize)), right(static_cast<size_t>(frameSize));
    // The first sample not yet encoded. It only moves forward, which the sources rely on because
    // they hand out their samples strictly in sequence.
    long long nextSample = 0;
    // Mixes and encodes the sound up to the given sample (never past the movie's end).
    const auto writeAudioUntil = [&](long long until) -> bool {
        if (!c.encoder)
            return true;
        until = std::min(until, totalSamples);
        while (nextSample < until) {
            // Limited by the movie's end and not by until, because only the last frame may be
            // short. With 1024 per frame and until at 1500, two full frames are written and
            // nextSample becomes 2048; a total of 2500 samples ends with a frame of 452.
            const int count = int(std::min<long long>(frameSize, totalSamples - nextSample));
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            for (auto& source : sources) {
                // The part of the layer that falls into this frame. For the frame from 1024 to
                // 2048 and a layer starting at 1500, offset is 476 and 548 samples are mixed.
                const long long from = std::max(nextSample, source->start);
                const long long to = std::min(nextSample + count, source->end);
                if (from >= to)
                    continue;
                const int offset = int(from - nextSample);
                const int mixStatus =
                    source->mixInto(left.data() + offset, right.data() + offset, int(to - from));
                if (mixStatus < 0) {
                    c.error = ffmpegErrorText(mixStatus);
                    return false;
                }
            }
            // The encoder may still refer to the previous buffer, so each frame gets a new one.
            // Unref also resets the fields, which is why they are all set again.
            av_frame_unref(c.frame.get());
            c.frame->nb_samples = count;
            c.frame->format = AV_SAMPLE_FMT_FLTP;
            c.frame->sample_rate = sampleRate;
            av_channel_layout_copy(&c.frame->ch_layout, &c.encoder->ch_layout);
            if (av_frame_get_buffer(c.frame.get(), 0) < 0) {
                c.error = ffmpegErrorText(AVERROR(ENOMEM));
                return false;
            }
            std::copy_n(left.data(), count, reinterpret_cast<float*>(c.frame->data[0]));
            std::copy_n(right.data(), count, reinterpret_cast<float*>(c.frame->data[1]));
            c.frame->pts = nextSample;
            const int sendStatus = avcodec_send_frame(c.encoder.get(), c.frame.get());
            if (sendStatus < 0) {
                c.error = ffmpegErrorText(sendStatus);
                return false;
            }
            // Emptying the encoder after each frame keeps it ready to accept the next one.
            if (!c.drainAudio())
                return false;
            nextSample += count;
        }
        return true;
    };

    // Video packets in file order; before each one, the sound up to a little past its time,
    // so that the muxer interleaves without holding the whole movie in memory.
    AVPacket* packet = c.videoPacket.get();
    for (;;) {
        // Checked before each packet is read. A cancelled run sets no error and leaves no partial
        // file; once the last packet has been read, the flag has no further effect.
        if (cancelled()) {
            removeQuietly(outputPath);
            outcome.cancelled = true;
            return outcome;
        }
        status = av_read_frame(c.input.get(), packet);
        if (status == AVERROR_EOF)
            break;
        if (status < 0)
            return exportFailed(ffmpegErrorText(status));
        // Drops all other streams, so sound the movie already had does not reach the result.
        if (packet->stream_index != c.videoIn) {
            av_packet_unref(packet);
            continue;
        }
        // Packets arrive in decoding order, in which dts rises steadily while pts may jump back
        // and forth with reordered frames.
        const int64_t when = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const long long sample =
            when == AV_NOPTS_VALUE ? nextSample : av_rescale_q(when, videoIn->time_base, sampleTimeBase);
        // With video units of 1/600 second and a mix rate of 48000, a packet at 300 lies at sample
        // 24000, and with 1024 per frame sound is written up to at least 25024. A packet without a
        // timestamp advances the sound by one frame.
        if (!writeAudioUntil(sample + frameSize)) {
            av_packet_unref(packet);
            return exportFailed(c.error);
        }
        av_packet_rescale_ts(packet, videoIn->time_base, c.videoOut->time_base);
        packet->stream_index = c.videoOut->index;
        // The byte position in the source file has no meaning in the new one; -1 marks it as
        // unknown.
        packet->pos = -1;
        if ((status = av_interleaved_write_frame(c.output.get(), packet)) < 0)
            return exportFailed(ffmpegErrorText(status));
    }
    // Writes the sound that follows the last video packet. Where no layer plays, the cleared
    // buffers are encoded as silence, so the track reaches the movie's full length.
    if (!writeAudioUntil(totalSamples))
        return exportFailed(c.error);
    if (c.encoder) {
        // A null frame flushes the encoder; the packets it was still holding are written by the
        // drain that follows.
        if ((status = avcodec_send_frame(c.encoder.get(), nullptr)) < 0)
            return exportFailed(ffmpegErrorText(status));
        if (!c.drainAudio())
            return exportFailed(c.error);
    }
    // Writes the index that players need to read the file, so it must come after the last packet.
    if ((status = av_write_trailer(c.output.get())) < 0)
        return exportFailed(ffmpegErrorText(status));
    // Closed here and not left to Composer's destructor, so that a failure can still be reported
    // and verify reads a finished file.
    if ((status = closeOutputFile(c.output.get())) < 0)
        return exportFailed(ffmpegErrorText(status));

    qCInfo(audioLog) << "=== EXPORT COMPLETED ===";
    qCInfo(audioLog) << "Export session status: completed";
    if (!QFile::exists(outputPath)) {
        outcome.error =
            tavrelloError(113, QStringLiteral("Audio composition file was not created successfully"));
        return outcome;
    }
    qCInfo(audioLog).noquote()
        << QStringLiteral("Successfully created audio composition at: %1").arg(outputPath);
    verify(outputPath);
    // The silent movie is not needed once the composed one exists.
    c.input.reset();
    // The input is released first because some platforms refuse to delete an open file. A failed
    // removal is ignored, as the composed movie is already complete.
    QFile::remove(moviePath);
    outcome.path = outputPath;
    return outcome;
}

} // namespace tavrello
