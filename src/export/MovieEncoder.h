#pragma once

#include "document/AvPointers.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

extern "C" {
#include <libavutil/rational.h>
}

namespace tavrello {

// The FFmpeg encoders a ProRes movie can be written with. Both write the same kind of
// bitstream. Measured on the 1080p benchmark design at 422 HQ (bench/export): prores_aw takes
// about a third of prores_ks's processor time and half its wall time, at the same quality
// (SSIM 0.99859 against 0.99856, PSNR 48.1 against 47.8 dB) in a 4 % smaller file, so it is
// the default for the 422 profiles. The 4444 profiles keep an alpha plane, which the bitstream
// holds in 16 bits: prores_aw widens the frame's 10-bit alpha by a shift alone, so that full
// opacity is stored as 65472 (read back as 4092 of 4095, never quite opaque), where prores_ks
// repeats the high bits into the low ones and stores 65535. Those profiles use prores_ks.
enum class ProResEncoder { ks, aw };
// The encoder a ProRes profile (FFmpeg's number, as below) is written with unless another is
// asked for.
ProResEncoder defaultProResEncoder(int proResProfile);
// "prores_ks" or "prores_aw".
const char* proResEncoderName(ProResEncoder encoder);

// What a movie is encoded as. Canvas movies are always QuickTime files, whatever the
// destination's extension.
struct MovieEncoderSettings {
    enum class Codec { h264, proRes };

    int width = 0;
    int height = 0;
    // Frames per second as the export asked for it (single precision widened).
    double frameRate = 30.0;
    Codec codec = Codec::h264;
    // FFmpeg's ProRes profile number: 0 proxy, 1 LT, 2 standard, 3 HQ, 4 4444, 5 4444 XQ.
    int proResProfile = 2;
    // Nothing: the profile's default encoder.
    std::optional<ProResEncoder> proResEncoder;
    // H.264 average bit rate (Baseline profile, CAVLC).
    int64_t bitRate = 5'000'000;
    // 0 lets the encoder choose: every usable core (usableCores()), but for ProRes no more
    // threads than keep the encoder's own frames within about proResMemoryBudget.
    int encoderThreads = 0;
    static constexpr long long proResMemoryBudget = 384LL * 1024 * 1024;
};

// The movie's frame rate as an exact rational: whole rates stay whole, the NTSC rates
// (23.976, 29.97, 59.94, …) become N·1000/1001, anything else the nearest fraction.
// Frame i is presented at i / rate; {0, 1} when the rate is not a positive finite number.
AVRational movieFrameRate(double framesPerSecond);

// Why a movie of this size cannot be encoded, or an empty text when it can. 4:2:0 and
// 4:2:2 chroma need even sides; odd sizes are refused rather than padded, so the movie is
// exactly the size the user asked for.
QString movieSizeProblem(int width, int height);

// Converts drawn frames (QImage::Format_ARGB32_Premultiplied, i.e. BGRA in memory) into
// the encoder's YUV format with BT.709 coefficients and limited range, sliced over threads.
// One converter belongs to one thread at a time.
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // pixelFormat is an AVPixelFormat. threads 0 lets swscale choose.
    bool setUp(int width, int height, int pixelFormat, int threads, QString* error);
    // Fills destination (already holding buffers of the set-up size and format).
    // When the destination keeps alpha, premultiplied colours are made straight first, in
    // source itself: it is the drawing thread's scratch frame, drawn anew for every frame,
    // and a straight copy of a 4K frame would cost 33 MB per thread.
    bool convert(QImage& source, AVFrame* destination, QString* error);

private:
    struct State;
    std::unique_ptr<State> d;
};

// One QuickTime movie being written: the mov muxer with one video stream, H.264 (libx264,
// Baseline) or ProRes, tagged BT.709. Frames go in strictly in presentation order; the
// caller converts them (FrameConverter) into frames from newFrame().
//
// Not thread-safe: one thread opens, encodes and finishes. newFrame() alone may be called
// from any thread (the buffer pool is thread-safe).
class MovieEncoder {
public:
    MovieEncoder();
    ~MovieEncoder(); // an unfinished movie is abandoned: the file is closed and removed
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // Creates the file at path (replacing one that is there) and opens the encoder.
    bool open(const QString& path, const MovieEncoderSettings& settings);
    // The encoder's pixel format (AVPixelFormat) once open.
    int pixelFormat() const;
    // The bytes of one frame from newFrame() once open.
    long long frameBytes() const;
    // A frame with buffers of the movie's size and pixel format, from a pool. Null when out
    // of memory.
    AvFramePtr newFrame() const;
    // Encodes the frame as frame number index (presented at index / rate). The frame is
    // unreferenced afterwards. False with error() when encoding or writing fails.
    bool encode(AVFrame* frame, int64_t index);
    // Drains the encoder and writes the movie's index. False with error() on failure.
    bool finish();
    // Stops without finishing: closes and removes the file.
    void abandon();

    // How finish() closes the written file (avio_closep unless set); tests put a failing one
    // in place to stand for a file system whose close reports a lost write.
    using CloseFunction = std::function<int(AVIOContext** io)>;
    void setCloseFunction(CloseFunction close);

    QString error() const;
    // Whether open() failed at creating or starting the file (rather than at preparing the
    // encoder), so that callers can tell a writer that cannot start from one that cannot exist.
    bool failedToStart() const;
    int64_t framesWritten() const;
    // The frame buffers newFrame() has had to allocate since open(): frames come back to the
    // pool once encoded, so this stays at the most frames ever in flight at once.
    int frameBuffersAllocated() const;
    // The threads the encoder was opened with: for ProRes the usable cores or fewer (each
    // thread keeps frames of its own in hand); 0 for H.264, where x264 counts the usable
    // cores itself.
    int threadCount() const;
    AVRational frameRate() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tavrello
