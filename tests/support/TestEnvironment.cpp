/*
 * Starts the private X server, sound daemon and command-line tools that tests lean on, and waits
 * until each is usable or has failed within a time limit. The servers are published through the
 * process environment: once one answers, DISPLAY or the PULSE_ variables name it, and programs
 * started later inherit them, pactl here among them. A server object must therefore exist before
 * the programs that use it and outlive them. Constructors report trouble through an error text
 * instead of throwing, so a test has to check that the server runs before going on.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status, …) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavrello::test {

// display_ is filled in only at the very end, so it doubles as the sign of success: on each early
// return it stays empty, isRunning() is false and DISPLAY keeps its former value.
XvfbDisplay::XvfbDisplay(int width, int height) {
    previousDisplay_ = qEnvironmentVariable("DISPLAY");
    // -displayfd makes Xvfb choose a free display and print its number once it accepts clients
    // (on a loaded machine that may take many seconds).
    process_.setProgram("Xvfb");
    // -noreset keeps the server's state when its last client leaves, which matters because each
    // grab below connects and disconnects. The depth of 24 is what grabScreen() can read.
    process_.setArguments({"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(width).arg(height),
                           "-nolisten", "tcp", "-noreset"});
    // Standard output must carry the display number alone, so messages on standard error are kept
    // apart and read only for the error text.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(5000)) {
        error_ = "Xvfb did not start: " + process_.errorString();
        return;
    }
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // The newline shows that the number is whole: a first read could bring "1" of "12\n". The loop
    // also ends when the server exits, instead of sitting out the full minute.
    while (!out.contains('\n') && timer.elapsed() < 60000) {
        if (process_.waitForReadyRead(200))
            out += process_.readAllStandardOutput();
        if (process_.state() != QProcess::Running)
            break;
    }
    bool ok = false;
    // No output at all fails the conversion as well, so a timeout and an early exit both end up in
    // the branch below. "99\n" becomes 99, and the display ":99".
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        error_ = "Xvfb gave no display number: " + QString::fromLocal8Bit(process_.readAllStandardError());
        process_.kill();
        process_.waitForFinished(2000);
        return;
    }
    display_ = QString(":%1").arg(number);
    qputenv("DISPLAY", display_.toLocal8Bit());
}

// Gives the server three seconds to end by itself before killing it, then puts DISPLAY back. An
// empty former value counts as unset, so the variable is removed.
XvfbDisplay::~XvfbDisplay() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    if (previousDisplay_.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", previousDisplay_.toLocal8Bit());
}

// Builds on a copy of the current environment, so the test's own HOME and platform settings stay
// as they are.
QProcessEnvironment XvfbDisplay::clientEnvironment(const QString& home) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.insert("QT_QPA_PLATFORM", "xcb");
    // A client of this display is in an X11 session, whatever session the tests run in.
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_SESSION_TYPE", "x11");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    return env;
}

namespace {

// The whole screen straight from the X server: a busy machine takes seconds to start an
// image tool and write its file, and a stop that has to be taken twice pays it twice.
QImage grabScreen(const QString& display) {
    Display* connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return {};
    const Window root = DefaultRootWindow(connection);
    XWindowAttributes attributes;
    QImage image;
    if (XGetWindowAttributes(connection, root, &attributes)) {
        XImage* grabbed = XGetImage(connection, root, 0, 0, unsigned(attributes.width),
                                    unsigned(attributes.height), AllPlanes, ZPixmap);
        // A 24-bit screen comes as 32-bit pixels 0x00RRGGBB in the machine's byte order.
        if (grabbed && grabbed->bits_per_pixel == 32 && grabbed->byte_order == LSBFirst &&
            grabbed->red_mask == 0xff0000 && grabbed->green_mask == 0x00ff00 &&
            grabbed->blue_mask == 0x0000ff) {
            // The pixels are copied because XDestroyImage frees the grabbed data. It goes row by
            // row, as each side has its own row stride: at a width of 1280, 5120 bytes are copied
            // and any padding is skipped. Another pixel layout leaves the image null, which
            // callers treat as a failed grab.
            image = QImage(grabbed->width, grabbed->height, QImage::Format_RGB32);
            for (int y = 0; y < grabbed->height; ++y)
                std::memcpy(image.scanLine(y), grabbed->data + qsizetype(y) * grabbed->bytes_per_line,
                            size_t(grabbed->width) * 4);
        }
        if (grabbed)
            XDestroyImage(grabbed);
    }
    XCloseDisplay(connection);
    return image;
}

} // namespace

bool XvfbDisplay::screenshot(const QString& pngPath) const {
    if (!isRunning())
        return false;
    const QImage image = grabScreen(display_);
    return !image.isNull() && image.save(pngPath, "PNG");
}

QImage XvfbDisplay::stillScreenshot(const QString& pngPath, int timeoutMs, bool* still) const {
    QImage previous;
    QImage last;
    bool same = false;
    QElapsedTimer timer;
    timer.start();
    if (isRunning()) {
        do {
            if (const QImage now = grabScreen(display_); !now.isNull()) {
                previous = last;
                last = now;
                // After the first grab, previous is still null and differs from it, so at least
                // two successful grabs are needed. A failed grab changes nothing and is simply
                // tried again.
                same = last == previous;
            }
        } while (!same && timer.elapsed() < timeoutMs);
    }
    if (still)
        *still = same;
    // Only the screenshot kept is written out.
    if (!last.isNull() && !last.save(pngPath, "PNG"))
        return {};
    return last;
}

PulseNullSink::PulseNullSink() {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    launch();
}

// Leaves running_ and the PULSE_ variables alone, so clients keep looking for the daemon at the
// address where restart() brings it back.
void PulseNullSink::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

bool PulseNullSink::restart() {
    stop();
    error_.clear();
    return launch();
}

// Shared by the constructor and restart(). The socket path depends only on dir_, which lives as
// long as the object, so each launch answers at the same address.
bool PulseNullSink::launch() {
    const QString runtime = dir_.path() + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString socket = runtime + "/native";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("PULSE_RUNTIME_PATH", runtime);
    env.insert("PULSE_STATE_PATH", dir_.path() + "/state");
    env.insert("HOME", dir_.path());
    process_.setProcessEnvironment(env);
    process_.setProgram("pulseaudio");
    // -n: no default configuration; we load exactly what tests need.
    process_.setArguments({"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                           "--use-pid-file=no", "--system=no",
                           "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                           "--load=module-null-sink sink_name=tavrello_null",
                           "--load=module-sine-source source_name=tavrello_sine frequency=440"});
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    if (!process_.waitForStarted(5000)) {
        error_ = "pulseaudio did not start: " + process_.errorString();
        return false;
    }
    // The daemon is ready once its socket answers.
    auto answers = [&] {
        // Spares starting pactl while there is no socket yet. The file alone proves nothing, as
        // one may remain from an earlier daemon, so pactl must also get a reply.
        if (!QFile::exists(socket))
            return false;
        QProcess check;
        QProcessEnvironment checkEnv = QProcessEnvironment::systemEnvironment();
        checkEnv.insert("PULSE_SERVER", "unix:" + socket);
        check.setProcessEnvironment(checkEnv);
        check.start("pactl", {"info"});
        return check.waitForFinished(3000) && check.exitCode() == 0;
    };
    // The wait ends early if the daemon exits, which also makes qWaitFor return true; the second
    // look at the state tells that case from a real answer.
    const bool answered =
        QTest::qWaitFor([&] { return process_.state() != QProcess::Running || answers(); }, 15000) &&
        process_.state() == QProcess::Running;
    if (!answered) {
        error_ = "pulseaudio did not answer: " + QString::fromLocal8Bit(process_.readAll());
        process_.kill();
        process_.waitForFinished(2000);
        return false;
    }
    running_ = true;
    qputenv("PULSE_SERVER", serverAddress().toLocal8Bit());
    qputenv("PULSE_SINK", "tavrello_null");
    qputenv("PULSE_SOURCE", "tavrello_sine");
    return true;
}

// A failure is recorded without ending the test, so the caller still has to handle the empty
// result.
std::optional<QString> pactl(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral("pactl"), arguments);
    if (!run.waitForFinished(5000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        ADD_FAILURE() << "pactl " << arguments.join(' ').toStdString() << ": "
                      << run.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return QString::fromUtf8(run.readAllStandardOutput());
}

// The argument must match a whole space-separated word: for a line "2", "module-null-sink",
// "sink_name=tavrello_null" split at tabs, the full "sink_name=tavrello_null" gives "2", while
// "sink_name=tavrello" gives nothing. Finding no match fails no check by itself; only a failed
// pactl does.
std::optional<QString> pulseModule(const QString& module, const QString& argument) {
    const std::optional<QString> modules =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    if (!modules)
        return std::nullopt;
    for (const QString& line : modules->split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() >= 3 && fields[1] == module && fields[2].split(QLatin1Char(' ')).contains(argument))
            return fields[0];
    }
    return std::nullopt;
}

QString PulseNullSink::serverAddress() const {
    return "unix:" + dir_.path() + "/runtime/native";
}

PulseNullSink::~PulseNullSink() {
    stop();
    // running_ tells that a launch once succeeded and set the variables, so they are removed even
    // if the daemon was stopped in between.
    if (running_) {
        qunsetenv("PULSE_SERVER");
        qunsetenv("PULSE_SINK");
        qunsetenv("PULSE_SOURCE");
    }
}

// The environment variable wins over the source folder compiled in.
QString testDataDir() {
    const QString dir = qEnvironmentVariable("TAVRELLO_TEST_DATA");
    return dir.isEmpty() ? QStringLiteral(TAVRELLO_SOURCE_DIR "/tests/data") : dir;
}

MediaToolRun runMediaTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    MediaToolRun run;
    // Settled before the kill below, so a tool that overran its two minutes, or never started,
    // counts as failed. Whatever it had written by then is still returned.
    run.ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
             process.exitCode() == 0;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}

// -y keeps ffmpeg from asking about an existing output file. The error text is dropped here; a
// test that wants it calls runMediaTool() directly.
bool runFfmpeg(const QStringList& arguments) {
    return runMediaTool(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + arguments).ok;
}

} // namespace tavrello::test
