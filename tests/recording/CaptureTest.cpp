#include "RecordingFakes.h"

#include "CanvasTestSupport.h"
#include "MovieTestSupport.h"
#include "support/TestEnvironment.h"

#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"
#include "document/AvPointers.h"
#include "document/NotificationHub.h"
#include "recording/CameraManager.h"
#include "recording/CameraRecordingView.h"
#include "recording/CaptureSession.h"
#include "recording/MovieWriter.h"
#include "recording/PendingRecordings.h"
#include "recording/PictureSource.h"
#include "recording/ScreenCaptureDiagnostics.h"
#include "recording/ScreenRecorderManager.h"
#include "recording/ScreenRecordingView.h"
#include "recording/X11ScreenInputRecorder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tavrello;
using namespace tavrello::test;

namespace {

double number(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toDouble();
}

// Records with the camera sheet for about a second; returns the saved file and the posts.
struct CameraRun {
    QString saved;
    QList<QVariantMap> posts;
    QString notice;
    QString temporary;
};

CameraRun recordWithCamera(const std::shared_ptr<FakePermissions>& permissions, bool microphone,
                           int recordMs = 1200) {
    CameraRun run;
    auto connection = QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                                       [&run](const QString& name, const QVariantMap& info) {
                                           if (name == "NewCameraRecordingAvailable")
                                               run.posts << info;
                                       });
    CameraRecordingView view(microphone, false, nullptr, permissions);
    view.show();
    auto* record = view.findChild<QAbstractButton*>("camera-record");
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(view.cameraManager() && view.cameraManager()->canRecord(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(record->isEnabled(), 5000);
    }();
    CameraManager* manager = view.cameraManager();
    QSignalSpy saved(manager, &CameraManager::recordingSaved);
    QTest::mouseClick(record, Qt::LeftButton);
    run.temporary = manager->outputPath();
    [&] {
        // The movie holds what came after its writing began (a busy machine takes a while to
        // set up the encoder and the sound): 1.2 s of that.
        QTRY_VERIFY_WITH_TIMEOUT(manager->isWriting(), 10000);
        QElapsedTimer writing;
        writing.start();
        QTRY_VERIFY_WITH_TIMEOUT(writing.elapsed() >= recordMs, recordMs + 10000);
        EXPECT_GE(manager->recordingTime(), 0.1);
        EXPECT_TRUE(view.findChild<QWidget*>("camera-recording-badge")->isVisible());
        EXPECT_EQ(view.findChild<QLabel*>("camera-recording-time")->text().left(4), QString("00:0"));
        // What the sheet shows while recording: the camera's colourful picture in the middle.
        const QImage shown = view.grab().toImage();
        QDir().mkpath("recording-screenshots");
        shown.save(
            QStringLiteral("recording-screenshots/camera-sheet-%1.png").arg(microphone ? "sound" : "silent"));
        QSet<QRgb> colours;
        for (int y = 120; y < 240; y += 3)
            for (int x = 60; x < 420; x += 3)
                colours.insert(shown.pixel(x, y));
        if (permissions->camera == fakeCamera()) {
            EXPECT_GT(colours.size(), 40);
        }
    }();
    run.notice = manager->microphoneNotice();
    QTest::mouseClick(record, Qt::LeftButton);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(saved.count() == 1, 15000); }();
    if (saved.isEmpty()) {
        ADD_FAILURE() << "the camera recording was never saved";
        QObject::disconnect(connection);
        return run;
    }
    run.saved = saved.at(0).at(0).toString();
    EXPECT_FALSE(manager->isRecording());
    EXPECT_EQ(manager->recordingTime(), 0.0);
    QObject::disconnect(connection);
    return run;
}

// A camera and a microphone that mark what they give with the wall clock's time it stands for:
// the picture turns white, and the sound beeps, for the first tenth of every second of the
// clock. Each input's timeline starts at the wall clock's time of its first frame and runs on
// by its own stamps, as a device's does, so that a frame that comes late still shows the
// moment it stands for: sound and picture of the same moment carry the same mark, whenever
// each input was opened and however it is held up on a busy machine.
// `takenBefore`: how long before the first frame came the moment it stands for (microseconds).
QString wallClockStamps(const char* setpts, int takenBefore = 0) {
    return QStringLiteral("%1='if(eq(N,0),(RTCTIME-%2)/1000000/TB,PREV_OUTPTS+PTS-PREV_INPTS)'")
        .arg(setpts)
        .arg(takenBefore);
}
enum class CameraPace {
    onTime,
    // Held up for the first 150 ms of every second (its frames of then come all at once at the
    // end of it, with their own stamps), as a generated camera is on a busy machine, just when
    // it flashes.
    heldUpWhenFlashing,
    // Every frame of its first 3 s comes 80 ms late (a busy machine as the camera starts, or a
    // driver's deep queue), then they come on time: no early frame shows how late they were.
    lateAtFirst,
};
CaptureInput flashingCamera(CameraPace pace) {
    QString paced = "realtime";
    if (pace == CameraPace::heldUpWhenFlashing)
        paced = "setpts='PTS+gt(N,0)*lt(mod(T,1),0.15)*(0.15-mod(T,1))/TB',realtime,"
                "setpts='STARTPTS+N*1000000/30'";
    if (pace == CameraPace::lateAtFirst)
        paced = "setpts='PTS-gte(N,90)*80000',realtime,setpts='STARTPTS+N*1000000/30'";
    return {"lavfi",
            "color=c=black:size=160x120:rate=30,settb=1/1000000," +
                wallClockStamps("setpts", pace == CameraPace::lateAtFirst ? 80000 : 0) + "," + paced +
                ",drawbox=w=iw:h=ih:color=white:t=fill:enable='lt(mod(t,1),0.1)'",
            {}};
}
// The microphone's timeline: its wall clock stamps after pace (which sets how its clock runs).
// A reader held up for seconds (a busy machine) gets what was heard meanwhile all at once, as
// from a device whose server keeps its sound for it: the pacing catches up instead of starting
// its timeline again after 2 s (arealtime's own limit), which would stamp later sound as heard
// seconds before it was.
QString beepingMicrophone(const QString& pace, int samplesPerFrame, const QString& tone) {
    return QStringLiteral("anullsrc=r=48000:cl=mono:nb_samples=%1,%2asettb=1/48000,%3,arealtime=limit=60,"
                          "aeval='%4if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':c=same")
        .arg(samplesPerFrame)
        .arg(pace.isEmpty() ? QString() : pace + ",")
        .arg(wallClockStamps("asetpts"))
        .arg(tone);
}
CaptureInput beepingMicrophone() {
    return {"lavfi", beepingMicrophone({}, 240, {}), {}};
}

// The times (seconds in the movie) at which the picture turns bright and the sound starts.
struct Marks {
    QList<double> video;
    QList<double> audio;
};

// The movie's sound, mixed to mono at 48 kHz.
std::vector<float> monoSound(const QString& path) {
    const MediaToolRun sound = runMediaTool("ffmpeg", {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1",
                                                       "-ar", "48000", "-f", "f32le", "-"});
    EXPECT_TRUE(sound.ok) << sound.errors.toStdString();
    std::vector<float> samples(std::size_t(sound.output.size()) / sizeof(float));
    std::memcpy(samples.data(), sound.output.constData(), samples.size() * sizeof(float));
    return samples;
}

Marks marksOf(const QString& path) {
    Marks marks;
    // showinfo tells each picture's time and mean brightness, in the order they are shown.
    const MediaToolRun pictures =
        runMediaTool("ffmpeg", {"-hide_banner", "-nostats", "-i", path, "-map", "0:v:0", "-vf",
                                "scale=1:1,format=gray,showinfo", "-f", "null", "-"});
    EXPECT_TRUE(pictures.ok) << pictures.errors.toStdString();
    static const QRegularExpression info(R"(pts_time:\s*([0-9.]+).*mean:\[(\d+)\])");
    bool bright = true; // a movie that starts bright has no mark at its start
    for (const QByteArray& line : pictures.errors.split('\n')) {
        const QRegularExpressionMatch match = info.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const bool now = match.captured(2).toInt() > 128;
        if (now && !bright)
            marks.video << match.captured(1).toDouble();
        bright = now;
    }
    const std::vector<float> sound = monoSound(path);
    const float* samples = sound.data();
    const qsizetype count = qsizetype(sound.size());
    qsizetype quiet = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::abs(samples[i]) > 0.2f) {
            // After a third of a second of silence (beeps are 0.9 s apart), or silence since the
            // start. Half a second missed the first whole beep of a take that began with a click
            // or the tail of a beep: its silence before that beep was a little shorter.
            if (quiet >= 16000 || (quiet == i && i > 0))
                marks.audio << double(i) / 48000.0;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    // A take whose sound begins within a beep holds only its end: its mark is where the beep
    // began, told from where it ends and how long the take's whole beeps last (a beep's stretch
    // ends at 10 ms of quiet; within it the loud tone crosses zero for a few samples).
    const auto beepEnd = [&](qsizetype from) {
        qsizetype last = from;
        for (qsizetype i = from; i < count && i - last < 480; ++i)
            if (std::abs(samples[i]) > 0.2f)
                last = i;
        return last;
    };
    if (count > 0 && std::abs(samples[0]) > 0.2f && !marks.audio.isEmpty()) {
        std::vector<qsizetype> lengths;
        for (const double mark : std::as_const(marks.audio)) {
            const qsizetype from = std::llround(mark * 48000.0);
            lengths.push_back(beepEnd(from) - from);
        }
        std::nth_element(lengths.begin(), lengths.begin() + std::ptrdiff_t(lengths.size() / 2),
                         lengths.end());
        marks.audio.prepend(double(beepEnd(0) - lengths[lengths.size() / 2]) / 48000.0);
    }
    return marks;
}

// Until a microphone's clock can be known (its deliveries after its first span two of its
// blocks), its sound goes at the nominal rate: a clock that is off places the sound of those
// first seconds off by up to as much as it is over a block.
struct UnknownClock {
    double until = 0; // the take's time by which it is known
    double off = 0;   // how much further off its sound may be before
};

// Each flash of the picture comes with its beep: the picture's mark is the first frame after the
// second began, at most `late` after the beep (and 15 ms of arrival jitter), at most `early`
// before it. At least `count` of each.
void expectInStep(const QString& path, qsizetype count, double late, double early = 0.015,
                  UnknownClock unknown = {}) {
    const Marks marks = marksOf(path);
    std::printf("marks: pictures %s, sound %s\n", QDebug::toString(marks.video).toUtf8().constData(),
                QDebug::toString(marks.audio).toUtf8().constData());
    // A flash or beep already under way when the movie begins has no onset in it, and one in
    // its last moment may have its partner just outside: the marks are paired (they are a
    // second apart), and only those whose partner must be in the movie are looked at.
    const double end = number(probeMovie(path)["video"].toObject(), "duration");
    const double margin = 0.12;
    const double earliest = -early;
    const double latest = late + 0.015;
    const auto nearest = [](const QList<double>& in, double t) {
        double best = std::numeric_limits<double>::infinity();
        for (const double m : in)
            if (std::abs(m - t) < std::abs(best - t))
                best = m;
        return best;
    };
    qsizetype beeps = 0;
    for (const double beep : marks.audio) {
        if (beep < margin || beep > end - margin - latest)
            continue;
        ++beeps;
        const double more = beep < unknown.until ? unknown.off : 0.0;
        const double offset = nearest(marks.video, beep) - beep;
        EXPECT_GT(offset, earliest - more) << "the beep at " << beep << " s";
        EXPECT_LE(offset, latest + more) << "the beep at " << beep << " s";
    }
    for (const double flash : marks.video) {
        if (flash < margin + latest || flash > end - margin)
            continue;
        const double more = flash < unknown.until ? unknown.off : 0.0;
        const double offset = flash - nearest(marks.audio, flash);
        EXPECT_GT(offset, earliest - more) << "the flash at " << flash << " s";
        EXPECT_LE(offset, latest + more) << "the flash at " << flash << " s";
    }
    EXPECT_GE(beeps, count) << path.toStdString();
}

