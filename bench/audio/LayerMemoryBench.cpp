// What adding a long song as an audio layer costs in memory: the layer's player, the waveform
// of its lane and the player the shown file lane makes are started together on one file, as the
// editor starts them, and the process's resident memory is read while they decode (the peak,
// from the kernel's high-water mark) and once all three are ready (what is kept).
//   build/bench/audio/layer_memory_bench file [file …]
// Make the files with ffmpeg, e.g. 30 minutes of stereo MP3:
//   ffmpeg -f lavfi -i "sine=f=440:d=1800" -f lavfi -i "sine=f=660:d=1800"
//          -filter_complex amerge=inputs=2 -c:a libmp3lame -b:a 192k /tmp/song-30.mp3
#include "audio/AudioLayerManager.h"
#include "audio/DecodedAudioPlayer.h"
#include "audio/Waveform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <malloc.h>

using namespace tavrello;

namespace {

// A field of /proc/self/status in MiB (VmRSS: resident now; VmHWM: the peak since reset).
double statusMiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1.0;
}

// Starts the peak over from what is resident now.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: layer_memory_bench file [file …]\n");
        return 2;
    }
    for (const QString& path : files) {
        malloc_trim(0);
        const double before = statusMiB("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        {
            AudioLayerManager manager;
            AudioLayer layer;
            layer.id = QUuid::createUuid();
            layer.name = QFileInfo(path).completeBaseName();
            layer.assetURL = QUrl::fromLocalFile(path);
            manager.addAudioLayer(layer);
            WaveformLoader lane;
            bool laneDone = false;
            QObject::connect(&lane, &WaveformLoader::finished, [&] { laneDone = true; });
            lane.load(path);
            DecodedAudioPlayer fileLanePlayer(layer.assetURL);
            AudioPlayer* player = manager.player(layer.id);
            const auto ready = [](const AudioPlayer* p) {
                return p && p->status() != AudioPlayer::Status::unknown;
            };
            while (!(laneDone && ready(player) && ready(&fileLanePlayer))) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QThread::msleep(10);
            }
            const double seconds = timer.nsecsElapsed() / 1e9;
            malloc_trim(0);
            const double kept = statusMiB("VmRSS:") - before;
            const double peak = statusMiB("VmHWM:") - before;
            std::printf(
                "%s: %.1f s of sound, ready in %.1f s; peak %.0f MiB, kept %.0f MiB (peak/kept %.2f)\n",
                qPrintable(QFileInfo(path).fileName()), fileLanePlayer.duration(), seconds, peak, kept,
                kept > 0 ? peak / kept : 0.0);
        }
        malloc_trim(0);
    }
    return 0;
}
