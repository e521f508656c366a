#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace tavrello::test {

// A private X server for tests that need a real window (screenshots, x11grab).
// Starts Xvfb on a free display number, points DISPLAY at it and stops it on destruction.
class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1280, int height = 1024);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    QString display() const { return display_; } // ":N"
    QString error() const { return error_; }
    // The environment for a Qt program shown on this display, with its home and
    // configuration in the given private folder so it never touches the user's settings.
    QProcessEnvironment clientEnvironment(const QString& home) const;
    // Writes a PNG of the whole screen, read from the X server. Returns false on failure.
    bool screenshot(const QString& pngPath) const;
    // Takes screenshots into pngPath until two in a row are the same, so that what is still
    // being painted has landed, or until timeoutMs have passed; returns the last one taken
    // (a null image when none could be). `still`, when given, tells whether the last two agreed.
    QImage stillScreenshot(const QString& pngPath, int timeoutMs = 15000, bool* still = nullptr) const;

private:
    QProcess process_;
    QString display_;
    QString previousDisplay_;
    QString error_;
};

// A private PulseAudio daemon with a null sink (an audio output that plays into nothing)
// and a sine source standing in for a microphone. Sets PULSE_SERVER for the process.
class PulseNullSink {
public:
    PulseNullSink();
    ~PulseNullSink();
    PulseNullSink(const PulseNullSink&) = delete;
    PulseNullSink& operator=(const PulseNullSink&) = delete;

    bool isRunning() const { return running_; }
    QString error() const { return error_; }
    QString serverAddress() const;
    // The daemon's process (0 when it does not run).
    qint64 processId() const { return process_.processId(); }
    // Stops the daemon, as a user's sound server is stopped; PULSE_SERVER still names it.
    void stop();
    // Starts it again on the same address (stopping it first if it runs); true once it answers.
    bool restart();

private:
    bool launch();

    QTemporaryDir dir_;
    QProcess process_;
    bool running_ = false;
    QString error_;
};

// Runs pactl on the sound server PULSE_SERVER names: its standard output, or nothing (and a
// failed check) when it failed.
std::optional<QString> pactl(const QStringList& arguments);
// The index of the loaded module `module` whose arguments hold `argument` ("sink_name=…").
std::optional<QString> pulseModule(const QString& module, const QString& argument);

// Folder of checked-in test fixtures (tests/data).
QString testDataDir();

// Every test program has a temporary folder of its own: the shared main (TestMain.cpp) makes
// one in the machine's temporary folder and points TMPDIR at it before anything else runs, so
// that QDir::tempPath() is that folder, and every program a test starts (the application, a
// road's driver, a helper) inherits it. What a crashed program left in the shared folder (a
// take the application would bring in at its start and say so in an alert) never reaches a
// test, and what a test leaves goes with its folder. This is the shared folder the program was
// given, as TMPDIR named it (or /tmp) before.
QString sharedTemporaryFolder();

// What a run of the ffmpeg or ffprobe tool did.
struct MediaToolRun {
    bool ok = false;   // finished normally with exit code 0 within the time allowed
    QByteArray output; // its standard output
    QByteArray errors; // its standard error
};

// Runs ffmpeg or ffprobe (`program`) with exactly the arguments given. Every test that makes,
// probes or decodes media with the tools goes through here.
MediaToolRun runMediaTool(const QString& program, const QStringList& arguments);

// Runs the ffmpeg tool quietly, overwriting its output ("-v error -y" go first): true when
// it finished normally with exit code 0. Tests make their small media with it.
bool runFfmpeg(const QStringList& arguments);

} // namespace tavrello::test