// A take of a CaptureSession with a camera (or a picture source) and a microphone, driven from
// the test: what the session answers on its own threads.
struct Take {
    std::unique_ptr<CaptureSession> session = std::make_unique<CaptureSession>();
    std::atomic<bool> opened{false};
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::optional<AppError> error;
    QString path;
    // The capture time of the movie's first picture.
    std::chrono::steady_clock::time_point firstPicture;

    void open(const CaptureInput& camera) {
        session->open(camera, [this](const std::optional<AppError>& e, const CaptureSession::Format&) {
            error = e;
            opened = true;
        });
    }
    void open(std::shared_ptr<PictureSource> source) {
        session->open(std::move(source),
                      [this](const std::optional<AppError>& e, const CaptureSession::Format&) {
                          error = e;
                          opened = true;
                      });
    }
    void startWriting(const QString& file, const std::optional<CaptureInput>& microphone) {
        started = false;
        finished = false;
        session->startWriting(file, microphone,
                              [this](const std::optional<AppError>& e, const std::optional<AppError>& problem,
                                     std::chrono::steady_clock::time_point first) {
                                  error = e ? e : problem;
                                  firstPicture = first;
                                  started = true;
                              });
    }
    // The time the take stops at.
    std::chrono::steady_clock::time_point stopWriting() {
        return session->stopWriting([this](const std::optional<AppError>& e, const QString& written) {
            error = e;
            path = written;
            finished = true;
        });
    }
};

// Takes with the flashing camera and each microphone, recorded at once for `length`: finished
// when it returns (the caller checks for a fatal failure).
void recordTogether(const QTemporaryDir& folder,
                    const std::vector<std::pair<QString, CaptureInput>>& microphones,
                    std::chrono::milliseconds length, std::vector<std::unique_ptr<Take>>& takes) {
    for (const auto& [name, microphone] : microphones) {
        auto take = std::make_unique<Take>();
        take->open(flashingCamera(CameraPace::onTime));
        WAIT_FOR(take->opened.load(), 10000);
        ASSERT_FALSE(take->error) << take->error->message.toStdString();
        take->startWriting(folder.filePath(name + ".mov"), microphone);
        takes.push_back(std::move(take));
    }
    for (const auto& t : takes) {
        WAIT_FOR(t->started.load(), 10000);
        ASSERT_FALSE(t->error) << t->error->message.toStdString();
    }
    std::this_thread::sleep_for(length);
    for (const auto& t : takes)
        t->stopWriting();
    for (const auto& t : takes) {
        WAIT_FOR(t->finished.load(), 15000);
        ASSERT_FALSE(t->error) << t->error->message.toStdString();
    }
}

// The pitch of a steady tone in samples[from, to) (seconds of 48 kHz sound), from the first and
// the last of its rising crossings of zero (each placed between its two samples) and how many
// lie between: a tenth of a per mille over most of a second. A crossing counts once the tone
// fell below -0.03 since the one before, so that AAC's faint noise makes none.
double pitchOf(const std::vector<float>& samples, double from, double to) {
    const std::size_t first = std::size_t(std::max(0.0, from) * 48000);
    const std::size_t last = std::min(samples.size(), std::size_t(std::max(0.0, to) * 48000));
    std::optional<double> firstCrossing;
    double lastCrossing = 0;
    int crossings = 0;
    bool fell = false;
    for (std::size_t i = first + 1; i < last; ++i) {
        const float before = samples[i - 1];
        const float now = samples[i];
        fell = fell || now < -0.03f;
        if (fell && before < 0 && now >= 0) {
            const double at = double(i - 1) + double(before) / double(before - now);
            if (!firstCrossing)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
            fell = false;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) / ((lastCrossing - *firstCrossing) / 48000);
}

// The sound a marked microphone gave (a 440 Hz tone, with a beep at the start of every second
// of the wall clock) is the take's own: the first picture's mark has its beep, within 45 ms,
// and the tone keeps its pitch (within 0.5 %) over the take (the median of its seconds after
// the first, between the beeps) and in every one of them from `everySecondFrom` on (the take's
// time by which the microphone's speed can be known).
void expectTheMicrophonesOwnSound(const QString& path, double everySecondFrom = 0.0) {
    const Marks marks = marksOf(path);
    ASSERT_FALSE(marks.video.isEmpty()) << path.toStdString();
    const double firstFlash = marks.video.front();
    EXPECT_LT(firstFlash, 1.1);
    double firstBeep = std::numeric_limits<double>::infinity();
    for (const double beep : marks.audio)
        if (std::abs(beep - firstFlash) < std::abs(firstBeep - firstFlash))
            firstBeep = beep;
    EXPECT_NEAR(firstBeep, firstFlash, 0.045) << "the first flash, at " << firstFlash << " s";
    const std::vector<float> sound = monoSound(path);
    const double end = double(sound.size()) / 48000;
    int seconds = 0;
    QList<double> pitches;
    for (const double beep : marks.audio) {
        if (beep < 1.0 || beep + 0.95 > end)
            continue;
        const double hertz = pitchOf(sound, beep + 0.25, beep + 0.95);
        pitches << std::round(hertz * 10) / 10;
        if (beep >= everySecondFrom) {
            EXPECT_NEAR(hertz, 440.0, 440.0 * 0.005) << "the second from " << beep << " s";
        }
        ++seconds;
    }
    std::printf("pitch: %s\n", QDebug::toString(pitches).toUtf8().constData());
    EXPECT_GE(seconds, int(end) - 3);
    QList<double> sorted = pitches;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.isEmpty()) {
        EXPECT_NEAR(sorted[sorted.size() / 2], 440.0, 440.0 * 0.005) << "the median pitch";
    }
}

// The take's sound lasts as long as its picture (at least `seconds`), within a frame, with no
// silent stretch of 10 ms or more.
void expectSoundThroughout(const QString& path, double seconds) {
    const QJsonObject probe = probeMovie(path);
    const double video = number(probe["video"].toObject(), "duration");
    const double audio = number(probe["audio"].toObject(), "duration");
    EXPECT_GT(video, seconds);
    EXPECT_NEAR(audio, video, 1.0 / 30.0) << "audio " << audio << " s, video " << video << " s";
    const SilentStretch silence = longestSilence(path);
    EXPECT_LT(silence.length, 0.010) << "silent for " << silence.length * 1000 << " ms at " << silence.start
                                     << " s";
}

} // namespace

// A still desktop sends pictures seldom: the take still ends a frame after its last picture,
// where the time shown ends, once its fragments are made the usual movie; the gap before the
// last picture is no measure of its length.
TEST(MovieWriterTest, ATakeOfSparsePicturesEndsAFrameAfterItsLast) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("sparse.mov");
    std::optional<AppError> error;
    std::optional<AppError> soundProblem;
    std::unique_ptr<MovieWriter> writer =
        MovieWriter::create(path, {320, 240, AV_PIX_FMT_YUV420P, 30}, std::nullopt, error, soundProblem);
    ASSERT_TRUE(writer) << (error ? error->message.toStdString() : std::string());
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 320;
    frame->height = 240;
    ASSERT_GE(av_frame_get_buffer(frame, 0), 0);
    for (int plane = 0; plane < 3; ++plane)
        std::memset(frame->data[plane], 128, size_t(frame->linesize[plane]) * (plane ? 120 : 240));
    const MovieWriter::Clock::time_point t0 = MovieWriter::Clock::now();
    for (const int ms : {0, 100, 300, 700})
        EXPECT_TRUE(writer->addPicture(frame, t0 + std::chrono::milliseconds(ms))) << ms;
    av_frame_free(&frame);
    ASSERT_FALSE(writer->finish());
    const QJsonObject probe = probeMovie(path);
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 0.7 + 1.0 / 30.0, 0.002);
}

namespace {

// A screen stream that always has a picture taken a moment ago: the capture thread is letting
// one in at any moment, so a stop always lands between a picture's capture and its entry.
class EverFreshSource : public PictureSource {
public:
    std::optional<AppError> waitForFirst(QSize& size, double& frameRate, int& pixelFormat,
                                         std::chrono::milliseconds) override {
        size = QSize(320, 240);
        frameRate = 30;
        pixelFormat = AV_PIX_FMT_BGRA;
        return std::nullopt;
    }
    Next next(Picture& picture, std::chrono::milliseconds) override {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        picture.frame.reset(av_frame_alloc());
        picture.frame->format = AV_PIX_FMT_BGRA;
        picture.frame->width = 320;
        picture.frame->height = 240;
        if (av_frame_get_buffer(picture.frame.get(), 0) < 0)
            return Next::none;
        std::memset(picture.frame->data[0], 0x80, size_t(picture.frame->linesize[0]) * 240);
        picture.capturedMicros = steadyMicros();
        return Next::picture;
    }
    bool owed(Picture&, int64_t) override { return false; }
    std::optional<AppError> error() const override { return std::nullopt; }
};

// A screen stream that hands over a picture every 100 ms, then ends (the desktop stopped
// sharing) a while after its last picture.
class EndingSource : public EverFreshSource {
public:
    Next next(Picture& picture, std::chrono::milliseconds timeout) override {
        const int64_t now = steadyMicros();
        if (!first)
            first = now;
        if (now - *first >= 380000) {
            ended = ended.value_or(*first + 380000);
            return Next::ended;
        }
        if (last && now - *last < 100000) {
            std::this_thread::sleep_for(
                std::min<std::chrono::microseconds>(timeout, std::chrono::milliseconds(5)));
            return Next::none;
        }
        last = now;
        return EverFreshSource::next(picture, timeout);
    }
    std::optional<int64_t> endedMicros() const override { return ended; }

    std::optional<int64_t> first;
    std::optional<int64_t> last;
    std::optional<int64_t> ended;
};

} // namespace

// A take of a screen stream that ended (the desktop stopped sharing) lasts until the stream's
// end, where the time shown stops, not a frame more or less.
TEST(CaptureSessionTest, ATakeOfAStreamThatEndedLastsUntilItsEnd) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto source = std::make_shared<EndingSource>();
    Take take;
    take.open(source);
    WAIT_FOR(take.opened.load(), 10000);
    ASSERT_FALSE(take.error) << take.error->message.toStdString();
    take.startWriting(dir.filePath("ended.mov"), std::nullopt);
    WAIT_FOR(take.started.load(), 10000);
    ASSERT_FALSE(take.error) << take.error->message.toStdString();
    WAIT_FOR(!take.session->isOpen(), 10000);
    take.stopWriting();
    WAIT_FOR(take.finished.load(), 15000);
    ASSERT_FALSE(take.error) << take.error->message.toStdString();
    const double ended = std::chrono::duration<double>(std::chrono::microseconds(*source->ended)).count() -
                         std::chrono::duration<double>(take.firstPicture.time_since_epoch()).count();
    const double duration = probeMovie(take.path)["format"].toObject()["duration"].toString().toDouble();
    EXPECT_NEAR(duration, ended, 0.002);
}

