/*
 * Copies a media file into a folder under a fresh UUID name and turns the copy into MediaAsset
 * values, with a second asset for a video's sound on request. runMediaImport drives the sequence:
 * it vets the source, calls copyMediaFile, reads size and duration from the copy, and then has
 * extractAudio run one AudioExtraction on that copy. Failures travel back in outcome structs, and
 * cancellation is a shared atomic flag polled between blocks and packets. Each step that creates a
 * file removes its own unfinished output, so a caller cleans up just what earlier steps completed.
 * The work blocks its thread until it ends.
 */
#include "media/MediaImporter.h"

#include "document/AvPointers.h"
#include "document/MediaMetadataCache.h"
#include "document/RegularFile.h"
#include "export/CanvasAudioRenderer.h"
#include "export/VideoFrameReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace tavrello {

namespace {

Q_LOGGING_CATEGORY(importLog, "com.app.Tavrello.MediaImport")

bool isCancelled(const std::atomic<bool>* cancel) {
    // A null flag means the work cannot be cancelled. Relaxed order is enough because the flag
    // publishes no other data; a worker merely has to see it at one of its next polls.
    return cancel && cancel->load(std::memory_order_relaxed);
}

AppError ffmpegError(int status) {
    return AppError{QStringLiteral("FFmpeg"), status, ffmpegErrorText(status)};
}

void removeFile(const QString& path) {
    // An empty path or an absent file is a normal case here, so cleanup code may call this without
    // knowing how far a step got. A failed removal is logged and does not replace the error that
    // led to the cleanup.
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        qCWarning(importLog).noquote() << QStringLiteral("Could not remove %1").arg(path);
}

QString uuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The sound of a movie written into an M4A file. Members are released in reverse order:
// the output (closing its file) before the input.
class AudioExtraction {
public:
    // Keeps the pointer without owning it, so the flag must outlive run().
    AudioExtraction(const std::atomic<bool>* cancel) : cancel_(cancel) {}

    // Good for one call per object: the streams, contexts and sample counter are members and are
    // not reset. The order is fixed by the muxer: the stream's parameters must be complete before
    // the header is written, and the header must precede the packets. Every early return goes
    // through failed(), which knows from path_ whether there is a file to remove.
    ExtractionOutcome run(const QString& sourcePath, const QString& outputPath) {
        ExtractionOutcome outcome;
        int status = openLocalMedia(input_, sourcePath);
        if (status < 0)
            return failed(ffmpegError(status));
        // The first audio stream in container order wins; further sound tracks are left out.
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            if (input_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                in_ = input_->streams[i];
                break;
            }
        if (!in_)
            return failed(AudioExtractionError::make(AudioExtractionError::noAudioTrack));
        // "ipod" is FFmpeg's name for its M4A flavour of the MP4 muxer. Allocating the context
        // creates no file yet; that happens in openLocalOutput below.
        if (avFill(output_, avformat_alloc_output_context2, nullptr, "ipod",
                   outputPath.toUtf8().constData()) < 0 ||
            !output_)
            return failed(AudioExtractionError::make(AudioExtractionError::noExporter));
        out_ = avformat_new_stream(output_.get(), nullptr);
        if (!out_)
            return failed(AudioExtractionError::make(AudioExtractionError::noOutputTrack));
        packet_.reset(av_packet_alloc());
        if (!packet_)
            return failed(ffmpegError(AVERROR(ENOMEM)));
        // Sound that already is AAC goes over as it is; anything else is encoded.
        const bool copy = in_->codecpar->codec_id == AV_CODEC_ID_AAC;
        // Copying keeps the quality and needs no decoder, encoder or resampler, so those members
        // stay null on this path.
        if (copy) {
            if ((status = avcodec_parameters_copy(out_->codecpar, in_->codecpar)) < 0)
                return failed(ffmpegError(status));
            // The tag belongs to the source container and may be invalid in M4A; zero lets the
            // muxer choose its own.
            out_->codecpar->codec_tag = 0;
            // This is a request: avformat_write_header may settle on another time base, which is
            // why packets are rescaled to out_->time_base when they are written.
            out_->time_base = in_->time_base;
        } else if (const std::optional<AppError> error = openCoders())
            return failed(*error);

        if ((status = openLocalOutput(&output_->pb, outputPath)) < 0)
            return failed(ffmpegError(status));
        // Set after the open has succeeded, so an output that could not be opened is not removed
        // by failed().
        path_ = outputPath;
        if ((status = avformat_write_header(output_.get(), nullptr)) < 0)
            return failed(ffmpegError(status));
        status = copy ? copyPackets() : transcode();
        // Both loops return 0 when they stop for the flag, so it has to be tested before status;
        // otherwise a truncated file would be finished and reported as a success. An error that
        // coincides with a cancel also counts as cancelled.
        if (isCancelled(cancel_))
            return failed(AudioExtractionError::make(AudioExtractionError::cancelled), true);
        if (status < 0)
            return failed(ffmpegError(status));
        // The trailer writes the index without which an M4A file cannot be played. Closing is
        // checked as well, because buffered data may reach the disk only then and fail there.
        if ((status = av_write_trailer(output_.get())) < 0 || (status = closeOutputFile(output_.get())) < 0)
            return failed(ffmpegError(status));
        outcome.path = outputPath;
        return outcome;
    }

private:
    ExtractionOutcome failed(const AppError& error, bool cancelled = false) {
        output_.reset(); // closes the file before it is removed
        // path_ is empty when the failure came before the output was opened, and the call then
        // does nothing.
        removeFile(path_);
        ExtractionOutcome outcome;
        outcome.error = error;
        outcome.cancelled = cancelled;
        return outcome;
    }

