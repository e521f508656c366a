#pragma once

#include "document/AppError.h"
#include "recording/CaptureInput.h"
#include "recording/MovieWriter.h"
#include "recording/PictureSource.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// One live video input read on a thread of its own, with a movie written from it on demand:
// H.264 in a QuickTime file, with the sound of an audio input (AAC) when one is asked for.
// Frames are read continuously once the input is open, so a preview can be shown before and
// between recordings; each recording decides for itself whether it takes sound.
//
// All calls return at once; every handler is called exactly once, on the capture thread (or
// the audio input's own thread for nothing: audio problems are reported through the
// writing-started handler). Commands are carried out in the order they were given.
class CaptureSession {
public:
    struct Format {
        QSize size;
        double frameRate = 0;
    };
    using Opened = std::function<void(const std::optional<AppError>& error, const Format& format)>;
    // A preview picture (at most the preview width wide), about 15 times a second.
    using Preview = std::function<void(const QImage& image)>;
    // Called once for each frame read from the input.
    using FrameRead = std::function<void()>;
    // Called once the movie holds its first picture, with the time that picture was captured
    // (the movie's time 0, on the steady clock: a recording's time counts from it), or with
    // error when the movie could not be started or was stopped before any picture came.
    // audioProblem: the movie runs, without sound, because the audio input asked for could not
    // be opened.
    using WritingStarted =
        std::function<void(const std::optional<AppError>& error, const std::optional<AppError>& audioProblem,
                           std::chrono::steady_clock::time_point firstPicture)>;
    using WritingFinished = std::function<void(const std::optional<AppError>& error, const QString& path)>;
    // The microphone of the movie being written went away: the movie goes on with the default
    // one, or in silence from then (MovieWriter::SoundLoss says which). Called at once.
    using SoundLost = std::function<void(const MovieWriter::SoundLoss& loss)>;

    CaptureSession();
    // Closes the input at once; a movie still being written is abandoned (its file removed)
    // and the handlers still waiting are told that the capture was closed.
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // Set before open().
    void setPreview(Preview preview, int maxWidth);
    void setFrameRead(FrameRead frameRead);
    void setSoundLost(SoundLost soundLost);

    // Starts the capture thread and opens the input there.
    void open(const CaptureInput& video, Opened opened);
    // Starts the capture thread and reads the pictures of source, placed by their capture times;
    // the input's format is that of its first picture. A source that ends finishes the movie
    // as an input that goes away does.
    void open(std::shared_ptr<PictureSource> source, Opened opened);
    // Begins a movie at path (replaced if there) with the first picture captured once it is
    // ready (MovieWriter writes it). Its sound, when asked for, starts and ends with the pictures: what comes
    // before the first picture is cut, a late start and an early end are filled with silence.
    void startWriting(const QString& path, std::optional<CaptureInput> audio, WritingStarted started);
    // Finishes the movie being written: it ends with the last picture captured before the stop,
    // whose time is returned (the time shown stops there, so that the take lasts as long as that
    // time). The time is taken as the stop reaches the capture thread's queue: a picture that
    // thread let in was captured before it, however long the calling thread was held up.
    std::chrono::steady_clock::time_point stopWriting(WritingFinished finished);
    // Finishes what was asked before, then closes the input and ends the thread; returns at once.
    void close();

    bool isOpen() const;
    bool isWriting() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

} // namespace tavrello