// The take lasts as long as the time shown: every picture in it was captured before the stop
// time the session gives, however the asking thread is held up on its way, and the last one
// lasts until that time (takes ended up to a frame after the time shown, on a busy machine more).
TEST(CaptureSessionTest, EveryPictureOfATakeWasCapturedBeforeItsStop) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Take t;
    t.open(std::make_shared<EverFreshSource>());
    WAIT_FOR(t.opened.load(), 10000);
    ASSERT_FALSE(t.error) << t.error->message.toStdString();
    for (int take = 0; take < 12; ++take) {
        const QString path = dir.filePath(QStringLiteral("take-%1.mov").arg(take));
        t.startWriting(path, std::nullopt);
        WAIT_FOR(t.started.load(), 10000);
        ASSERT_FALSE(t.error) << t.error->message.toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 7 * take));
        const std::chrono::steady_clock::time_point stop = t.stopWriting();
        WAIT_FOR(t.finished.load(), 15000);
        ASSERT_FALSE(t.error) << t.error->message.toStdString();
        const double shown = std::chrono::duration<double>(stop - t.firstPicture).count();
        const QList<double> times = pictureTimes(path);
        ASSERT_FALSE(times.isEmpty()) << "take " << take;
        EXPECT_LE(times.back(), shown) << "take " << take;
        // The last picture lasts until the stop (the movie's times count in milliseconds).
        const double duration = probeMovie(path)["format"].toObject()["duration"].toString().toDouble();
        EXPECT_NEAR(duration, shown, 0.002) << "take " << take << ", its last picture at " << times.back();
    }
}