    // Sets up the chain decoder, resampler, FIFO, encoder for sound that is not AAC. Returns an
    // error or nullopt; what was allocated before an error stays in the members and is released
    // with them.
    std::optional<AppError> openCoders() {
        const AVCodec* decoderCodec = avcodec_find_decoder(in_->codecpar->codec_id);
        if (!decoderCodec)
            return ffmpegError(AVERROR_DECODER_NOT_FOUND);
        decoder_.reset(avcodec_alloc_context3(decoderCodec));
        if (!decoder_)
            return ffmpegError(AVERROR(ENOMEM));
        // The decoder needs the stream's parameters, such as its extradata, before it is opened.
        int status = avcodec_parameters_to_context(decoder_.get(), in_->codecpar);
        if (status < 0 || (status = avcodec_open2(decoder_.get(), decoderCodec, nullptr)) < 0)
            return ffmpegError(status);

        const AVCodec* aac = avcodec_find_encoder_by_name("aac");
        encoder_.reset(aac ? avcodec_alloc_context3(aac) : nullptr);
        if (!encoder_)
            return AudioExtractionError::make(AudioExtractionError::noExporter);
        // The source's rate when AAC has it, else 48 kHz; mono stays mono, the rest is stereo.
        static constexpr std::array<int, 13> aacRates{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                      22050, 16000, 12000, 11025, 8000,  7350};
        const int rate = decoder_->sample_rate;
        // A 44100 Hz source stays at 44100, while 37800 Hz is not in the table and becomes 48000.
        encoder_->sample_rate =
            std::find(aacRates.begin(), aacRates.end(), rate) != aacRates.end() ? rate : 48000;
        // A 5.1 source has six channels and is mixed down to two by the resampler.
        const int channels = decoder_->ch_layout.nb_channels == 1 ? 1 : 2;
        av_channel_layout_default(&encoder_->ch_layout, channels);
        // Planar float is the sample format FFmpeg's own AAC encoder takes; the resampler and the
        // FIFO are built from this same field, so the three agree.
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // 96 kbit/s for each channel: 96000 for mono, 192000 for stereo.
        encoder_->bit_rate = 96000LL * channels;
        // One tick is one sample, so encodeFrames can use its running sample count as the
        // timestamp.
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        // MP4-type containers keep the codec configuration in the file header instead of in the
        // packets. The encoder must learn this before avcodec_open2, which produces that
        // configuration.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(encoder_.get(), aac, nullptr) < 0)
            return AudioExtractionError::make(AudioExtractionError::noExporter);
        // Has to follow the open, since the encoder fills in its extradata and frame size there.
        if ((status = avcodec_parameters_from_context(out_->codecpar, encoder_.get())) < 0)
            return ffmpegError(status);
        out_->time_base = encoder_->time_base;

        // A separate layout for the resampler's input side, needed just during this set-up because
        // swr_alloc_set_opts2 copies what it is given.
        AVChannelLayout input{};
        const AvChannelLayoutGuard inputGuard(&input);
        decodedChannelLayout(&input, decoder_.get());
        status =
            avFill(resampler_, swr_alloc_set_opts2, &encoder_->ch_layout, encoder_->sample_fmt,
                   encoder_->sample_rate, &input, decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
        if (status < 0 || (status = swr_init(resampler_.get())) < 0)
            return ffmpegError(status);
        // 4096 samples is a starting capacity and no limit: av_audio_fifo_write enlarges the
        // buffer when more arrives.
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, channels, 4096));
        frame_.reset(av_frame_alloc());
        if (!fifo_ || !frame_)
            return ffmpegError(AVERROR(ENOMEM));
        return std::nullopt;
    }

