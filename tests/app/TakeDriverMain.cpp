// A process that records a take until it is killed: the camera's generated picture and a sine
// microphone, written as every take is. Says "started" once the movie holds its first picture.
// A second argument is the camera's generated graph (FFmpeg's lavfi), in place of the usual one.
// With "--finish-after MS" it stops the take that long after its start and says "finished" once
// the take is the usual movie, then stays, as a process about to move its take into its place
// does, until it is killed. TAVRELLO_TAKE_ENCODING_DELAY_MS makes every picture take that much
// longer to encode, as on a machine too busy for the encoder to keep up.
#include "recording/CaptureSession.h"
#include "recording/MovieWriter.h"
#include "recording/RecordingFakes.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

using namespace tavrello;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool finishes = argc == 4 && QByteArray(argv[2]) == "--finish-after";
    const bool ownCamera = argc == 3;
    if (argc != 2 && !ownCamera && !finishes) {
        std::fprintf(stderr, "usage: take_driver <movie> [<camera graph> | --finish-after <ms>]\n");
        return 2;
    }
    const int finishAfter = finishes ? QByteArray(argv[3]).toInt() : 0;
    MovieWriter::setEncodingDelay(
        std::chrono::milliseconds(qEnvironmentVariableIntValue("TAVRELLO_TAKE_ENCODING_DELAY_MS")));
    CaptureSession session;
    session.open(ownCamera ? CaptureInput{QStringLiteral("lavfi"), QString::fromLocal8Bit(argv[2]), {}}
                           : test::fakeCamera(),
                 nullptr);
    session.startWriting(QString::fromLocal8Bit(argv[1]),
                         CaptureInput::lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000"), true),
                         [&session, finishes, finishAfter](const std::optional<AppError>& error,
                                                           const std::optional<AppError>& audioProblem,
                                                           std::chrono::steady_clock::time_point) {
                             if (error || audioProblem) {
                                 std::fprintf(stderr, "the take did not start: %s\n",
                                              qPrintable((error ? error : audioProblem)->message));
                                 ::_exit(3);
                             }
                             std::printf("started\n");
                             std::fflush(stdout);
                             if (!finishes)
                                 return;
                             // On the session's thread: the stop is asked for from the application's.
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [&session, finishAfter] {
                                     QTimer::singleShot(finishAfter, [&session] {
                                         session.stopWriting(
                                             [](const std::optional<AppError>& stopError, const QString&) {
                                                 if (stopError) {
                                                     std::fprintf(stderr, "the take did not finish: %s\n",
                                                                  qPrintable(stopError->message));
                                                     ::_exit(4);
                                                 }
                                                 std::printf("finished\n");
                                                 std::fflush(stdout);
                                             });
                                     });
                                 },
                                 Qt::QueuedConnection);
                         });
    return app.exec();
}