namespace {

// What FFmpeg's libraries warn of, or call an error, while it lives; FFmpeg's own printing
// goes on beside it.
class LibavComplaints {
public:
    LibavComplaints() {
        std::lock_guard lock(mutex());
        lines().clear();
        av_log_set_callback(&LibavComplaints::note);
    }
    ~LibavComplaints() { av_log_set_callback(av_log_default_callback); }
    LibavComplaints(const LibavComplaints&) = delete;
    LibavComplaints& operator=(const LibavComplaints&) = delete;
    QStringList all() const {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void note(void* context, int level, const char* format, va_list arguments) {
        va_list copy;
        va_copy(copy, arguments);
        av_log_default_callback(context, level, format, copy);
        va_end(copy);
        if (level > AV_LOG_WARNING)
            return;
        char line[1024];
        int printPrefix = 1;
        av_log_format_line(context, level, format, arguments, line, sizeof line, &printPrefix);
        std::lock_guard lock(mutex());
        lines() << QString::fromUtf8(line).trimmed();
    }
};

} // namespace

namespace {

// A take whose sound the test gives, with its times (its sound input ends at once), with a
// 320x240 picture of its format and stereo sound at 48 kHz of `samples` samples to give it
// (in the input's own format: 8-bit, interleaved; see setSound), both unset; why the writer could not be
// made, when it could not.
struct FedTake {
    std::unique_ptr<MovieWriter> writer;
    AvFramePtr picture;
    AvFramePtr sound;
    std::string why;
};

FedTake takeFedByTheTest(const QString& path, int samples) {
    FedTake take;
    std::optional<AppError> error;
    std::optional<AppError> soundProblem;
    const CaptureInput microphone{"lavfi", "anullsrc=r=48000:cl=stereo,atrim=end_sample=0", {}};
    take.writer =
        MovieWriter::create(path, {320, 240, AV_PIX_FMT_YUV420P, 30}, microphone, error, soundProblem);
    if (error || soundProblem)
        take.why = (error ? error : soundProblem)->message.toStdString();
    if (soundProblem)
        take.writer.reset();
    take.picture.reset(av_frame_alloc());
    take.picture->format = AV_PIX_FMT_YUV420P;
    take.picture->width = 320;
    take.picture->height = 240;
    if (av_frame_get_buffer(take.picture.get(), 0) < 0)
        take.picture.reset();
    take.sound.reset(av_frame_alloc());
    take.sound->format = AV_SAMPLE_FMT_U8;
    take.sound->sample_rate = 48000;
    av_channel_layout_default(&take.sound->ch_layout, 2);
    take.sound->nb_samples = samples;
    if (av_frame_get_buffer(take.sound.get(), 0) < 0)
        take.sound.reset();
    return take;
}

// Gives every sample of a FedTake's sound (on both channels) its level, between -1 and 1: a new
// buffer, as the writer may still hold the one it was given before.
void setSound(AVFrame* sound, const std::function<double(int)>& level) {
    ASSERT_GE(av_frame_make_writable(sound), 0);
    for (int i = 0; i < sound->nb_samples; ++i)
        for (int channel = 0; channel < 2; ++channel)
            sound->data[0][2 * i + channel] =
                uint8_t(std::lround(128 + 127 * std::clamp(level(i), -1.0, 1.0)));
}

// Gives the writer a picture of a take the test feeds faster than real time, once its encoder
// has caught up enough to take it (a live take leaves out what comes while it is behind).
void givePicture(MovieWriter& writer, const AVFrame* picture, MovieWriter::Clock::time_point at) {
    QElapsedTimer waited;
    waited.start();
    while (!writer.addPicture(picture, at)) {
        ASSERT_LT(waited.elapsed(), 10000) << "the writer took no picture for 10 s";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// A take ends where it was stopped, with the sound up to there: its last picture lasts until the
// stop, shown again when the pictures stopped coming a while before it (a capture or an encoder
// held up on a busy machine left takes a third of a second shorter than the time shown, their
// last sound cut).
TEST(MovieWriterTest, ATakeLastsUntilItsStopWithItsSound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        int lastPicture; // ms: pictures every 33 ms up to this
        int stop;        // ms
    };
    for (const Case& c : {Case{297, 310}, Case{297, 1000}}) {
        const QString path = dir.filePath(QStringLiteral("stopped-%1.mov").arg(c.stop));
        auto [writer, picture, sound, why] = takeFedByTheTest(path, 480); // 10 ms of sound at a time
        ASSERT_TRUE(writer) << why;
        ASSERT_TRUE(picture && sound);
        for (int plane = 0; plane < 3; ++plane)
            std::memset(picture->data[plane], 128, size_t(picture->linesize[plane]) * (plane ? 120 : 240));
        const MovieWriter::Clock::time_point t0 = MovieWriter::Clock::now();
        for (int ms = 0; ms < c.stop + 100; ++ms) {
            if (ms % 33 == 0 && ms <= c.lastPicture) {
                givePicture(*writer, picture.get(), t0 + std::chrono::milliseconds(ms));
                ASSERT_FALSE(HasFatalFailure()) << ms;
            }
            if (ms % 10 != 0)
                continue;
            setSound(sound.get(),
                     [ms](int i) { return 0.3 * std::sin(2 * M_PI * 440 * (ms * 48 + i) / 48000.0); });
            writer->addSound(sound.get(), t0 + std::chrono::milliseconds(ms + 10));
        }
        ASSERT_FALSE(writer->finish(t0 + std::chrono::milliseconds(c.stop)));
        const QJsonObject probe = probeMovie(path);
        const double stop = c.stop / 1000.0;
        EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), stop, 0.002) << c.stop;
        EXPECT_NEAR(probe["video"].toObject()["duration"].toString().toDouble(), stop, 0.002) << c.stop;
        EXPECT_NEAR(probe["audio"].toObject()["duration"].toString().toDouble(), stop, 0.005) << c.stop;
        // The sound is heard to the end.
        EXPECT_GT(audioLevel(path, stop - 0.05, stop), -20.0) << c.stop;
        EXPECT_LT(longestSilence(path).length, 0.010) << c.stop;
    }
}

// A still desktop sends a picture seldom, and the encoder hands pictures back only some pictures
// later, while the sound is encoded as it comes: the sound then runs many seconds ahead of the
// pictures. Each fragment of the take still ends each track where its next sample begins, so
// that every picture keeps its capture time and the muxer never has to correct a time (which it
// says as "out of range" or "pts has no value"). Pictures and sound are given here with their
// times, a minute of them in moments.
TEST(MovieWriterTest, PicturesFarBehindTheSoundKeepTheirTimes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("still.mov");
    const LibavComplaints complaints;
    auto [writer, picture, sound, why] = takeFedByTheTest(path, 960); // 20 ms of sound at a time
    ASSERT_TRUE(writer) << why;
    ASSERT_TRUE(picture && sound);
    setSound(sound.get(), [](int i) { return 0.1 * std::sin(2 * M_PI * 440 * i / 48000.0); });
    // Pictures in pairs 17 ms apart (a capture that fell behind), two pairs a second, until the
    // encoder hands them back steadily; then one every 12 s (the capture of a still screen that
    // repeats none); sound throughout.
    std::vector<int> pictureTimes;
    for (int k = 0; k < 64; ++k)
        pictureTimes.push_back(500 * (k / 2) + 17 * (k % 2));
    for (int k = 1; k <= 3; ++k)
        pictureTimes.push_back(pictureTimes[63] + 12000 * k);
    const MovieWriter::Clock::time_point t0 = MovieWriter::Clock::now();
    std::size_t next = 0;
    for (int ms = 0; ms <= pictureTimes.back() + 100; ms += 20) {
        if (next < pictureTimes.size() && pictureTimes[next] <= ms) {
            for (int plane = 0; plane < 3; ++plane)
                std::memset(picture->data[plane], int(16 + 3 * next),
                            size_t(picture->linesize[plane]) * (plane ? 120 : 240));
            givePicture(*writer, picture.get(), t0 + std::chrono::milliseconds(pictureTimes[next]));
            ASSERT_FALSE(HasFatalFailure()) << pictureTimes[next];
            ++next;
        }
        writer->addSound(sound.get(), t0 + std::chrono::milliseconds(ms + 25));
    }
    ASSERT_FALSE(writer->finish());

    const MediaToolRun run =
        runMediaTool("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                 "packet=pts_time,duration_time", "-of", "csv=p=0", path});
    ASSERT_TRUE(run.ok);
    QList<double> times;
    for (const QByteArray& line : run.output.trimmed().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        bool timed = false;
        times << fields.value(0).toDouble(&timed);
        EXPECT_TRUE(timed) << line.toStdString();
        EXPECT_GT(fields.value(1).toDouble(), 0.0) << line.toStdString();
    }
    ASSERT_EQ(times.size(), qsizetype(pictureTimes.size())) << run.output.toStdString();
    for (std::size_t k = 0; k < pictureTimes.size(); ++k)
        EXPECT_NEAR(times[qsizetype(k)], pictureTimes[k] / 1000.0, 0.002) << "picture " << k;
    for (const QString& line : complaints.all()) {
        EXPECT_FALSE(line.contains("out of range")) << line.toStdString();
        EXPECT_FALSE(line.contains("has no value")) << line.toStdString();
    }
}

// A microphone that stops for a while in the take's first seconds (a driver held up as the
// device starts, a reader held up on a busy machine longer than the server keeps sound for it):
// the silence it did not give goes where it stopped, and its sound after the stop stays in step
// with the picture, whether it hands its sound over 10 ms or 2 s at a time, a burst whole or in
// pieces of 20 ms (as the sound server's input, read in its fragments, hands a burst over), and
// also when the stop comes before its clock is judged. Its sound begins with the movie, also when
// its first block came 30 or 80 ms late (a reader held up as the take began). The take is given with
// its times (a flash in the picture and a beep in the sound at the start of every second), half
// a minute of it in moments.
TEST(MovieWriterTest, AMicrophoneThatStopsInItsFirstSecondsLeavesItsSilenceWhereItStopped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        int block;         // ms of sound a delivery
        int stopAt;        // ms
        int length;        // ms
        int piece;         // ms of sound a piece of a delivery reaches the writer in
        int firstLate = 0; // ms more the first delivery is late
    };
    for (const Case& c :
         {Case{2000, 10000, 1500, 2000}, Case{2000, 4000, 750, 2000}, Case{10, 3000, 500, 10},
          Case{2000, 4000, 750, 20}, Case{2000, 10000, 1500, 2000, 30}, Case{2000, 10000, 1500, 2000, 80}}) {
        SCOPED_TRACE(
            QStringLiteral("%1 ms blocks in pieces of %4 ms, a stop of %2 ms at %3 ms, the first %5 ms late")
                .arg(c.block)
                .arg(c.length)
                .arg(c.stopAt)
                .arg(c.piece)
                .arg(c.firstLate)
                .toStdString());
        const QString path = dir.filePath(
            QStringLiteral("stop-%1-%2-%3-%4.mov").arg(c.block).arg(c.stopAt).arg(c.piece).arg(c.firstLate));
        auto [writer, picture, sound, why] = takeFedByTheTest(path, c.piece * 48);
        ASSERT_TRUE(writer) << why;
        ASSERT_TRUE(picture && sound);
        const int takeMs = 30000;
        const MovieWriter::Clock::time_point t0 = MovieWriter::Clock::now();
        // The moment the microphone heard its sample n: none during the stop.
        const auto heardAt = [&c](int64_t n) {
            const double ms = double(n) / 48.0;
            return ms < c.stopAt ? ms : ms + c.length;
        };
        int64_t given = 0;
        int nextPicture = 0;
        for (;;) {
            const double blockEnd = heardAt(given + c.block * 48 - 1) + 1000.0 / 48000;
            // The pictures captured before this block arrives.
            for (; nextPicture * 1000.0 / 30 < std::min(blockEnd, double(takeMs)); ++nextPicture) {
                const double ms = nextPicture * 1000.0 / 30;
                const bool flash = std::fmod(ms, 1000.0) < 100.0;
                // The writer may keep a picture or sound it was given: each is new.
                ASSERT_GE(av_frame_make_writable(picture.get()), 0);
                std::memset(picture->data[0], flash ? 235 : 16, size_t(picture->linesize[0]) * 240);
                for (int plane = 1; plane < 3; ++plane)
                    std::memset(picture->data[plane], 128, size_t(picture->linesize[plane]) * 120);
                givePicture(*writer, picture.get(), t0 + std::chrono::microseconds(std::llround(ms * 1000)));
                ASSERT_FALSE(HasFatalFailure()) << ms;
            }
            for (int piece = 0; piece < c.block / c.piece; ++piece) {
                setSound(sound.get(), [&](int i) {
                    const double t = heardAt(given + i) / 1000.0;
                    const double beep = std::fmod(t, 1.0) < 0.1 ? 0.5 * std::sin(2 * M_PI * 1000 * t) : 0.0;
                    return 0.1 * std::sin(2 * M_PI * 440 * t) + beep;
                });
                const int late = 5000 + (given == 0 ? c.firstLate * 1000 : 0);
                given += sound->nb_samples;
                writer->addSound(sound.get(), t0 + std::chrono::microseconds(std::llround(blockEnd * 1000) +
                                                                             late + 50 * piece));
            }
            if (blockEnd >= takeMs)
                break;
        }
        ASSERT_FALSE(writer->finish(t0 + std::chrono::milliseconds(takeMs)));
        EXPECT_GT(audioLevel(path, 0.0, 0.03), -30.0) << "the first 30 ms";
        const SilentStretch silence = longestSilence(path);
        EXPECT_NEAR(silence.start, c.stopAt / 1000.0, 1.0 / 30) << "silent from " << silence.start << " s";
        EXPECT_NEAR(silence.length, c.length / 1000.0, 1.0 / 30) << "silent for " << silence.length << " s";
        // Every beep with its flash (none was heard during the stop), and every flash outside
        // the stop with its beep (the take begins with a flash already under way: no mark).
        const Marks marks = marksOf(path);
        const auto nearest = [](const QList<double>& in, double t) {
            double best = std::numeric_limits<double>::infinity();
            for (const double m : in)
                best = std::abs(m - t) < std::abs(best - t) ? m : best;
            return best;
        };
        for (const double beep : marks.audio) {
            if (beep < 0.5)
                continue;
            EXPECT_NEAR(nearest(marks.video, beep), beep, 0.020) << "the beep at " << beep << " s";
        }
        qsizetype flashes = 0;
        for (const double flash : marks.video) {
            if (flash * 1000 >= c.stopAt && flash * 1000 < c.stopAt + c.length)
                continue;
            ++flashes;
            EXPECT_NEAR(nearest(marks.audio, flash), flash, 0.020) << "the flash at " << flash << " s";
        }
        EXPECT_GE(flashes, 27);
    }
}

TEST(CameraCaptureTest, SoundAndPictureStartAndEndTogetherAndStayInStep) {
    const std::pair<CameraPace, const char*> cameras[] = {
        {CameraPace::onTime, "a camera on time"},
        {CameraPace::heldUpWhenFlashing, "a camera held up when it flashes"},
        {CameraPace::lateAtFirst, "a camera whose first frames all come late"}};
    for (const auto& [pace, name] : cameras) {
        SCOPED_TRACE(name);
        PrivateHome home;
        auto permissions = std::make_shared<FakePermissions>();
        permissions->camera = flashingCamera(pace);
        permissions->microphone = beepingMicrophone();
        const CameraRun run = recordWithCamera(permissions, true, 3200);
        ASSERT_TRUE(QFileInfo::exists(run.saved));

        // Both streams start at 0 and end within one frame of each other.
        const QJsonObject probe = probeMovie(run.saved);
        const double frame = 1.0 / 30.0;
        EXPECT_NEAR(number(probe["video"].toObject(), "start_time"), 0.0, 0.001);
        EXPECT_NEAR(number(probe["audio"].toObject(), "start_time"), 0.0, 0.001);
        const double video = number(probe["video"].toObject(), "duration");
        const double audio = number(probe["audio"].toObject(), "duration");
        EXPECT_GT(video, 3.0);
        EXPECT_NEAR(audio, video, frame) << "audio " << audio << " s, video " << video << " s";

        // Each flash of the picture comes with its beep: the picture's mark is the first frame
        // after the second began, at most a frame late.
        const double late = frame + 0.005;
        expectInStep(run.saved, 2, late);
    }
}

// A microphone's clock never runs exactly with the computer's: one whose clock runs 1 % slow
// and one 1 % fast (a generated tone paced at 0.99 and 1.01 times real time, with a beep at the
// start of every second of the wall clock) are recorded for 20 s beside a camera that flashes
// at the same moments. The drift is taken out by resampling, never by holes: no silent stretch
// of 10 ms or more, every beep within a frame of its flash from the first on, the tone at its own
// pitch, and the sound ends with the picture.
TEST(CameraCaptureTest, AMicrophoneWhoseClockDriftsStaysInStepWithoutGaps) {
    struct Case {
        const char* name;
        const char* pace;
    };
    const Case cases[] = {{"a microphone 1 % slow", "asetpts=PTS/0.99"},
                          {"a microphone 1 % fast", "asetpts=PTS/1.01"}};
    // A user names such a source in the settings: it is one they may name.
    for (const Case& c : cases)
        EXPECT_FALSE(generatedSourceProblem(QStringLiteral("sine=frequency=440:sample_rate=48000,") + c.pace,
                                            SourceMedia::sound));
    QTemporaryDir folder;
    std::vector<std::pair<QString, CaptureInput>> microphones;
    for (const Case& c : cases)
        microphones.emplace_back(
            QString::fromLatin1(c.name),
            CaptureInput{
                "lavfi", beepingMicrophone(QString::fromLatin1(c.pace), 480, "0.1*sin(2*PI*440*t)+"), {}});
    // Both takes run at once: together they take 20 s.
    std::vector<std::unique_ptr<Take>> takes;
    recordTogether(folder, microphones, std::chrono::seconds(20), takes);
    if (HasFatalFailure())
        return;
    for (size_t i = 0; i < takes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        expectSoundThroughout(takes[i]->path, 19.5);
        expectInStep(takes[i]->path, 19, 1.0 / 30.0);
        expectTheMicrophonesOwnSound(takes[i]->path);
    }
}

// A microphone that hands its sound over in bursts and loses none of it (PulseAudio's sine
// source on a busy machine gives about 2 s at a time; Bluetooth, USB and PipeWire with a large
// quantum give blocks too): a tone with a beep at the start of every second of the wall clock,
// from an exact clock or one 1 % slow or fast, handed over 2 s, or 0.5 s, at a time, each burst
// in one block once its last sample has been heard. Its sound is the take's own, whatever the
// rhythm: each sample at the moment it stands for (every beep within 45 ms of its flash, the
// first one too, over a minute) and at its own pitch over the take and in every second from
// its third burst on, with no silent stretch of 10 ms or more (it is stopped halfway through a
// burst: its end neither), and the sound ends with the picture. The deliveries of its opening
// tell nothing of its clock: until two bursts after its first have come its sound goes at the
// nominal rate, so a clock 1 % off sounds 1 % off for those seconds, and its beeps lie up to
// 1 % of a burst further off their flashes.
TEST(CameraCaptureTest, AMicrophoneThatDeliversInBurstsIsHeardWhereAndAsItWasGiven) {
    struct Case {
        const char* name;
        double burst;
        double speed; // of its clock
    };
    const Case cases[] = {{"bursts of 2 s", 2.0, 1.0},
                          {"bursts of 0.5 s", 0.5, 1.0},
                          {"bursts of 2 s, 1 % slow", 2.0, 0.99},
                          {"bursts of 0.5 s, 1 % fast", 0.5, 1.01}};
    QTemporaryDir folder;
    std::vector<std::pair<QString, CaptureInput>> microphones;
    for (const Case& c : cases) {
        // The sound is heard in real time, 5 ms at a time, and the samples of each burst's time
        // are gathered into one block, handed over as its last sample is heard (a block computed
        // whole before it is handed over would come late by as long as that takes, as no
        // device's does): the first burst begins as the input opens, before the take's first
        // picture, and comes once it is over. Held-up reads catch up, as beepingMicrophone's.
        microphones.emplace_back(
            QString::fromLatin1(c.name),
            CaptureInput{
                "lavfi",
                QStringLiteral("anullsrc=r=48000:cl=mono:nb_samples=240,asetpts=PTS/%1,asettb=1/48000,%2,"
                               "aeval='0.1*sin(2*PI*440*t)+if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':"
                               "c=same,arealtime=limit=60,asetnsamples=n=%3:p=0")
                    .arg(c.speed)
                    .arg(wallClockStamps("asetpts"))
                    .arg(std::lround(c.burst * 48000 * c.speed)),
                {}});
    }
    // And PulseAudio's own sine source, which hands a new stream two seconds of its 440 Hz at
    // once as it opens, then blocks of two seconds: its pitch stays its own in every second.
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    microphones.emplace_back(QStringLiteral("sine"), CaptureInput::pulseSource("tavrello_sine"));
    // The takes run at once, and end halfway through a burst of each: the microphones began
    // their bursts as the takes started.
    std::vector<std::unique_ptr<Take>> takes;
    recordTogether(folder, microphones, std::chrono::milliseconds(61250), takes);
    if (HasFatalFailure())
        return;
    for (size_t i = 0; i < takes.size(); ++i) {
        SCOPED_TRACE(microphones[i].first.toStdString());
        expectSoundThroughout(takes[i]->path, 60.5);
        if (i < std::size(cases)) {
            const UnknownClock unknown{3 * cases[i].burst, std::abs(1.0 - cases[i].speed) * cases[i].burst};
            expectInStep(takes[i]->path, 59, 0.030, 0.045, unknown);
            expectTheMicrophonesOwnSound(takes[i]->path, unknown.until);
            continue;
        }
        const std::vector<float> sound = monoSound(takes[i]->path);
        QList<double> pitches;
        for (double from = 1.0; from + 1.0 <= double(sound.size()) / 48000; from += 1.0) {
            const double hertz = pitchOf(sound, from, from + 1.0);
            pitches << std::round(hertz * 10) / 10;
            EXPECT_NEAR(hertz, 440.0, 440.0 * 0.005) << "the second from " << from << " s";
        }
        std::printf("pitch: %s\n", QDebug::toString(pitches).toUtf8().constData());
    }
}

namespace {

// A microphone of the sound server whose sound the test gives, through a pipe source: the server
// has its samples only as they are written, as it has a Bluetooth or network microphone's, or
// any microphone's on a busy machine. A thread writes what a microphone whose clock runs at
// `speed` heard (a 440 Hz tone that turns loud and 880 Hz in the first 0.2 s of every second of
// the wall clock, where the flashing camera flashes), `every` seconds of it at a time, each
// write once its last sample was heard; during a stop it heard nothing. The application reads
// it as any microphone, with its own pulse input. A loopback into the null sink reads it all the
// while, as a live microphone's server does (a source nobody reads leaves its pipe unread, and
// would hand a take that opens it what was written long before).
class PipeMicrophone {
public:
    struct Stop {
        double at = 0; // wall clock, seconds since the epoch
        double length = 0;
    };
    // `grid`: the wall clock's time (a whole second) from which the writes are counted; `server`:
    // the sound server's process.
    bool start(const QString& name, const QString& folder, double speed, double every, double grid,
               qint64 server, std::optional<Stop> stop = std::nullopt) {
        const QString path = folder + "/" + name;
        module = pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + path,
                        "format=s16le", "rate=48000", "channels=1"});
        if (!module)
            return false;
        module = module->trimmed();
        runSourceThreadsAsADevicesRun(server);
        loopback = pactl({"load-module", "module-loopback", "source=" + name, "sink=tavrello_null"});
        if (!loopback)
            return false;
        loopback = loopback->trimmed();
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Room for a whole burst: the server reads the pipe as it comes.
        ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
        writer = std::thread([this, speed, every, grid, stop] { write(speed, every, grid, stop); });
        return true;
    }
    ~PipeMicrophone() {
        done = true;
        if (writer.joinable())
            writer.join();
        if (fd >= 0)
            ::close(fd);
        if (loopback)
            pactl({"unload-module", *loopback});
        if (module)
            pactl({"unload-module", *module});
    }

private:
    // The server runs the thread of a device's source (ALSA, Bluetooth) real-time, so that it
    // takes the device's sound in as it comes however busy the machine is; a pipe source's thread
    // it leaves an ordinary one, which beside the load took bursts in late: lateness of the
    // test's microphone that no device has. Its threads are run as a device's, where the system
    // allows it.
    static void runSourceThreadsAsADevicesRun(qint64 server) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(server));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + "/comm"));
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "pipe-source")
                continue;
            const sched_param device{5};
            sched_setscheduler(pid_t(task.toLongLong()), SCHED_RR, &device);
        }
    }

    void write(double speed, double every, double grid, std::optional<Stop> stop) {
        using namespace std::chrono;
        // A device hands its sound to the server when it was heard, however busy the machine is
        // (a driver's interrupt, the server's real-time thread): the writer is not held up by the
        // load beside the take where it may run ahead of it, so that what a busy machine delays
        // is the application's reading, not the microphone.
        const sched_param device{1};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &device);
        // The steady clock's moment of the grid's start, from the wall clock's now.
        const auto steadyNow = steady_clock::now();
        const double wallNow = duration<double>(system_clock::now().time_since_epoch()).count();
        const auto origin =
            steadyNow + duration_cast<steady_clock::duration>(duration<double>(grid - wallNow));
        const double base = std::floor(grid);
        int64_t slot = 0; // the next moment the microphone's clock hears, counted from the grid
        std::vector<int16_t> samples;
        for (int64_t k = 1; !done; ++k) {
            std::this_thread::sleep_until(origin +
                                          duration_cast<steady_clock::duration>(duration<double>(k * every)));
            samples.clear();
            for (const int64_t heard = std::llround(k * every * 48000 * speed); slot < heard; ++slot) {
                const double t = double(slot) / (48000 * speed); // seconds after the grid's start
                const double wall = grid + t;
                if (stop && wall >= stop->at && wall < stop->at + stop->length)
                    continue;
                const double s = wall - base;
                const double value = std::fmod(s, 1.0) < 0.2 ? 0.5 * std::sin(2 * M_PI * 880 * s)
                                                             : 0.1 * std::sin(2 * M_PI * 440 * s);
                samples.push_back(int16_t(std::lround(value * 32767)));
            }
            const char* data = reinterpret_cast<const char*>(samples.data());
            std::size_t left = samples.size() * sizeof(int16_t);
            while (left > 0 && !done) {
                const ssize_t n = ::write(fd, data, left);
                if (n < 0 && errno == EAGAIN) {
                    pollfd writable{fd, POLLOUT, 0};
                    ::poll(&writable, 1, 50);
                    continue;
                }
                if (n <= 0)
                    return;
                data += n;
                left -= std::size_t(n);
            }
        }
    }

    std::optional<QString> module;
    std::optional<QString> loopback;
    int fd = -1;
    std::atomic<bool> done{false};
    std::thread writer;
};

