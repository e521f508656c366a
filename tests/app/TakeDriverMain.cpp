// A process that records a take until it is killed: the camera's generated picture and a sine
// microphone, written as every take is. Says "started" once the movie holds its first picture.
// A second argument is the camera's generated graph (FFmpeg's lavfi), in place of the usual one.
#include "recording/CaptureSession.h"
#include "recording/RecordingFakes.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

using namespace tavrello;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: take_driver <movie> [<camera graph>]\n");
        return 2;
    }
    CaptureSession session;
    session.open(argc == 3 ? CaptureInput{QStringLiteral("lavfi"), QString::fromLocal8Bit(argv[2]), {}}
                           : test::fakeCamera(),
                 nullptr);
    session.startWriting(QString::fromLocal8Bit(argv[1]),
                         CaptureInput::lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000"), true),
                         [](const std::optional<AppError>& error, const std::optional<AppError>& audioProblem,
                            std::chrono::steady_clock::time_point) {
                             if (error || audioProblem) {
                                 std::fprintf(stderr, "the take did not start: %s\n",
                                              qPrintable((error ? error : audioProblem)->message));
                                 ::_exit(3);
                             }
                             std::printf("started\n");
                             std::fflush(stdout);
                         });
    return app.exec();
}
