#pragma once

#include "document/AppError.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

struct AVFormatContext;

namespace tavrello {

// One live input of FFmpeg's device layer: the screen of an X11 display ("x11grab"), a
// camera ("v4l2"), a PulseAudio source ("pulse"), or one of FFmpeg's generated test sources
// ("lavfi"), which stand in for a camera or a microphone where there is none.
struct CaptureInput {
    QString format;
    QString url;
    QList<QPair<QString, QString>> options;

    bool isValid() const { return !format.isEmpty(); }

    // The whole screen of an X11 display (":0", ":1.0", …) at framesPerSecond, with or
    // without the pointer drawn in.
    static CaptureInput x11Screen(const QString& display, int framesPerSecond, bool drawCursor);
    // A Video4Linux camera device such as /dev/video0.
    static CaptureInput v4l2Camera(const QString& device);
    // A PulseAudio source ("default" for the user's default input).
    static CaptureInput pulseSource(const QString& source);
    // The options every PulseAudio input is opened with.
    static QList<QPair<QString, QString>> pulseOptions();
    // A generated source paced in real time (a "realtime"/"arealtime" filter is appended so
    // that it delivers frames no faster than a device would).
    static CaptureInput lavfi(const QString& graph, bool audio);

    friend bool operator==(const CaptureInput&, const CaptureInput&) = default;
};

// The input formats recordings may read; nothing else is ever opened.
bool isAllowedCaptureFormat(const QString& format);

// What a generated source stands in for: a camera's pictures or a microphone's sound.
enum class SourceMedia { pictures, sound };

// Why a graph of FFmpeg's "lavfi" input named in the settings may not be recorded as media, or
// nothing when it may: only a generated test source of that media (pictures: testsrc2,
// smptebars, color …; sound: sine, anoisesrc …) with options that read nothing, followed by
// nothing but pacing and time-stamp filters of the same media (realtime, settb, setpts; for
// sound arealtime, asettb, asetpts). A graph that reads a file (movie=…, drawtext=textfile=…)
// is refused however it is spelled, and so is any character outside the plain ones, a line
// break at the end too. The settings are the one place such text comes from outside
// (CapturePermissions checks it there); graphs the program builds itself are its own.
std::optional<QString> generatedSourceProblem(const QString& graph, SourceMedia media);

// Why an input may not be opened, or nothing when it may: a format other than the capture
// inputs, options of the "lavfi" input itself (which could read the graph from a file), or a
// camera that is not a character device.
std::optional<QString> captureInputProblem(const CaptureInput& input);

// An error of FFmpeg, in the domain "FFmpeg" with FFmpeg's code and text.
AppError ffmpegError(int code, const QString& what);

// Opens a capture input (registering the devices once). interrupt, when given, is polled by
// blocking reads; returning true makes them fail. Returns the opened input, or the error.
struct CaptureOpenResult {
    AVFormatContext* context = nullptr;
    std::optional<AppError> error;
};
CaptureOpenResult openCaptureInput(const CaptureInput& input, int (*interrupt)(void*) = nullptr,
                                   void* opaque = nullptr);

} // namespace tavrello