// The moment of the wall clock `wall` in a take whose first picture was captured at `first`.
double movieTimeOf(double wall, std::chrono::steady_clock::time_point first) {
    using namespace std::chrono;
    const double wallNow = duration<double>(system_clock::now().time_since_epoch()).count();
    const double steadyAgo = duration<double>(steady_clock::now() - first).count();
    return wall - (wallNow - steadyAgo);
}

} // namespace

namespace {

struct PipeCase {
    const char* name;
    double every; // seconds handed over at a time
    double speed; // of its clock
    bool stops = false;
};
struct PipeGroup {
    std::chrono::seconds length;
    std::vector<PipeCase> cases;
};

// Each group's takes are recorded at once, each with the flashing camera and a pipe microphone
// of its case, and checked as the cases say.
void expectPipeMicrophonesHeardAsGiven(const std::vector<PipeGroup>& groups) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    for (const PipeGroup& group : groups) {
        QTemporaryDir folder;
        // The microphones begin on a whole second of the wall clock, the takes a little after:
        // a stop falls 6.1 s after the microphones began, inside the burst (of 0.5 s or 2 s) that
        // began at 6 s, and ends inside it (0.3 s, or 0.75 s).
        const double grid =
            std::ceil(
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()) +
            1.0;
        const auto stopOf = [grid](const PipeCase& c) {
            return PipeMicrophone::Stop{grid + 6.1, std::min(0.75, c.every - 0.2)};
        };
        std::vector<std::unique_ptr<PipeMicrophone>> sources;
        std::vector<std::pair<QString, CaptureInput>> microphones;
        for (std::size_t i = 0; i < group.cases.size(); ++i) {
            const PipeCase& c = group.cases[i];
            const QString name = QStringLiteral("tavrello_pipe_%1").arg(i);
            sources.push_back(std::make_unique<PipeMicrophone>());
            ASSERT_TRUE(sources.back()->start(name, folder.path(), c.speed, c.every, grid, pulse.processId(),
                                              c.stops ? std::optional(stopOf(c)) : std::nullopt))
                << c.name;
            microphones.emplace_back(QString::fromLatin1(c.name), CaptureInput::pulseSource(name));
        }
        // The takes begin once the microphones give sound, as a person's microphone does.
        std::this_thread::sleep_until(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<double>(grid + 0.2))));
        std::vector<std::unique_ptr<Take>> takes;
        recordTogether(folder, microphones, group.length, takes);
        if (::testing::Test::HasFatalFailure())
            return;
        const double seconds = double(group.length.count());
        for (std::size_t i = 0; i < takes.size(); ++i) {
            const PipeCase& c = group.cases[i];
            SCOPED_TRACE(c.name);
            const QString& path = takes[i]->path;
            if (!c.stops) {
                expectSoundThroughout(path, seconds - 0.5);
                expectInStep(path, qsizetype(seconds) - 1, 0.030, 0.045,
                             UnknownClock{3 * c.every, std::abs(1.0 - c.speed) * c.every});
                expectTheMicrophonesOwnSound(path, std::numeric_limits<double>::infinity());
                continue;
            }
            const PipeMicrophone::Stop stop = stopOf(c);
            const double frame = 1.0 / 30.0;
            const SilentStretch silence = longestSilence(path);
            const double burst = movieTimeOf(grid + 6.0, takes[i]->firstPicture);
            const double stopped = movieTimeOf(stop.at, takes[i]->firstPicture);
            std::printf("%s: silent for %.3f s from %.3f s; the burst began at %.3f s, the stop at %.3f s\n",
                        c.name, silence.length, silence.start, burst, stopped);
            // Where it starts, as every mark, within 45 ms of where the sound stands.
            EXPECT_NEAR(silence.length, stop.length, frame);
            EXPECT_GE(silence.start, burst - 0.045);
            EXPECT_LE(silence.start, stopped + 0.045);
            // Every mark outside the burst the stop fell in with its flash, within 45 ms.
            const Marks marks = marksOf(path);
            std::printf("marks: pictures %s, sound %s\n", QDebug::toString(marks.video).toUtf8().constData(),
                        QDebug::toString(marks.audio).toUtf8().constData());
            qsizetype after = 0;
            for (const double beep : marks.audio) {
                if (beep < 0.12 || (beep > burst - 0.1 && beep < burst + 2.1) || beep > seconds - 0.2)
                    continue;
                double nearest = std::numeric_limits<double>::infinity();
                for (const double flash : marks.video)
                    nearest = std::abs(flash - beep) < std::abs(nearest - beep) ? flash : nearest;
                EXPECT_NEAR(nearest, beep, 0.045) << "the mark at " << beep << " s";
                after += beep > burst;
            }
            EXPECT_GE(after, qsizetype(seconds - burst) - 4);
        }
    }
}

} // namespace

// A microphone of the sound server, read as the application reads one (its own pulse input, in
// its own fragments), whose server has its sound only as it is handed over: paced (15 ms at a
// time) or in bursts of 0.5 s, each burst reaching the reader in many pieces a few milliseconds
// apart, from an exact clock or one 1 % slow or fast. Its sound is the take's own: every sample
// at the moment it was heard (every mark within 45 ms of its flash, the first one too), at its
// own pitch (the median of its seconds within 0.5 %), with no silence of 10 ms or more; the
// sound ends with the picture. A stop inside a burst (0.3 s of a burst of 0.5 s) leaves a
// silence as long, no earlier than the burst it falls in (the server hands the burst over whole:
// nothing tells where in it the stop was), and the sound after it in its place.
TEST(CameraCaptureTest, AMicrophoneOfTheSoundServerIsHeardWhereAndAsItWasGivenHoweverItHandsItOver) {
    expectPipeMicrophonesHeardAsGiven(
        {{std::chrono::seconds(30),
          {{"paced", 0.015, 1.0},
           {"paced, 1 % slow", 0.015, 0.99},
           {"paced, 1 % fast", 0.015, 1.01},
           {"bursts of 0.5 s, 1 % slow", 0.5, 0.99},
           {"bursts of 0.5 s, a stop inside one", 0.5, 1.0, true}}},
         {std::chrono::seconds(60),
          {{"bursts of 0.5 s", 0.5, 1.0}, {"bursts of 0.5 s, 1 % fast", 0.5, 1.01}}}});
}

// The same in bursts of 2 s, whose first burst holds sound heard before the take's input was
// opened (until two bursts after the first have come, a clock 1 % off places its marks up to
// 1 % of a burst, 20 ms, further off: its pace is not known yet).
TEST(CameraCaptureTest, AMicrophoneOfTheSoundServerInBurstsOfTwoSecondsIsHeardWhereItWasGiven) {
    expectPipeMicrophonesHeardAsGiven({{std::chrono::seconds(30),
                                        {{"bursts of 2 s", 2.0, 1.0},
                                         {"bursts of 2 s, 1 % slow", 2.0, 0.99},
                                         {"bursts of 2 s, 1 % fast", 2.0, 1.01},
                                         {"bursts of 2 s, a stop inside one", 2.0, 1.0, true}}}});
}