    // Moves the chosen stream's packets to the output undecoded. Returns 0 at the end of the input
    // and also on cancel; run() tells the two apart by the flag.
    int copyPackets() {
        for (;;) {
            if (isCancelled(cancel_))
                return 0;
            int status = av_read_frame(input_.get(), packet_.get());
            if (status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            if (packet_->stream_index != in_->index) {
                // The packet object is reused, so the data of a skipped video or subtitle packet
                // must be released before the next read.
                av_packet_unref(packet_.get());
                continue;
            }
            // Converts timestamps and duration between the two clocks: 90000 at 1/90000 s becomes
            // 48000 at 1/48000 s, one second in both.
            av_packet_rescale_ts(packet_.get(), in_->time_base, out_->time_base);
            packet_->stream_index = out_->index;
            // The byte position refers to the source file and means nothing in the output; -1
            // marks it unknown.
            packet_->pos = -1;
            // The muxer takes over the packet's reference and leaves the packet blank, so no unref
            // follows.
            if ((status = av_interleaved_write_frame(output_.get(), packet_.get())) < 0)
                return status;
        }
    }

    // Asks the decoder for a frame first and reads another packet only when it answers EAGAIN,
    // since one packet may yield several frames or none. Each frame passes through resample() into
    // the FIFO, and encodeFrames() takes whole encoder frames out. Returns 0 on cancel, as
    // copyPackets() does.
    int transcode() {
        AvFramePtr decoded(av_frame_alloc());
        if (!decoded)
            return AVERROR(ENOMEM);
        bool inputEnded = false;
        for (;;) {
            if (isCancelled(cancel_))
                return 0;
            int status = avcodec_receive_frame(decoder_.get(), decoded.get());
            if (status == AVERROR(EAGAIN)) {
                status = av_read_frame(input_.get(), packet_.get());
                // The null packet puts the decoder into draining mode, so it hands out the frames
                // it still holds and then reports EOF. inputEnded makes this happen once: should
                // the decoder ask for input again, EOF is returned as an error instead of looping
                // forever.
                if (status == AVERROR_EOF && !inputEnded) {
                    inputEnded = true;
                    avcodec_send_packet(decoder_.get(), nullptr);
                    continue;
                }
                if (status < 0)
                    return status;
                if (packet_->stream_index == in_->index)
                    status = avcodec_send_packet(decoder_.get(), packet_.get());
                // avcodec_send_packet keeps its own reference, so ours is dropped whether the
                // packet was sent, refused or belonged to another stream.
                av_packet_unref(packet_.get());
                // A damaged packet is skipped, as players do.
                if (status < 0 && status != AVERROR_INVALIDDATA)
                    return status;
                continue;
            }
            if (status == AVERROR_EOF)
                break;
            if (status < 0)
                return status;
            status = resample(const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
            av_frame_unref(decoded.get());
            if (status < 0 || (status = encodeFrames(false)) < 0)
                return status;
        }
        // The stages are emptied in the direction of flow: the resampler's tail goes into the
        // FIFO, the FIFO's remainder into the encoder, and the encoder's delayed packets into the
        // file. Another order would lose the end of the sound.
        int status = resample(nullptr, 0);
        if (status < 0 || (status = encodeFrames(true)) < 0)
            return status;
        if ((status = avcodec_send_frame(encoder_.get(), nullptr)) < 0)
            return status;
        return drainEncoder();
    }

    // Converts count samples per channel to the encoder's format and appends them to the FIFO. A
    // null samples pointer with count 0 flushes what the resampler still holds.
    int resample(const uint8_t** samples, int count) {
        // An upper bound that includes samples buffered inside the resampler; swr_convert reports
        // the real number. From 37800 to 48000 Hz, 1024 samples make about 1300.
        const int room = swr_get_out_samples(resampler_.get(), count);
        if (room <= 0)
            return 0;
        AvSamplesPtr planes;
        int status = avFill(planes, av_samples_alloc_array_and_samples, nullptr,
                            encoder_->ch_layout.nb_channels, room, encoder_->sample_fmt, 0);
        if (status < 0)
            return status;
        const int converted = swr_convert(resampler_.get(), planes.get(), room, samples, count);
        if (converted < 0)
            return converted;
        // A short write and a negative error code both fall below converted, so one test covers
        // them.
        if (converted > 0 &&
            av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes.get()), converted) < converted)
            return AVERROR(ENOMEM);
        return 0;
    }

