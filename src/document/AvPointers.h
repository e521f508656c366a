#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

// One owner for every FFmpeg object: each type the code allocates has a deleter here, so
// that a context, frame or packet is released on every path (early returns included) and
// never twice. Only declarations of the FFmpeg types are needed to hold them.
struct AVAudioFifo;
struct AVBufferPool;
struct AVChannelLayout;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace tavrello {

// Frees what FFmpeg allocated, each with its own function (av_frame_free, swr_free, …).
struct AvFree {
    void operator()(AVAudioFifo* fifo) const;
    void operator()(AVBufferPool* pool) const;
    void operator()(AVCodecContext* codec) const;
    void operator()(AVFrame* frame) const;
    void operator()(AVPacket* packet) const;
    void operator()(SwrContext* resampler) const;
    void operator()(SwsContext* scaler) const;
};
template <class T> using AvPtr = std::unique_ptr<T, AvFree>;
using AvAudioFifoPtr = AvPtr<AVAudioFifo>;
using AvBufferPoolPtr = AvPtr<AVBufferPool>;
using AvCodecContextPtr = AvPtr<AVCodecContext>;
using AvFramePtr = AvPtr<AVFrame>;
using AvPacketPtr = AvPtr<AVPacket>;
using SwrContextPtr = AvPtr<SwrContext>;
using SwsContextPtr = AvPtr<SwsContext>;

// A demuxer opened for reading (avformat_close_input).
struct AvCloseInput {
    void operator()(AVFormatContext* format) const;
};
using AvInputPtr = std::unique_ptr<AVFormatContext, AvCloseInput>;

// A muxer being written: its file is closed (when open) and the context freed. A movie that
// is finished closes its file first with closeOutputFile(), which reports a lost write.
struct AvFreeOutput {
    void operator()(AVFormatContext* format) const;
};
using AvOutputPtr = std::unique_ptr<AVFormatContext, AvFreeOutput>;

// Sample planes from av_samples_alloc_array_and_samples: the samples, then the plane array.
struct AvFreeSamples {
    void operator()(uint8_t** planes) const;
};
using AvSamplesPtr = std::unique_ptr<uint8_t*, AvFreeSamples>;

// A guard for a channel layout filled in place (often on the stack): a copy may have given it
// a channel map, which av_channel_layout_uninit frees; the layout itself is not freed.
struct AvUninitChannelLayout {
    void operator()(AVChannelLayout* layout) const;
};
using AvChannelLayoutGuard = std::unique_ptr<AVChannelLayout, AvUninitChannelLayout>;

// Calls an FFmpeg function that allocates through its first argument (a T**) and hands the
// result to owner, which is emptied first and holds nothing when the call fails:
//   avFill(output, avformat_alloc_output_context2, nullptr, "mov", nullptr);
// The owner holds the result as soon as avFill returns, so a test of it in the same
// expression sees it (an out-pointer temporary would fill it only at the statement's end).
template <class T, class D, class Function, class... Arguments>
int avFill(std::unique_ptr<T, D>& owner, Function&& function, Arguments&&... arguments) {
    owner.reset();
    T* raw = nullptr;
    const int status = std::forward<Function>(function)(&raw, std::forward<Arguments>(arguments)...);
    owner.reset(raw);
    return status;
}

// Fills layout (an empty layout under an AvChannelLayoutGuard) with the channel layout of the
// samples a decoder gives: its own, or the default for its channel count (at least one) when
// the file does not name the channels.
void decodedChannelLayout(AVChannelLayout* layout, const AVCodecContext* decoder);

// FFmpeg's text for an error code.
QString ffmpegErrorText(int code);

// Opening user files: paths come from project files, so nothing but the file protocol is ever
// allowed, and only a regular file is opened (a FIFO or device would hold the thread). Each
// returns an FFmpeg status, negative on failure (AVERROR(ENOENT) for a missing file,
// AVERROR(EINVAL) for one that is not a regular file), when the owner is left empty.
//
// The container's header only, for readers that probe the streams only when they must.
int openLocalInput(AvInputPtr& format, const QString& path);
// The container with its stream information read.
int openLocalMedia(AvInputPtr& format, const QString& path);
// A file created (or replaced) for writing, with the same restriction.
int openLocalOutput(AVIOContext** io, const QString& path);

// Closes the file of a muxer whose trailer is written. The status of the whole write: a write
// error the file recorded comes first, then the close's own (a file system may report a lost
// write only there); 0 when both went well. close replaces avio_closep (tests make it fail).
int closeOutputFile(AVFormatContext* format, const std::function<int(AVIOContext**)>& close = {});

} // namespace tavrello