// A microphone that stops giving sound for 0.3 s and then goes on (a driver held up, a device
// suspended and resumed): the take keeps a silence of that length where the microphone
// stopped, 0.4 s after a flash, and the sound after it stays in step with the picture (its
// beeps within a frame of their flashes). The joins are faded, not cut: next to them the sound
// changes from one sample to the next no faster than the tone itself does, where a cut tone
// would step by up to its whole level.
TEST(CameraCaptureTest, AMicrophoneThatStopsAWhileLeavesItsSilenceWhereItStopped) {
    QTemporaryDir folder;
    Take take;
    take.open(flashingCamera(CameraPace::onTime));
    WAIT_FOR(take.opened.load(), 10000);
    ASSERT_FALSE(take.error) << take.error->message.toStdString();
    // The microphone stops at 0.4 s into a second of the wall clock, a few seconds from now (its
    // rate corrections have settled by then), and gives its next sound 0.3 s later: the samples
    // after the break stand for the moments they were heard at, so its beeps stay on the clock.
    const auto wallNow = std::chrono::system_clock::now().time_since_epoch();
    const double breakAt =
        double(std::chrono::duration_cast<std::chrono::seconds>(wallNow).count() + 4) + 0.4;
    const double breakLength = 0.3;
    const CaptureInput microphone{
        "lavfi",
        QStringLiteral("anullsrc=r=48000:cl=mono:nb_samples=480,asettb=1/48000,%1,"
                       "asetpts='PTS+gte(T,%2)*%3/TB',arealtime=limit=60,"
                       "aeval='0.1*sin(2*PI*440*t)+if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':c=same")
            .arg(wallClockStamps("asetpts"))
            .arg(breakAt, 0, 'f', 1)
            .arg(breakLength),
        {}};
    take.startWriting(folder.filePath("break.mov"), microphone);
    WAIT_FOR(take.started.load(), 10000);
    ASSERT_FALSE(take.error) << take.error->message.toStdString();
    // Two beeps after the break.
    const auto stopAt =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(breakAt + 2.3)));
    std::this_thread::sleep_until(stopAt);
    take.stopWriting();
    WAIT_FOR(take.finished.load(), 15000);
    ASSERT_FALSE(take.error) << take.error->message.toStdString();
    const QString& path = take.path;

    const double frame = 1.0 / 30.0;
    const QJsonObject probe = probeMovie(path);
    EXPECT_NEAR(number(probe["audio"].toObject(), "duration"), number(probe["video"].toObject(), "duration"),
                frame);
    const SilentStretch silence = longestSilence(path);
    std::printf("silence of %.3f s at %.3f s\n", silence.length, silence.start);
    EXPECT_NEAR(silence.length, breakLength, frame);
    // Where the microphone stopped: 0.4 s after the flash of that second of the clock (the flash
    // is the first picture of the second, up to a frame after it began).
    const Marks marks = marksOf(path);
    double flash = std::numeric_limits<double>::quiet_NaN();
    for (const double f : marks.video)
        if (std::abs(silence.start - 0.4 - f) < 0.5)
            flash = f;
    ASSERT_FALSE(std::isnan(flash)) << "no flash before the silence";
    EXPECT_GT(silence.start - (flash + 0.4), -frame - 0.015) << "the flash at " << flash << " s";
    EXPECT_LT(silence.start - (flash + 0.4), 0.015) << "the flash at " << flash << " s";
    expectInStep(path, 3, frame + 0.005);

    // The joins: within 10 ms of each end of the silence no step between samples is larger than
    // twice the tone's own (0.1 × 2π × 440 / 48000 per sample).
    const std::vector<float> sound = monoSound(path);
    const double toneStep = 0.1 * 2 * M_PI * 440 / 48000;
    for (const double join : {silence.start, silence.start + silence.length}) {
        const qsizetype at = qsizetype(std::lround(join * 48000));
        float largest = 0;
        for (qsizetype i = std::max<qsizetype>(1, at - 480);
             i < std::min<qsizetype>(qsizetype(sound.size()), at + 480); ++i)
            largest = std::max(largest, std::abs(sound[std::size_t(i)] - sound[std::size_t(i - 1)]));
        EXPECT_LT(largest, 2 * toneStep) << "a step of " << largest << " at the join at " << join << " s";
    }
}

// The movie's first pictures come in the rhythm they were captured in, however long the encoder
// takes to start (a larger picture makes that longer), and the time the sheet shows counts from
// the first picture: the take is as long as that time, within a frame.
TEST(CameraCaptureTest, TheFirstPicturesKeepTheirRhythmAndTheTimeCountsFromTheFirst) {
    PrivateHome home;
    auto permissions = std::make_shared<FakePermissions>();
    permissions->camera = CaptureInput{"lavfi", "testsrc2=size=640x480:rate=30,realtime", {}};
    CameraRecordingView view(true, false, nullptr, permissions);
    view.show();
    WAIT_FOR(view.cameraManager() && view.cameraManager()->canRecord() && view.isViewReady(), 15000);
    CameraManager* manager = view.cameraManager();
    QSignalSpy saved(manager, &CameraManager::recordingSaved);
    view.toggleRecording();
    WAIT_FOR(manager->recordingTime() >= 1.5, 10000);
    // The window is held up as it shows the stop (a busy machine): the take still ends where
    // the time shown stopped.
    bool stopPressed = false;
    bool held = false;
    const QMetaObject::Connection holdUp = QObject::connect(manager, &CameraManager::changed, [&] {
        if (stopPressed && !held) {
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
    });
    stopPressed = true;
    view.toggleRecording();
    QObject::disconnect(holdUp);
    EXPECT_TRUE(held);
    const double shown = manager->recordingTime();
    WAIT_FOR(saved.count() == 1, 15000);
    const QString path = saved.at(0).at(0).toString();
    const double frame = 1.0 / 30.0;
    const QList<double> times = pictureTimes(path);
    ASSERT_GE(times.size(), 30);
    EXPECT_NEAR(times.first(), 0.0, 0.001);
    // The first picture stands for one frame, not for the time the encoder took to start.
    EXPECT_LT(times[1] - times[0], 2 * frame);
    std::printf("first pictures at %s\n", QDebug::toString(times.mid(0, 8)).toUtf8().constData());
    const double duration = number(probeMovie(path)["video"].toObject(), "duration");
    EXPECT_NEAR(duration, shown, frame) << "shown " << shown << " s";
}

TEST(CameraCaptureTest, RecordingsWithAndWithoutSoundLandInProjectsUnderTheirOwnNames) {
    PrivateHome home;
    auto permissions = std::make_shared<FakePermissions>();

    const CameraRun withSound = recordWithCamera(permissions, true);
    const QString projects = home.documents() + "/Projects";
    EXPECT_EQ(QFileInfo(withSound.saved).absolutePath(), projects);
    EXPECT_TRUE(QFileInfo(withSound.saved).fileName().startsWith("Camera Recording - "));
    EXPECT_TRUE(withSound.saved.endsWith(".mov"));
    EXPECT_FALSE(QFileInfo(withSound.saved).fileName().contains(':'));
    EXPECT_TRUE(withSound.notice.isEmpty());
    ASSERT_EQ(withSound.posts.size(), 1);
    EXPECT_EQ(withSound.posts[0]["url"].toUrl(), QUrl::fromLocalFile(withSound.saved));
    EXPECT_EQ(withSound.posts[0]["filename"].toString(), QFileInfo(withSound.saved).fileName());
    // The temporary movie is not left behind.
    EXPECT_TRUE(QFileInfo(withSound.temporary).fileName().startsWith("recording_"));
    EXPECT_FALSE(QFileInfo::exists(withSound.temporary));

    QJsonObject probe = probeMovie(withSound.saved);
    EXPECT_EQ(probe["format"].toObject()["format_name"].toString().left(3), QString("mov"));
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 320);
    EXPECT_EQ(probe["video"].toObject()["height"].toInt(), 240);
    EXPECT_EQ(probe["audio"].toObject()["codec_name"].toString(), QString("aac"));
    EXPECT_GT(number(probe["format"].toObject(), "duration"), 1.0);
    EXPECT_GT(audioLevel(withSound.saved, 0.3, 1.0), -30.0); // the sine is heard

    // Without the microphone: no sound at all, and the first recording stays as it was.
    const qint64 firstSize = QFileInfo(withSound.saved).size();
    const CameraRun silent = recordWithCamera(permissions, false);
    EXPECT_NE(silent.saved, withSound.saved);
    EXPECT_EQ(QFileInfo(withSound.saved).size(), firstSize);
    probe = probeMovie(silent.saved);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["audioStreams"].toInt(), 0);
    EXPECT_EQ(QDir(projects).entryList(QDir::Files).size(), 2);
}

TEST(CameraCaptureTest, AMissingMicrophoneIsToldAndTheRecordingGoesOnWithoutSound) {
    PrivateHome home;
    auto permissions = std::make_shared<FakePermissions>();
    permissions->microphone =
        CaptureInput{"pulse", "tavrello_no_such_source", {{"server", "unix:/nonexistent"}}};
    const CameraRun run = recordWithCamera(permissions, true);
    EXPECT_TRUE(run.notice.startsWith("No microphone available: recording without sound"))
        << run.notice.toStdString();
    EXPECT_EQ(probeMovie(run.saved)["audioStreams"].toInt(), 0);
    EXPECT_EQ(run.posts.size(), 1);
}

TEST(CameraCaptureTest, APulseAudioSourceIsRecordedAsTheMicrophone) {
    PulseNullSink pulse;
    if (!pulse.isRunning())
        GTEST_SKIP() << pulse.error().toStdString();
    PrivateHome home;
    auto permissions = std::make_shared<FakePermissions>();
    permissions->microphone = CaptureInput::pulseSource("tavrello_sine");
    const CameraRun run = recordWithCamera(permissions, true);
    EXPECT_TRUE(run.notice.isEmpty()) << run.notice.toStdString();
    const QJsonObject probe = probeMovie(run.saved);
    EXPECT_EQ(probe["audio"].toObject()["codec_name"].toString(), QString("aac"));
    EXPECT_GT(audioLevel(run.saved, 0.4, 1.0), -40.0);
    // The server's sound comes in small packets, in step with the picture to the end.
    EXPECT_NEAR(number(probe["audio"].toObject(), "duration"), number(probe["video"].toObject(), "duration"),
                1.0 / 30.0);
}

// A microphone that gives a steady tone as it is heard, on the sound server PULSE_SERVER names:
// the tone is played in real time (200 ms queued, against a busy machine) into a null sink of its own, whose
// monitor a remapped source reads, a microphone to the server, not a monitor. (The server's
// own sine source renders seconds ahead, in bursts no microphone gives.)
struct ToneMicrophone {
    QProcess player;
    std::optional<QString> module;

    bool start(const QString& name, const QString& description, int hertz) {
        const QString sink = name + "_speaker";
        if (!pactl({"load-module", "module-null-sink", "sink_name=" + sink}))
            return false;
        player.start("ffmpeg",
                     {"-v", "error", "-re", "-f", "lavfi", "-i", QString("sine=f=%1:r=48000").arg(hertz),
                      "-f", "pulse", "-buffer_duration", "200", "-device", sink, name});
        if (!player.waitForStarted(5000))
            return false;
        // A device hands its sound over as it is heard, however busy the machine is: the player
        // that stands in for it runs before ordinary work where the system allows it (the threads
        // it starts too), so that a busy machine delays the application, not the microphone.
        const sched_param device{1};
        sched_setscheduler(pid_t(player.processId()), SCHED_FIFO, &device);
        module =
            pactl({"load-module", "module-remap-source", "master=" + sink + ".monitor", "source_name=" + name,
                   QString("source_properties='device.description=\"%1\"'").arg(description)});
        if (module)
            module = module->trimmed();
        return module.has_value();
    }
    // The microphone is unplugged.
    bool unplug() { return module && pactl({"unload-module", *module}); }
    ~ToneMicrophone() {
        player.kill();
        player.waitForFinished(3000);
    }
};