    // Encodes whole frames from the buffer; at the end also the last, shorter one.
    int encodeFrames(bool last) {
        // AAC normally takes 1024 samples a frame; the fallback keeps the loop below moving if the
        // encoder states no size. With 2500 samples waiting, two frames of 1024 leave and 452
        // remain, which go out as a short frame when last is true.
        const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize ||
               (last && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            // The encoder may still hold a reference to the previous frame's buffer, so each round
            // drops ours and allocates a new one rather than overwriting it.
            av_frame_unref(frame_.get());
            // av_frame_get_buffer sizes the planes from the sample count, format and channel
            // layout, so these are set before it is called.
            frame_->nb_samples = count;
            frame_->format = encoder_->sample_fmt;
            frame_->sample_rate = encoder_->sample_rate;
            int status = av_channel_layout_copy(&frame_->ch_layout, &encoder_->ch_layout);
            if (status < 0 || (status = av_frame_get_buffer(frame_.get(), 0)) < 0)
                return status;
            if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), count) < count)
                return AVERROR(EIO);
            // Timestamps count samples from zero: 0, 1024, 2048 and so on. They follow the samples
            // written, so gaps in the source's own timestamps are not carried over.
            frame_->pts = nextSample_;
            nextSample_ += count;
            if ((status = avcodec_send_frame(encoder_.get(), frame_.get())) < 0)
                return status;
            // Packets are fetched after each frame, which keeps the encoder ready to accept the
            // next one.
            if ((status = drainEncoder()) < 0)
                return status;
        }
        return 0;
    }

    // Writes every packet the encoder has ready. EAGAIN means it wants more input and EOF that it
    // is fully flushed; both are the normal way out and return 0.
    int drainEncoder() {
        for (;;) {
            int status = avcodec_receive_packet(encoder_.get(), packet_.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return 0;
            if (status < 0)
                return status;
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, out_->time_base);
            packet_->stream_index = out_->index;
            if ((status = av_interleaved_write_frame(output_.get(), packet_.get())) < 0)
                return status;
        }
    }

    const std::atomic<bool>* cancel_;
    AvInputPtr input_;
    AvCodecContextPtr decoder_;
    AvOutputPtr output_;
    AvCodecContextPtr encoder_;
    SwrContextPtr resampler_;
    AvAudioFifoPtr fifo_;
    AvFramePtr frame_;
    AvPacketPtr packet_;
    // in_ and out_ point into input_ and output_, which own the streams, and must not be used once
    // those are reset.
    AVStream* in_ = nullptr;
    AVStream* out_ = nullptr;
    // The output file this object has opened; empty until then.
    QString path_;
    // Timestamp of the next frame to encode, in samples at the encoder's rate.
    int64_t nextSample_ = 0;
};

// Creates the folder and its missing parents; the reason when that fails.
std::optional<QString> createFolder(const QString& folder) {
    std::error_code error;
    const std::filesystem::path path = folder.toStdString();
    std::filesystem::create_directories(path, error);
    // create_directories reports success without creating anything when the folder exists, so the
    // outcome is confirmed by asking whether the path is a directory now.
    if (!error && std::filesystem::is_directory(path, error))
        return std::nullopt;
    // The path exists without being a directory and no error was set; one is supplied so the
    // caller has a text to show.
    if (!error)
        error = std::make_error_code(std::errc::not_a_directory);
    return QString::fromStdString(error.message());
}

