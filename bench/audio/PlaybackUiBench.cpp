// What playback costs the window's thread: the real editor (offscreen, 1600x1000) with one
// audio layer (a 60 s stereo tone, or the file given) in a 60 s project, played with the
// timeline's Play button for the given seconds (default 8) as a user would. It prints
//   ui_core_percent  CPU time of the UI thread over the wall time, in percent of one core;
//   frames           playhead moves (clock steps) in that time;
//   ui_ms_per_frame  CPU time of the UI thread per playhead move;
//   waveform_paint_ms_per_frame  of that, the time spent in the waveforms' paints.
// With no layer (--no-layer) the same figures tell what the rest of the editor costs.
//
//   build/bench/audio/playback_ui_bench [--seconds N] [--no-layer] [file]
#include "audio/AudioWaveformView.h"
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace tavrello;

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A stereo 16-bit 48 kHz WAV of a 440 Hz tone with a slow swell, so that its waveform has shape.
bool writeTone(const QString& path, double seconds) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    constexpr int rate = 48000;
    const quint32 frames = quint32(seconds * rate);
    const quint32 bytes = frames * 4;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(rate) << quint32(rate * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (quint32 i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double swell = 0.2 + 0.7 * std::abs(std::sin(M_PI * t / 3.0));
        const auto sample = qint16(std::lround(32767 * swell * std::sin(2 * M_PI * 440 * t)));
        out << sample << sample;
    }
    return out.status() == QDataStream::Ok;
}

// Adds the time each waveform's paints take.
class PaintTimer : public QObject {
public:
    double seconds = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (inside_ || event->type() != QEvent::Paint || !qobject_cast<AudioWaveformView*>(watched))
            return false;
        // The view's own handling of the paint, timed around it: sent again from here, where
        // this filter lets it through.
        inside_ = true;
        const double start = threadCpuSeconds();
        QCoreApplication::sendEvent(watched, event);
        seconds += threadCpuSeconds() - start;
        inside_ = false;
        return true;
    }

private:
    bool inside_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A home of its own: the editor keeps its projects and settings there.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("TavrelloPlaybackBench");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    QLoggingCategory::setFilterRules("com.app.Tavrello.*=false");

    double seconds = 8.0;
    bool withLayer = true;
    QString file;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].toDouble();
        else if (args[i] == "--no-layer")
            withLayer = false;
        else
            file = args[i];
    }
    if (withLayer && file.isEmpty()) {
        file = home.filePath("tone.wav");
        if (!writeTone(file, 60.0)) {
            std::fprintf(stderr, "could not write the tone\n");
            return 1;
        }
    }

    AppStateManager appState;
    DesignCanvas editor(appState);
    editor.resize(1600, 1000);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) {
        std::fprintf(stderr, "the editor was not shown\n");
        return 1;
    }
    DesignCanvasController& c = editor.controller();
    ProjectData data;
    data.duration = 60.0;
    CanvasElement box(CanvasElement::ElementType::rectangle, {400, 300}, {200, 120}, "Box");
    data.elements = {box};
    c.applyProjectData(data);
    if (withLayer) {
        MediaAsset asset;
        asset.id = QUuid::createUuid();
        asset.name = "tone";
        asset.type = MediaAsset::MediaType::audio;
        asset.url = QUrl::fromLocalFile(file);
        asset.duration = 60.0;
        c.addAudioToTimeline(*AudioLayer::fromMediaAsset(asset, 0.0));
        // Every waveform read and drawn before the clock starts.
        const bool read = QTest::qWaitFor(
            [&] {
                const auto views = editor.findChildren<AudioWaveformView*>();
                return !views.isEmpty() && std::none_of(views.begin(), views.end(), [](AudioWaveformView* v) {
                    return v->isVisible() && v->isLoading();
                });
            },
            30000);
        if (!read) {
            std::fprintf(stderr, "the waveform was never read\n");
            return 1;
        }
    }
    QTest::qWait(500);

    auto* play = editor.findChild<QAbstractButton*>("play-button");
    if (!play) {
        std::fprintf(stderr, "no play button\n");
        return 1;
    }
    AnimationController& clock = c.animationController();
    int frames = 0;
    QObject::connect(&clock, &AnimationController::currentTimeChanged, [&frames] { ++frames; });
    PaintTimer paints;
    for (AudioWaveformView* view : editor.findChildren<AudioWaveformView*>())
        view->installEventFilter(&paints);

    play->click();
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuSeconds();
    frames = 0;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = threadCpuSeconds() - cpuStart;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const bool playing = clock.isPlaying();
    clock.pause();
    if (!playing || frames == 0) {
        std::fprintf(stderr, "the clock did not play\n");
        return 1;
    }
    std::printf("layer %s\n", withLayer ? "one" : "none");
    std::printf("seconds %.2f\n", elapsed);
    std::printf("ui_core_percent %.1f\n", 100.0 * cpu / elapsed);
    std::printf("frames %d\n", frames);
    std::printf("ui_ms_per_frame %.3f\n", 1000.0 * cpu / frames);
    std::printf("waveform_paint_ms_per_frame %.3f\n", 1000.0 * paints.seconds / frames);
    return 0;
}