// Ends a stream of the server as it ends a stream whose source went away (PipeWire does):
// through the server's command line, which pactl does not offer it on.
bool killSourceOutput(const PulseNullSink& pulse, const QString& index) {
    const QString runtime = pulse.serverAddress().mid(5).section('/', 0, -2);
    if (!pactl({"load-module", "module-cli-protocol-unix", "socket=" + runtime + "/cli"}))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(runtime + "/cli");
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    bool done = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const QByteArray command = "kill-source-output " + index.toLatin1() + "\n";
    done = done && ::write(fd, command.constData(), std::size_t(command.size())) == command.size();
    // The end of the commands closes the connection once they are done.
    done = done && ::shutdown(fd, SHUT_WR) == 0;
    char answer[256];
    while (done && ::read(fd, answer, sizeof answer) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
    return done;
}

// A tone in samples[from, to) (seconds of 48 kHz sound): its pitch, from how often it swings
// from below -0.03 to above 0.03 and back over the time it is heard (AAC's faint noise in a
// silence crosses zero often, and counts for nothing), the share of 1 ms windows in which it is
// heard, and its RMS level.
struct Tone {
    double hertz = 0;
    double heard = 0;
    double rms = 0;
};
Tone toneOf(const std::vector<float>& samples, double from, double to) {
    const std::size_t first = std::size_t(std::max(0.0, from) * 48000);
    const std::size_t last = std::min(samples.size(), std::size_t(std::max(0.0, to) * 48000));
    if (last <= first + 48)
        return {};
    constexpr float level = 0.03f;
    int swings = 0;
    int side = 0;
    double energy = 0;
    std::size_t loudWindows = 0;
    std::size_t windows = 0;
    for (std::size_t start = first; start + 48 <= last; start += 48) {
        float peak = 0;
        for (std::size_t i = start; i < start + 48; ++i) {
            const float v = samples[i];
            peak = std::max(peak, std::abs(v));
            energy += double(v) * v;
            const int now = v > level ? 1 : v < -level ? -1 : 0;
            if (now != 0 && now != side) {
                swings += side != 0;
                side = now;
            }
        }
        ++windows;
        loudWindows += peak >= level;
    }
    const double loudSeconds = double(loudWindows) / 1000;
    return {loudSeconds > 0 ? swings / loudSeconds / 2 : 0, double(loudWindows) / double(windows),
            std::sqrt(energy / double(windows * 48))};
}

// The microphone a camera take reads goes away mid-take, as a USB microphone is unplugged: the
// server moves the take's stream to the default source, or ends it; or no microphone remains.
// The sheet says so at once, the take is kept, and its sound goes on from the default
// microphone (440 Hz here, the lost one gave 1 kHz) or is silent from then, which the saved
// message says from when.
TEST(CameraCaptureTest, AMicrophoneThatGoesAwayIsToldAndTheTakeGoesOn) {
    enum class Loss { moved, ended, lastOne };
    for (const Loss loss : {Loss::moved, Loss::ended, Loss::lastOne}) {
        const char* name = loss == Loss::moved ? "moved" : loss == Loss::ended ? "ended" : "the last one";
        SCOPED_TRACE(name);
        PulseNullSink pulse;
        ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
        // Only the microphones of this test: the server's own sine source goes.
        const std::optional<QString> sine = pulseModule("module-sine-source", "source_name=tavrello_sine");
        ASSERT_TRUE(sine);
        ASSERT_TRUE(pactl({"unload-module", *sine}));
        ToneMicrophone usb;
        ASSERT_TRUE(usb.start("tavrello_usb", "USB Microphone", 1000));
        ToneMicrophone desk;
        if (loss != Loss::lastOne) {
            ASSERT_TRUE(desk.start("tavrello_desk", "Desk Microphone", 440));
            ASSERT_TRUE(pactl({"set-default-source", "tavrello_desk"}));
        }
        PrivateHome home;
        auto permissions = std::make_shared<FakePermissions>();
        permissions->microphone = CaptureInput::pulseSource("tavrello_usb");
        CameraRecordingView view(true, false, nullptr, permissions);
        view.show();
        WAIT_FOR(view.cameraManager() && view.cameraManager()->canRecord() && view.isViewReady(), 15000);
        CameraManager* manager = view.cameraManager();
        QSignalSpy saved(manager, &CameraManager::recordingSaved);
        auto* notice = view.findChild<QLabel*>("camera-microphone-notice");
        ASSERT_TRUE(notice);
        view.toggleRecording();
        WAIT_FOR(manager->recordingTime() >= 2.0, 10000);
        EXPECT_FALSE(notice->isVisible());

        const double goneAt = manager->recordingTime();
        if (loss == Loss::ended) {
            const std::optional<QString> outputs = pactl({"list", "short", "source-outputs"});
            ASSERT_TRUE(outputs);
            QString take;
            for (const QString& line : outputs->split('\n'))
                if (line.contains("protocol-native"))
                    take = line.section('\t', 0, 0);
            ASSERT_FALSE(take.isEmpty()) << outputs->toStdString();
            ASSERT_TRUE(killSourceOutput(pulse, take));
        }
        ASSERT_TRUE(usb.unplug());
        QElapsedTimer told;
        told.start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 5000)) << "the sheet says it";
        std::printf("%s: told %lld ms after the microphone went: %s\n", name, told.elapsed(),
                    notice->text().toUtf8().constData());
        EXPECT_LT(told.elapsed(), 1000) << "the sheet says it at once";
        EXPECT_TRUE(notice->text().startsWith(
            QStringLiteral("The microphone \u201CUSB Microphone\u201D went away at ")))
            << notice->text().toStdString();
        EXPECT_TRUE(notice->text().endsWith(
            loss == Loss::lastOne ? QStringLiteral("the rest of the take has no sound.")
                                  : QStringLiteral("the take goes on with \u201CDesk Microphone\u201D.")))
            << notice->text().toStdString();
        WAIT_FOR(manager->recordingTime() >= goneAt + 2.0, 10000);
        view.toggleRecording();
        WAIT_FOR(saved.count() == 1, 15000);
        const QString path = saved.at(0).at(0).toString();
        auto* savedNotice = view.findChild<QLabel*>("camera-saved-notice");
        ASSERT_TRUE(savedNotice);
        WAIT_FOR(savedNotice->isVisible(), 5000);
        const QString note = savedNotice->text().section('\n', 1);
        std::printf("%s: %s\n", name, note.toUtf8().constData());

        // The take is kept whole, its sound as long as its pictures.
        const QJsonObject probe = probeMovie(path);
        const double end = number(probe["video"].toObject(), "duration");
        EXPECT_NEAR(number(probe["audio"].toObject(), "duration"), end, 1.0 / 30.0);
        const std::vector<float> sound = monoSound(path);
        // (The tones are FFmpeg's sine, at 1/8: an RMS of 0.088.)
        const Tone before = toneOf(sound, goneAt - 1.0, goneAt - 0.1);
        // Which microphone is heard is told by the tone's pitch, within the 2 % by which the
        // writer may resample an input to follow its clock (and a little more).
        EXPECT_NEAR(before.hertz, 1000, 25) << "the microphone's own sound before it went";
        EXPECT_GT(before.heard, 0.95);
        const Tone after = toneOf(sound, goneAt + 0.3, end - 0.1);
        if (loss == Loss::lastOne) {
            EXPECT_LT(after.rms, 0.001) << "silence from when it went";
            // Where the silence begins, as the saved message says (in tenths, cut).
            std::size_t quiet = std::size_t((goneAt + 0.5) * 48000);
            while (quiet > 0 && std::abs(sound[quiet - 1]) < 0.01f)
                --quiet;
            const double silentFrom = double(quiet) / 48000;
            static const QRegularExpression from(R"(^The take has no sound from (\d\d):(\d\d\.\d): )");
            const QRegularExpressionMatch said = from.match(note);
            ASSERT_TRUE(said.hasMatch()) << note.toStdString();
            const double saidFrom = said.captured(1).toInt() * 60 + said.captured(2).toDouble();
            std::printf("silent from %.3f s; said from %.1f s\n", silentFrom, saidFrom);
            EXPECT_LE(saidFrom, silentFrom + 0.02);
            EXPECT_GT(saidFrom, silentFrom - 0.15);
        } else {
            const SilentStretch silence = longestSilence(path);
            std::printf("%s: before %.1f Hz, after %.1f Hz, heard %.3f of the time after; the longest "
                        "silence %.3f s at %.3f s\n",
                        name, before.hertz, after.hertz, after.heard, silence.length, silence.start);
            EXPECT_NEAR(after.hertz, 440, 11) << "the default microphone's sound from then on";
            EXPECT_GT(after.heard, 0.95) << "without gaps";
            EXPECT_TRUE(note.contains(QStringLiteral("the take's sound is from \u201CDesk Microphone\u201D")))
                << note.toStdString();
        }
    }
}

TEST(CameraCaptureTest, ClosingTheSheetWhileRecordingStopsAndSavesTheRecording) {
    PrivateHome home;
    auto permissions = std::make_shared<FakePermissions>();
    QList<QVariantMap> posts;
    auto connection = QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                                       [&posts](const QString& name, const QVariantMap& info) {
                                           if (name == "NewCameraRecordingAvailable")
                                               posts << info;
                                       });
    auto view = std::make_unique<CameraRecordingView>(false, false, nullptr, permissions);
    view->show();
    QTRY_VERIFY_WITH_TIMEOUT(view->cameraManager()->canRecord() && view->isViewReady(), 15000);
    view->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(view->cameraManager()->recordingTime() >= 0.8, 10000);
    const QString temporary = view->cameraManager()->outputPath();
    QTest::mouseClick(view->findChild<QPushButton*>("camera-recording-close"), Qt::LeftButton);
    EXPECT_FALSE(view->cameraManager()->isRecording());
    view.reset(); // the sheet and its manager go at once
    QTRY_COMPARE_WITH_TIMEOUT(posts.size(), 1, 15000);
    EXPECT_TRUE(QFileInfo::exists(QUrl(posts[0]["url"].toUrl()).toLocalFile()));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    QObject::disconnect(connection);
}

namespace {

// The temporary folder (TMPDIR) of the test's life.
struct PrivateTemporaryFolder {
    PrivateTemporaryFolder() : previous(qgetenv("TMPDIR")) { qputenv("TMPDIR", dir.path().toUtf8()); }
    ~PrivateTemporaryFolder() { qputenv("TMPDIR", previous); }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
    QByteArray previous;
};

// A save that takes as long as the test wants, as a long take copied to a slow disk does.
std::atomic<bool> saverRan{false};
std::atomic<bool> saverOnUIThread{false};
std::atomic<bool> saverReleased{false};
KeptRecording slowSaver(const QString& path) {
    const bool uiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    saverOnUIThread = uiThread;
    saverRan = true;
    // Held only off the UI thread: held on it, the test could never let it go.
    while (!uiThread && !saverReleased)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return CameraManager::saveRecording(path);
}

// Puts slowSaver in place for its life; the save it holds is let go at the end in any case.
struct SlowSaverInPlace {
    SlowSaverInPlace() { CameraManager::setSaver(&slowSaver); }
    ~SlowSaverInPlace() {
        saverReleased = true;
        CameraManager::setSaver(nullptr);
    }
};

} // namespace

