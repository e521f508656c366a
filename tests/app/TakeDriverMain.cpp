// A process that records a take until it is killed: the camera's generated picture and a sine
// microphone, written as every take is. Says "started" once the movie holds its first picture,
// with the moment that picture was captured (microseconds of the steady clock, which every
// process of the machine shares).
// Options: "--camera GRAPH", the camera's generated graph (FFmpeg's lavfi), in place of the
// usual one; "--pulse SOURCE", the sound server's source as the microphone, in place of the
// generated sine; "--finish-after MS", which stops the take that long after its start and says
// "finished" once the take is the usual movie, then stays, as a process about to move its take
// into its place does, until it is killed. TAVRELLO_TAKE_ENCODING_DELAY_MS makes every picture
// take that much longer to encode, as on a machine too busy for the encoder to keep up.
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
    const QStringList arguments = app.arguments().mid(1);
    QString movie;
    std::optional<QString> camera;
    std::optional<QString> pulse;
    std::optional<int> finishAfter;
    bool understood = !arguments.isEmpty();
    for (qsizetype i = 0; understood && i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool valued = i + 1 < arguments.size();
        if (argument == "--camera" && valued)
            camera = arguments[++i];
        else if (argument == "--pulse" && valued)
            pulse = arguments[++i];
        else if (argument == "--finish-after" && valued)
            finishAfter = arguments[++i].toInt(&understood);
        else if (movie.isEmpty() && !argument.startsWith("--"))
            movie = argument;
        else
            understood = false;
    }
    if (!understood || movie.isEmpty()) {
        std::fprintf(stderr, "usage: take_driver <movie> [--camera <graph>] [--pulse <source>] "
                             "[--finish-after <ms>]\n");
        return 2;
    }
    const bool finishes = finishAfter.has_value();
    MovieWriter::setEncodingDelay(
        std::chrono::milliseconds(qEnvironmentVariableIntValue("TAVRELLO_TAKE_ENCODING_DELAY_MS")));
    CaptureSession session;
    session.open(camera ? CaptureInput{QStringLiteral("lavfi"), *camera, {}} : test::fakeCamera(), nullptr);
    session.startWriting(
        movie,
        pulse ? CaptureInput::pulseSource(*pulse)
              : CaptureInput::lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000"), true),
        [&session, finishes, finishAfter = finishAfter.value_or(0)](
            const std::optional<AppError>& error, const std::optional<AppError>& audioProblem,
            std::chrono::steady_clock::time_point first) {
            if (error || audioProblem) {
                std::fprintf(stderr, "the take did not start: %s\n",
                             qPrintable((error ? error : audioProblem)->message));
                ::_exit(3);
            }
            std::printf(
                "started %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(first.time_since_epoch()).count()));
            std::fflush(stdout);
            if (!finishes)
                return;
            // On the session's thread: the stop is asked for from the application's.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&session, finishAfter] {
                    QTimer::singleShot(finishAfter, [&session] {
                        session.stopWriting([](const std::optional<AppError>& stopError, const QString&) {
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