// Gives the asset a new identity, independent of the UUID in its file name, and dates it now.
// Width and height are left for the caller to fill in.
MediaAsset makeAsset(const QString& name, MediaAsset::MediaType type, const QString& path, double duration) {
    MediaAsset asset;
    asset.id = QUuid::createUuid();
    asset.name = name;
    asset.type = type;
    asset.url = QUrl::fromLocalFile(path);
    asset.duration = duration;
    asset.thumbnail = thumbnailKind(type);
    asset.dateAdded = Date::now();
    return asset;
}

} // namespace

// The code becomes the error's number and selects its message, so callers can compare numbers
// without parsing text.
AppError AudioExtractionError::make(Code code) {
    QString message;
    switch (code) {
    case noAudioTrack:
        message = QStringLiteral("No audio track found in the video");
        break;
    case noOutputTrack:
        message = QStringLiteral("Failed to create composition audio track");
        break;
    case noExporter:
        message = QStringLiteral("Failed to set up the audio writer");
        break;
    case cancelled:
        message = QStringLiteral("Export cancelled");
        break;
    }
    return AppError{QString::fromLatin1(domain), int(code), message};
}

QString mediaFolderPath() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty result stands for "no documents folder", which runMediaImport reports as a failure
    // when it is passed on as the media folder. The folder is not created here.
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("Media"));
}

QString fileExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place marks a hidden file, not an extension: ".clip" gives an empty string,
    // "a.tar.gz" gives "gz", and so does nothing after a final dot give an empty one.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString fileNameWithoutExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Splits at the same dot as fileExtension: "a.tar.gz" gives "a.tar", and ".clip" is returned
    // whole.
    return dot > 0 ? name.left(dot) : name;
}

// The new name keeps just the extension, in its original case, so two imports of the same file do
// not collide.
QString importedFileName(const QString& sourcePath) {
    const QString extension = fileExtension(sourcePath);
    return extension.isEmpty() ? uuidText() : uuidText() + QLatin1Char('.') + extension;
}

QString mediaDurationText(double seconds) {
    // NaN, infinities and negative lengths have no clock form, and the upper bound keeps the value
    // within the range llround can return.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
        return QStringLiteral("00:00:00");
    // Rounding comes before the split into units so that it carries: 59.6 s becomes 60, shown as
    // minute 1 and second 00, not as second 60.
    const long long total = std::llround(seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(total / 3600)
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

// Returns a label for the kind of thumbnail, not a picture. Camera recordings share the label of
// images.
QString thumbnailKind(MediaAsset::MediaType type) {
    switch (type) {
    case MediaAsset::MediaType::video:
        return QStringLiteral("video_thumbnail");
    case MediaAsset::MediaType::audio:
        return QStringLiteral("audio_thumbnail");
    case MediaAsset::MediaType::image:
    case MediaAsset::MediaType::cameraRecording:
        break;
    }
    return QStringLiteral("image_thumbnail");
}

// Copies in blocks, polling the flag before each one. On an error or a cancel after the
// destination was created, the partial file is removed before returning; the progress callback
// runs on the calling thread.
StepOutcome copyMediaFile(const QString& source, const QString& destination, const std::atomic<bool>* cancel,
                          const std::function<void(double)>& progress) {
    StepOutcome outcome;
    if (const QString problem = regularFileProblem(source); !problem.isEmpty()) {
        outcome.error = AppError{QStringLiteral("MediaImport"), 1, problem};
        return outcome;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        outcome.error = AppError{QStringLiteral("MediaImport"), 1, in.errorString()};
        return outcome;
    }
    QFile out(destination);
    // NewOnly refuses an existing file instead of overwriting it. This return does not use fail(),
    // because that would delete a file this call did not create.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        outcome.error = AppError{QStringLiteral("MediaImport"), 2, out.errorString()};
        return outcome;
    }
    // Closes before removing, since some systems refuse to delete an open file. Callers pass the
    // error text already read, as closing can reset it.
    const auto fail = [&](const QString& message) {
        out.close();
        removeFile(destination);
        outcome.error = AppError{QStringLiteral("MediaImport"), 2, message};
        return outcome;
    };
    // Used for the progress fraction alone; the loop ends when a read returns nothing, so a file
    // that changes length meanwhile is copied as far as it can be read.
    const qint64 size = in.size();
    qint64 copied = 0;
    // Blocks of 1 MiB, left uninitialized because each read fills the part that is then written. A
    // file of 2.5 MiB reports 0.4, 0.8 and 1.0.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        if (isCancelled(cancel)) {
            out.close();
            removeFile(destination);
            outcome.cancelled = true;
            return outcome;
        }
        const qint64 got = in.read(buffer.data(), buffer.size());
        if (got < 0)
            return fail(in.errorString());
        if (got == 0)
            break;
        if (out.write(buffer.constData(), got) != got)
            return fail(out.errorString());
        copied += got;
        // An empty source reports no progress, which avoids a division by zero, and the cap holds
        // the fraction at 1 if the source has grown since its size was taken.
        if (progress && size > 0)
            progress(std::min(1.0, double(copied) / double(size)));
    }
    // QFile buffers writes, so a full disk may show up only at the flush or the close; both are
    // checked before the copy counts as complete.
    if (!out.flush())
        return fail(out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(out.errorString());
    return outcome;
}