TEST(CameraCaptureTest, AStartThatFailsLeavesNoFileBehind) {
    PrivateHome home;
    const PrivateTemporaryFolder temporary;
    auto permissions = std::make_shared<FakePermissions>();

    // A camera that gives one picture and ends: the recording cannot start.
    permissions->camera = CaptureInput{"lavfi", "testsrc2=size=320x240:rate=30:duration=0.03", {}};
    {
        CameraRecordingView view(false, false, nullptr, permissions);
        view.show();
        WAIT_FOR(view.cameraManager() && view.cameraManager()->canRecord() && view.isViewReady(), 15000);
        view.toggleRecording();
        WAIT_FOR(view.cameraManager()->error().has_value(), 10000);
        EXPECT_FALSE(view.cameraManager()->isRecording());
        WAIT_FOR(QDir(temporary.path()).entryList({"recording_*"}, QDir::Files).isEmpty(), 5000);
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
}

TEST(CameraCaptureTest, TheFinishedMovieIsSavedOffTheUIThread) {
    PrivateHome home;
    const PrivateTemporaryFolder temporary;
    auto permissions = std::make_shared<FakePermissions>();
    // The save takes as long as the test wants; the window goes on meanwhile.
    const SlowSaverInPlace slow;
    {
        CameraRecordingView view(false, false, nullptr, permissions);
        view.show();
        WAIT_FOR(view.cameraManager() && view.cameraManager()->canRecord() && view.isViewReady(), 15000);
        CameraManager* manager = view.cameraManager();
        QSignalSpy saved(manager, &CameraManager::recordingSaved);
        view.toggleRecording();
        WAIT_FOR(manager->recordingTime() >= 0.5, 10000);
        view.toggleRecording();
        WAIT_FOR(saverRan.load(), 10000);
        EXPECT_FALSE(saverOnUIThread.load());
        bool fired = false;
        QTimer::singleShot(20, [&fired] { fired = true; });
        WAIT_FOR(fired, 5000); // the UI thread is free while the movie is saved
        EXPECT_TRUE(manager->isStopping());
        EXPECT_FALSE(view.findChild<QAbstractButton*>("camera-record")->isEnabled());
        EXPECT_EQ(saved.count(), 0);
        saverReleased = true;
        WAIT_FOR(saved.count() == 1, 10000);
        EXPECT_TRUE(QFileInfo::exists(manager->savedPath()));
        EXPECT_TRUE(QDir(temporary.path()).entryList({"recording_*"}, QDir::Files).isEmpty());
    }
}

TEST(ScreenCaptureTest, RecordsTheXvfbScreenAndTheEditorImportsIt) {
    XvfbDisplay display(320, 240);
    ASSERT_TRUE(display.isRunning()) << display.error().toStdString();
    PrivateHome home;
    QTemporaryDir folder;
    ScreenRecorderManager::setRecordingsFolder(folder.path());

    AppStateManager appState;
    Project project;
    project.id = QUuid::createUuid();
    project.name = "Recordings";
    appState.setSelectedProject(project);
    DesignCanvas editor(appState, std::make_shared<ManualScheduler>(), std::make_shared<ScriptedDialogs>());
    editor.resize(1200, 900);
    editor.show();

    QList<QVariantMap> posts;
    auto connection = QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                                       [&posts](const QString& name, const QVariantMap& info) {
                                           if (name == "NewScreenRecordingAvailable")
                                               posts << info;
                                       });
    ScreenRecordingView view(false, true);
    view.show();
    WAIT_FOR(view.hasCheckedPermissions(), 10000);
    ASSERT_TRUE(view.isAuthorized());
    auto* record = view.findChild<QPushButton*>("screen-recording-record");
    QTest::mouseClick(record, Qt::LeftButton);
    WAIT_FOR(record->text() == QString("Stop"), 10000);
    // The movie begins once the capture is open and its encoder set up.
    WAIT_FOR(view.recorder().engine().isRecording(), 10000);
    QElapsedTimer recording;
    recording.start();
    WAIT_FOR(recording.elapsed() >= 1500, 5000); // the length of the recording itself
    // How long it really ran: a loaded machine may come back to the loop well after 1.5 s.
    const double ranSeconds = recording.elapsed() / 1000.0;
    QTest::mouseClick(record, Qt::LeftButton);
    WAIT_FOR(posts.size() == 1, 15000);
    const QString captured = posts[0]["url"].toUrl().toLocalFile();
    EXPECT_EQ(QFileInfo(captured).absolutePath(), folder.path());
    EXPECT_TRUE(QFileInfo(captured).fileName().startsWith("screen_recording_"));

    // The editor imports the movie as media of the open project: moved out of the temporary
    // folder into the media folder under its own name. Its readings have ended once it has let
    // go of their watchers, and by then a second announcement would show too.
    WAIT_FOR(appState.selectedProject() && !appState.selectedProject()->mediaAssets.empty(), 15000);
    WAIT_FOR(editor.controller().findChildren<QFutureWatcherBase*>().isEmpty(), 15000);
    const QString path = appState.selectedProject()->mediaAssets.front().url.toLocalFile();
    EXPECT_EQ(path, home.documents() + "/Media/" + QFileInfo(captured).fileName());
    EXPECT_FALSE(QFileInfo::exists(captured));

    const QJsonObject probe = probeMovie(path);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 320);
    EXPECT_EQ(probe["video"].toObject()["height"].toInt(), 240);
    EXPECT_EQ(probe["audioStreams"].toInt(), 0);
    const double duration = number(probe["format"].toObject(), "duration");
    EXPECT_GT(duration, 1.0);
    EXPECT_LT(duration, ranSeconds + 1.0);

    EXPECT_EQ(posts.size(), 1); // once
    EXPECT_EQ(appState.selectedProject()->mediaAssets.size(), 1u);
    const MediaAsset asset = appState.selectedProject()->mediaAssets.front();
    EXPECT_EQ(asset.url, QUrl::fromLocalFile(path));
    EXPECT_EQ(asset.type, MediaAsset::MediaType::video);
    EXPECT_EQ(asset.width, 320);
    EXPECT_NEAR(asset.duration.value_or(0), duration, 0.1);
    QObject::disconnect(connection);
    ScreenRecorderManager::setRecordingsFolder({});
}

TEST(ScreenCaptureTest, ClosingTheSheetWhileRecordingKeepsTheTake) {
    XvfbDisplay display(320, 240);
    ASSERT_TRUE(display.isRunning()) << display.error().toStdString();
    QTemporaryDir folder;
    ScreenRecorderManager::setRecordingsFolder(folder.path());
    QList<QVariantMap> posts;
    auto connection = QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                                       [&posts](const QString& name, const QVariantMap& info) {
                                           if (name == "NewScreenRecordingAvailable")
                                               posts << info;
                                       });
    auto view = std::make_unique<ScreenRecordingView>(false, false);
    view->show();
    WAIT_FOR(view->hasCheckedPermissions(), 10000);
    QTest::mouseClick(view->findChild<QPushButton*>("screen-recording-record"), Qt::LeftButton);
    WAIT_FOR(view->recorder().isRecording(), 10000);
    const QString path = view->recorder().currentOutputPath();
    QElapsedTimer running;
    running.start();
    WAIT_FOR(running.elapsed() >= 1000, 5000);
    // The sheet goes at once; the take is finished without it and announced.
    QTest::mouseClick(view->findChild<QPushButton*>("screen-recording-close"), Qt::LeftButton);
    view.reset();
    WAIT_FOR(posts.size() == 1, 15000);
    EXPECT_EQ(posts[0]["url"].toUrl().toLocalFile(), path);
    const QJsonObject probe = probeMovie(path);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_GT(number(probe["format"].toObject(), "duration"), 0.8);
    WAIT_FOR(PendingRecordings::count() == 0, 5000);
    QObject::disconnect(connection);
    ScreenRecorderManager::setRecordingsFolder({});
}

TEST(ScreenCaptureTest, TheScreenInputEngineRecordsTheMainDisplayForAWindowSource) {
    XvfbDisplay display(320, 240);
    ASSERT_TRUE(display.isRunning()) << display.error().toStdString();
    QTemporaryDir folder;
    ScreenRecorderManager::setRecordingsFolder(folder.path());
    ScreenRecorderManager manager(std::make_shared<X11ScreenInputRecorder>());
    ScreenCaptureOptions options;
    options.source = ScreenCaptureOptions::SourceSelection::window(42);
    options.framesPerSecond = 0; // one frame a second
    std::optional<RecordingResult> started;
    manager.startRecording(options, [&](const RecordingResult& r) { started = r; });
    QTRY_VERIFY(started.has_value());
    ASSERT_TRUE(started->ok()) << errorDescription(*started->error).toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(manager.engine().isRecording(), 10000);
    QElapsedTimer running;
    running.start();
    QTRY_VERIFY_WITH_TIMEOUT(running.elapsed() >= 2200, 5000);
    // How long it really ran: a loaded machine may come back to the loop well after 2.2 s.
    const int ranSeconds = int(running.elapsed() / 1000);
    int answers = 0;
    std::optional<RecordingResult> stopped;
    manager.stopRecording([&](const RecordingResult& r) {
        stopped = r;
        ++answers;
    });
    manager.stopRecording([&](const RecordingResult&) { ++answers; }); // a second stop hears back too
    QTRY_COMPARE_WITH_TIMEOUT(answers, 2, 15000);
    ASSERT_TRUE(stopped->ok()) << errorDescription(*stopped->error).toStdString();
    EXPECT_FALSE(manager.isRecording());
    const QJsonObject probe = probeMovie(stopped->path);
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 320);
    const int frames = countVideoFrames(stopped->path);
    EXPECT_GE(frames, 2);
    EXPECT_LE(frames, ranSeconds + 3); // one a second, and the first at once
    ScreenRecorderManager::setRecordingsFolder({});
}

TEST(ScreenCaptureTest, TheDiagnosticsCaptureTheRealDisplay) {
    XvfbDisplay display(320, 240);
    ASSERT_TRUE(display.isRunning()) << display.error().toStdString();
    auto system = std::make_shared<SystemCapturePermissions>();
    QStringList lines;
    std::mutex mutex;
    DiagnosticSink sink = [&](const QString& line) {
        std::lock_guard lock(mutex);
        lines << line;
    };
    auto taken = [&] {
        std::lock_guard lock(mutex);
        return lines;
    };
    bool done = false;
    testCompleteFlow(
        system, sink, [&done] { done = true; }, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    QStringList out = taken();
    EXPECT_TRUE(out.contains(QString::fromUtf8("📋 [TEST] Permission result: ✅ Granted")));
    EXPECT_TRUE(out.contains("📋 [TEST] Selected display: ID=0, Size=320x240"));
    EXPECT_TRUE(out.contains("📋 [TEST] Stream config: 320x240"));
    EXPECT_TRUE(out.contains(QString::fromUtf8("📋 [TEST] ✅ First frame received!")));
    EXPECT_TRUE(out.contains(QString::fromUtf8("📋 [TEST] ✅ Capture stopped successfully")));
    const int received = out.indexOf(QRegularExpression("^📋 \\[TEST\\] Frames received: \\d+$"));
    ASSERT_GE(received, 0) << out.join('\n').toStdString();
    EXPECT_GE(out[received].section(' ', -1).toInt(), 10); // about 30 a second
    EXPECT_EQ(out.last(), QString::fromUtf8("🧪 [TEST] End-to-end test complete!"));

    lines.clear();
    done = false;
    runPermissionDiagnostic(system, sink, [&done] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
    out = taken();
    EXPECT_TRUE(out.contains(QString::fromUtf8("   Screen Recording (X11 preflight): ✅ Granted")));
    EXPECT_TRUE(out.contains(QString::fromUtf8("   FFmpeg x11grab Input: ✅ Available")));
    EXPECT_TRUE(out.contains("     Display 0: ID=0, Size=320x240"));
}
