// Reading the waveform peaks of a one-hour stereo AAC file against `ffmpeg -i file -f null -`
// decoding the same file, best of three runs each; prints the ratio and the process's peak
// memory, which must stay far below the decoded size (about 1.4 GB of float samples).
//   build/bench/audio/waveform_bench [seconds=3600] [file]
#include "audio/Waveform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace tavrello;

namespace {

// Returns the shortest wall time in seconds, as the fastest run is the one least disturbed by
// other load. With runs at 0 the work is never called and 1e300 comes back.
double bestOf(int runs, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// On Linux ru_maxrss is in kilobytes and is a high-water mark that never falls. RUSAGE_SELF leaves
// out child processes, so ffmpeg's memory is not counted.
long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, which max raises to 1. The file is the second
    // argument, so a seconds value must precede it even though it then only fills the place.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3600;
    QTemporaryDir dir;
    QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("hour.m4a"));
    if (argc <= 2) {
        std::printf("making a %d s stereo AAC file …\n", seconds);
        std::fflush(stdout);
        // Blocks until ffmpeg exits; a failed start or a crash also gives a nonzero status.
        const int status = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=48000:d=%1").arg(seconds),
             QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("128k"),
             QStringLiteral("-y"), path});
        if (status != 0) {
            std::fprintf(stderr, "ffmpeg could not make the file\n");
            return 1;
        }
    }
    // Read before the first readWaveform call, since the peak cannot be reset afterwards here.
    const long before = peakKilobytes();
    WaveformResult result;
    // Each run overwrites result, so the checks and figures below describe the third.
    const double peaks = bestOf(3, [&] { result = readWaveform(path); });
    const long after = peakKilobytes();
    if (result.error) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error->message));
        return 1;
    }
    // This time includes starting the ffmpeg process, while readWaveform runs inside this one.
    // Mapping 0:a:0 limits decoding to the first audio stream.
    const double plain = bestOf(3, [&] {
        QProcess::execute(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                           QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                           QStringLiteral("null"), QStringLiteral("-")});
    });
    std::printf("frames %lld (%.1f s), peaks %zu\n", static_cast<long long>(result.frames), result.duration,
                result.peaks.size());
    // Below 1 means the peaks were read faster: 2 s against 4 s prints 0.50.
    std::printf("waveform peaks  %.3f s\nffmpeg decoding %.3f s\nratio           %.2f x\n", peaks, plain,
                peaks / plain);
    std::printf("peak memory     %ld MB before reading, %ld MB after\n", before / 1024, after / 1024);
    return 0;
}