ExtractionOutcome extractAudio(const QString& sourcePath, const QString& folder,
                               const std::atomic<bool>* cancel) {
    // The folder must exist already; the output gets its own UUID, unrelated to the name of the
    // movie's copy.
    const QString output = QDir(folder).filePath(uuidText() + QStringLiteral(".m4a"));
    return AudioExtraction(cancel).run(sourcePath, output);
}

// Reads the duration first and stops with an error if there is none. When just the thumbnail
// fails, the error is set but the duration stays filled in, so a caller should look at both.
MediaProbe probeMedia(const QString& path, bool wantThumbnail) {
    MediaProbe probe;
    const QString problem = regularFileProblem(path);
    if (problem.isEmpty())
        probe.duration = MediaMetadataCache::loadDuration(QUrl::fromLocalFile(path));
    if (!probe.duration) {
        probe.error = AppError{
            QStringLiteral("MediaImport"), 3,
            problem.isEmpty()
                ? QStringLiteral("The length of “%1” cannot be read.").arg(QFileInfo(path).fileName())
                : problem};
        return probe;
    }
    if (!wantThumbnail)
        return probe;
    VideoFrameReader reader;
    if (!reader.open(path, 1)) {
        probe.error = AppError{QStringLiteral("MediaImport"), 4, reader.errorString()};
        return probe;
    }
    // A clip shorter than the thumbnail time shows its first frame.
    std::optional<QImage> frame = reader.frameAt(thumbnailTime);
    if (!frame)
        frame = reader.frameAt(0.0);
    if (!frame)
        probe.error =
            AppError{QStringLiteral("MediaImport"), 4,
                     QStringLiteral("No frame of “%1” could be decoded.").arg(QFileInfo(path).fileName())};
    else
        probe.thumbnail = *frame;
    return probe;
}

// Deletes the files behind the assets and leaves the list itself as it is, so the assets point to
// missing files afterwards.
void MediaImportOutcome::removeFiles() const {
    for (const MediaAsset& asset : assets)
        removeFile(asset.url.toLocalFile());
}

// Ends in one of four ways: cancelled, failure, assets, or assets with extractionFailure when the
// video stands but its sound does not. Progress is reported through the copy stage; the later
// steps report none.
MediaImportOutcome runMediaImport(const MediaImportRequest& request, const std::atomic<bool>* cancel,
                                  const std::function<void(float)>& progress) {
    MediaImportOutcome outcome;
    const auto report = [&](float value) {
        if (progress)
            progress(value);
    };
    report(importProgressStart);
    if (request.mediaFolder.isEmpty()) {
        outcome.failure = QStringLiteral("Could not access documents directory");
        return outcome;
    }
    const bool isImage = request.type == MediaAsset::MediaType::image;
    // A file that only bears a picture's name is refused before anything is made or copied,
    // as a movie without a picture is. A missing source is left to the copy, which says so.
    if (isImage && isRegularFile(request.sourcePath))
        if (const std::optional<AppError> problem = MediaMetadataCache::kindProblem(
                QUrl::fromLocalFile(request.sourcePath), MediaAsset::MediaType::image)) {
            outcome.failure = QStringLiteral("Failed to read media metadata: ") + problem->message;
            return outcome;
        }
    // Sound is decoded in full the way playback and the export mix read it: a file they could
    // not play never becomes an asset.
    if (request.type == MediaAsset::MediaType::audio && isRegularFile(request.sourcePath))
        if (const std::optional<AppError> problem = CanvasAudioRenderer::soundProblem(request.sourcePath)) {
            qCWarning(importLog).noquote() << problem->message;
            outcome.failure = QStringLiteral("Failed to read media metadata: No readable sound found");
            return outcome;
        }
    // Comes after the checks of the source, so a refused file does not leave a new folder behind.
    if (const std::optional<QString> problem = createFolder(request.mediaFolder)) {
        outcome.failure = QStringLiteral("Failed to create media directory: ") + *problem;
        return outcome;
    }
    const QString destination = QDir(request.mediaFolder).filePath(importedFileName(request.sourcePath));
    // Maps the copy's 0 to 1 onto the stretch between the two constants: 0.5 lands halfway between
    // importProgressStart and importProgressCopied.
    const StepOutcome copied = copyMediaFile(request.sourcePath, destination, cancel, [&](double fraction) {
        report(importProgressStart + float(fraction) * (importProgressCopied - importProgressStart));
    });
    // copyMediaFile has already removed its partial file, so neither of these two returns needs
    // to.
    if (copied.cancelled) {
        outcome.cancelled = true;
        return outcome;
    }
    if (copied.error) {
        outcome.failure = QStringLiteral("Failed to import media: ") + copied.error->message;
        return outcome;
    }
    report(importProgressCopied);
    qCInfo(importLog).noquote() << QStringLiteral("Copied %1 to %2").arg(request.sourcePath, destination);

    // Everything that fails from here on removes the copy: no file stays without its asset.
    const auto abandon = [&]() -> MediaImportOutcome& {
        removeFile(destination);
        return outcome;
    };
    const QUrl url = QUrl::fromLocalFile(destination);
    // The copy's pixels are decoded once in full: a picture whose header reads but whose data
    // is damaged or too large would otherwise become an asset the canvas cannot show.
    if (isImage)
        if (const std::optional<AppError> problem =
                MediaMetadataCache::kindProblem(url, MediaAsset::MediaType::image, true)) {
            outcome.failure = QStringLiteral("Failed to read media metadata: ") + problem->message;
            return abandon();
        }
    const MediaDimensions dimensions = MediaMetadataCache::shared().dimensions(url, request.type);
    if (dimensions.error) {
        outcome.failure = QStringLiteral("Failed to read media metadata: ") + dimensions.error->message;
        return abandon();
    }
    double duration = 0.0;
    // A duration supplied with the request spares a second read. Otherwise it is read from the
    // copy, with 0 for an image or when it cannot be read.
    if (request.duration)
        duration = *request.duration;
    else if (!isImage)
        duration = MediaMetadataCache::loadDuration(url).value_or(0.0);
    MediaAsset asset = makeAsset(request.name, request.type, destination, duration);
    if (dimensions.size) {
        asset.width = dimensions.size->width();
        asset.height = dimensions.size->height();
    }
    // The last poll before the asset is recorded. Without sound extraction, a cancel after this
    // point no longer changes the outcome.
    if (isCancelled(cancel)) {
        outcome.cancelled = true;
        return abandon();
    }
    outcome.assets.push_back(asset);
    if (!request.extractAudioTrack || request.type != MediaAsset::MediaType::video)
        return outcome;

    // The copy is read, not the chosen file: the original may have moved or changed since.
    const ExtractionOutcome extracted = extractAudio(destination, request.mediaFolder, cancel);
    // The flag is read again because a cancel may arrive just after extraction succeeded. The
    // sound file is then complete and has to be removed here; if the extraction itself was
    // cancelled, its path is empty and the removal does nothing. The video's asset is dropped
    // together with its file.
    if (extracted.cancelled || isCancelled(cancel)) {
        removeFile(extracted.path);
        outcome.assets.clear();
        outcome.cancelled = true;
        return abandon();
    }
    // The video is already in assets and its copy is kept, so this goes into extractionFailure
    // rather than failure, and abandon() is not called.
    if (extracted.error) {
        outcome.extractionFailure =
            QStringLiteral("Imported video, but failed to extract audio: ") + extracted.error->message;
        return outcome;
    }
    // Added after the video, an order the receiver sees. The sound takes over the video's duration
    // instead of being measured.
    outcome.assets.push_back(makeAsset(request.name + QStringLiteral(" - Audio"),
                                       MediaAsset::MediaType::audio, extracted.path, duration));
    return outcome;
}

} // namespace tavrello
