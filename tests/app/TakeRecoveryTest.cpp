// A take whose process is killed mid-way plays up to the kill, and one killed once finished but
// before it was moved into its place plays whole: the application's next start brings either
// into the media folder and says so, and leaves alone a take its live process holds; what holds
// nothing is removed, and said.
#include "app/TavrelloApp.h"
#include "canvas/CanvasTestSupport.h"
#include "document/AppStateManager.h"
#include "recording/PendingRecordings.h"
#include "recording/RecordingFakes.h"
#include "recording/TakeFiles.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <vector>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The temporary folder (TMPDIR) of the test's life.
struct PrivateTemporaryFolder {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("TMPDIR");
    PrivateTemporaryFolder() { qputenv("TMPDIR", dir.path().toUtf8()); }
    ~PrivateTemporaryFolder() { qputenv("TMPDIR", previous); }
    QString file(const QString& name) const { return dir.filePath(name); }
};

// Duration of the container, and of its video and audio streams, as ffprobe reads them.
struct Probe {
    double duration = -1;
    double video = -1;
    double audio = -1;
    int pictures = -1;
    // The first packet's time of each stream.
    double videoStart = -1;
    double audioStart = -1;
};
Probe probe(const QString& path) {
    Probe result;
    const MediaToolRun run =
        runMediaTool("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                                 "format=duration:stream=codec_type,start_time,duration,nb_read_packets",
                                 "-of", "default=nw=1", path});
    if (!run.ok)
        return result;
    QString type;
    for (const QByteArray& line : run.output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const QString value = text.section('=', 1);
        if (text.startsWith("codec_type="))
            type = value;
        else if (text.startsWith("duration=") && type.isEmpty()) // the format's, after the streams
            result.duration = value.toDouble();
        else if (text.startsWith("duration="))
            (type == "video" ? result.video : result.audio) = value.toDouble();
        else if (text.startsWith("start_time="))
            (type == "video" ? result.videoStart : result.audioStart) = value.toDouble();
        else if (text.startsWith("nb_read_packets=") && type == "video")
            result.pictures = value.toInt();
        if (text.startsWith("nb_read_packets="))
            type.clear();
    }
    return result;
}

// Every packet of the movie at path has a time and a length: how many have not.
int packetsWithoutTimes(const QString& path) {
    const MediaToolRun run = runMediaTool(
        "ffprobe", {"-v", "error", "-show_entries", "packet=pts,duration", "-of", "csv=p=0", path});
    if (!run.ok)
        return -1;
    int without = 0;
    for (const QByteArray& line : run.output.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> fields = line.trimmed().split(',');
        bool timed = false;
        bool lasting = false;
        fields.value(0).toLongLong(&timed);
        lasting = fields.value(1).toLongLong() > 0;
        if (!timed || !lasting)
            ++without;
    }
    return without;
}

// Starts the application as a user does; the alerts it showed once it has brought in (or left
// alone) the takes it found.
QStringList alertsOfAStart() {
    AppStateManager appState;
    TavrelloApp app(appState);
    auto dialogs = std::make_shared<ScriptedDialogs>();
    app.setDialogs(dialogs);
    app.show();
    // The recovery holds a recording on its way until its alert is shown.
    PendingRecordings::waitForAll();
    return dialogs->alerts;
}

// The alert of a start that brought in one take, the one named.
void expectOneTakeBroughtIn(const QStringList& alerts, const QString& name) {
    ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
    EXPECT_TRUE(alerts[0].startsWith(
        "Recordings Recovered: Tavrello closed before a recording was put in its place."))
        << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(name)) << alerts[0].toStdString();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(TakeRecovery, ATakeKilledMidWayPlaysUpToTheKillAndTheNextStartBringsItIntoTheMediaFolder) {
    PrivateHome home;
    PrivateTemporaryFolder temp;
    // What holds nothing: a file reserved for a take that never began, and the beginning of a
    // movie whose index never came (as takes were written before they came in fragments).
    writeFile(temp.file("screen_recording_1000.mov"), {});
    writeFile(
        temp.file("recording_1001.mov"),
        QByteArray::fromHex("00000014667479707174202000000200717420200000000877696465000000086d646174"));
    // A finished take its own process is still putting in its place (it holds it), and files of
    // other kinds, a finished movie among them.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264",
                           temp.file("recording_1002.mov")}));
    const TakeLock livingProcess(temp.file("recording_1002.mov"));
    ASSERT_TRUE(livingProcess.held());
    writeFile(temp.file("notes.mov"), "not a take");
    ASSERT_TRUE(QFile::copy(temp.file("recording_1002.mov"), temp.file("recording_of_another_program.mov")));

    const QString take = temp.file("screen_recording_2000.mov");
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(TAVRELLO_TAKE_DRIVER, {take});
    WAIT_FOR(driver.canReadLine() || driver.state() == QProcess::NotRunning, 20000);
    ASSERT_TRUE(driver.readLine().startsWith("started "));
    QElapsedTimer recording;
    recording.start();
    // About four seconds of pictures and sound, then the process dies at once.
    WAIT_FOR(recording.elapsed() >= 4000, 10000);
    ::kill(pid_t(driver.processId()), SIGKILL);
    const double recorded = double(recording.elapsed()) / 1000.0;
    ASSERT_TRUE(driver.waitForFinished(10000));

    // What it holds plays as it was left: pictures and sound.
    ASSERT_TRUE(isUnfinishedTake(take));
    const Probe cut = probe(take);
    EXPECT_GT(cut.pictures, 0);

    // The next start brings the take in, and says which takes held nothing.
    const QStringList alerts = alertsOfAStart();
    expectOneTakeBroughtIn(alerts, "screen_recording_2000.mov");
    EXPECT_TRUE(
        alerts.value(0).endsWith("\n\nTavrello closed before some recordings held any picture, so nothing "
                                 "of them could be kept (recording_1001.mov, screen_recording_1000.mov)."))
        << alerts.value(0).toStdString();

    const QString kept = home.documents() + "/Media/screen_recording_2000.mov";
    ASSERT_TRUE(QFile::exists(kept));
    // The usual movie now, holding every picture the crash left and lasting until the kill: all
    // but its last fragment (half a second at most) and what the encoder still held (its queue
    // is bounded at half a second). The test hears of the first picture a moment after it was taken.
    EXPECT_FALSE(isUnfinishedTake(kept));
    const Probe finished = probe(kept);
    EXPECT_EQ(finished.pictures, cut.pictures);
    EXPECT_GE(finished.duration, recorded - 2.0) << "recorded " << recorded;
    EXPECT_LE(finished.duration, recorded + 0.25) << "recorded " << recorded;
    EXPECT_GE(finished.video, recorded - 2.0) << "recorded " << recorded;
    EXPECT_GE(finished.audio, recorded - 2.0) << "recorded " << recorded;

    EXPECT_EQ(packetsWithoutTimes(kept), 0);

    EXPECT_EQ(QDir(temp.dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"notes.mov", "recording_1002.mov", "recording_of_another_program.mov"}));

    // A start that finds only a take that held nothing says so too.
    writeFile(temp.file("screen_recording_2001.mov"), {});
    EXPECT_EQ(alertsOfAStart(),
              QStringList{"Recording Lost: Tavrello closed before a recording held any picture, "
                          "so nothing of it could be kept (screen_recording_2001.mov)."});
    EXPECT_FALSE(QFile::exists(temp.file("screen_recording_2001.mov")));
}

// A camera take (begun at 14:40 UTC on 11 December 2026) is brought in under the name a camera
// take that ended normally gets.
TEST(TakeRecovery, ATakeKilledAfterItsFinishBeforeItsMoveIsBroughtInByTheNextStart) {
    PrivateHome home;
    PrivateTemporaryFolder temp;
    // The name's date is in the user's time zone and language: here UTC and American English.
    qputenv("TZ", "UTC");
    tzset();
    const QLocale language;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(language); });
    const QString take = temp.file("recording_1797000000.5.mov");
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(TAVRELLO_TAKE_DRIVER, {take, "--finish-after", "1500"});
    WAIT_FOR(driver.canReadLine() || driver.state() == QProcess::NotRunning, 20000);
    ASSERT_TRUE(driver.readLine().startsWith("started "));
    WAIT_FOR(driver.canReadLine() || driver.state() == QProcess::NotRunning, 20000);
    ASSERT_EQ(driver.readLine().trimmed(), "finished");

    // The usual movie now, every packet of it timed and lasting.
    ASSERT_FALSE(isUnfinishedTake(take));
    const Probe finished = probe(take);
    EXPECT_GT(finished.pictures, 20);
    EXPECT_GT(finished.audio, 1.0);
    EXPECT_EQ(packetsWithoutTimes(take), 0);

    // A start while the process that finished it lives (it moves it into its place next) leaves
    // it to that process.
    const QStringList whileItLives = alertsOfAStart();
    EXPECT_TRUE(whileItLives.isEmpty()) << whileItLives.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(take));

    // Killed before it moved the take: the next start moves it, whole, and says so.
    ::kill(pid_t(driver.processId()), SIGKILL);
    ASSERT_TRUE(driver.waitForFinished(10000));
    const QString name = QStringLiteral("Camera Recording - Dec 11 2026 at 2-40 PM.mov");
    expectOneTakeBroughtIn(alertsOfAStart(), name);
    const QString kept = home.documents() + "/Media/" + name;
    ASSERT_TRUE(QFile::exists(kept));
    const Probe moved = probe(kept);
    EXPECT_EQ(moved.pictures, finished.pictures);
    EXPECT_NEAR(moved.duration, finished.duration, 0.001);
    EXPECT_TRUE(QDir(temp.dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A take cut short by a kill lacks at most about 1.5 s of picture before it, and its sound ends
// with its picture: what the writer's queue, the encoder and the fragment not yet on the disk
// held is bounded in time, not in pictures, whether its pictures come seldom (a still or busy
// desktop gives a few a second; here 3 a second, though the input says 30) or are encoded slowly
// (a busy machine: here each takes 150 ms more, so the encoder keeps up with fewer than 7 of
// the camera's 30 a second).
TEST(TakeRecovery, ATakeKilledLosesLittleOfItsPictureWhetherItsPicturesComeSeldomOrAreEncodedSlowly) {
    struct Case {
        const char* name;
        const char* camera;
        const char* encodingDelayMillis;
        int pictures; // at least, in the recovered take
    };
    const Case cases[] = {
        {"pictures that come seldom",
         "testsrc2=size=320x240:rate=30,select='not(mod(n,10))',realtime,settb=AVTB,setpts=RTCTIME-RTCSTART",
         "0", 10},
        {"pictures encoded slowly",
         "testsrc2=size=320x240:rate=30,realtime,settb=AVTB,setpts=RTCTIME-RTCSTART", "150", 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTemporaryFolder temp;
        const QString take = temp.file("screen_recording_3000.mov");
        QProcess driver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TAVRELLO_TAKE_ENCODING_DELAY_MS", c.encodingDelayMillis);
        driver.setProcessEnvironment(environment);
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(TAVRELLO_TAKE_DRIVER, {take, "--camera", c.camera});
        WAIT_FOR(driver.canReadLine() || driver.state() == QProcess::NotRunning, 20000);
        ASSERT_TRUE(driver.readLine().startsWith("started "));
        QElapsedTimer recording;
        recording.start();
        WAIT_FOR(recording.elapsed() >= 8000, 15000);
        ::kill(pid_t(driver.processId()), SIGKILL);
        const double recorded = double(recording.elapsed()) / 1000.0;
        ASSERT_TRUE(driver.waitForFinished(10000));
        ASSERT_TRUE(isUnfinishedTake(take));

        QTemporaryDir media;
        const LeftoverTakes found = recoverLeftoverTakes(temp.dir.path(), media.path());
        ASSERT_EQ(found.kept.size(), 1) << found.problems.join('\n').toStdString();
        const Probe recovered = probe(found.kept[0]);
        std::printf("%s: killed after %.2f s: %d pictures, picture %.2f s, sound %.2f s\n", c.name, recorded,
                    recovered.pictures, recovered.video, recovered.audio);
        // The first picture came before the test heard of it, so this errs on the safe side.
        EXPECT_GE(recovered.video, recorded - 1.5) << "recorded " << recorded;
        EXPECT_LE(recovered.video, recorded + 0.25) << "recorded " << recorded;
        EXPECT_GE(recovered.pictures, c.pictures);
        EXPECT_NEAR(recovered.audio, recovered.video, 0.5);
    }
}

namespace {

// A microphone that hands its sound over a block at a time, as a busy sound server, a Bluetooth
// or a network microphone does: a PulseAudio pipe source into which a paced 440 Hz tone is
// written in blocks, each once its last sample was heard. The take reads it as the application
// reads every microphone, with the server's own input in its own fragments, so a block reaches
// the writer as many reads a few milliseconds apart.
struct BlockMicrophone {
    QTemporaryDir dir;
    QProcess writer;
    std::optional<QString> module;

    bool start(const QString& name, double blockSeconds) {
        const QString pipe = dir.filePath("microphone"); // the source makes it
        module = pactl({"load-module", "module-pipe-source", "source_name=" + name, "file=" + pipe,
                        "format=s16le", "rate=48000", "channels=1"});
        if (!module)
            return false;
        module = module->trimmed();
        writer.start("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                QString("sine=f=440:r=48000,arealtime,asetnsamples=n=%1:p=0")
                                    .arg(std::lround(blockSeconds * 48000)),
                                "-f", "s16le", "-ac", "1", "-flush_packets", "1", "-y", pipe});
        return writer.waitForStarted(5000);
    }
    ~BlockMicrophone() {
        writer.kill();
        writer.waitForFinished(3000);
        if (module)
            pactl({"unload-module", *module});
    }
};

// Busy processes, two a core this process may run on, as long as it lives.
struct BusyMachine {
    std::vector<std::unique_ptr<QProcess>> busy;
    BusyMachine() {
        cpu_set_t cores;
        const int n = sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 2;
        for (int i = 0; i < 2 * n; ++i) {
            busy.push_back(std::make_unique<QProcess>());
            busy.back()->setStandardOutputFile(QProcess::nullDevice());
            busy.back()->start("yes", {});
        }
    }
    ~BusyMachine() {
        for (const auto& process : busy) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
};

double secondsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

// Takes killed 2, 4, 6 and 9 s after they began to record (as the sheet shows "Recording…") and
// one mid-way, beside a paced microphone and beside one that delivers 2 s at a time, on a quiet
// machine and beside busy processes: the next start keeps each with all but 1.5 s of the
// picture it had captured, says so in its "Recordings Recovered" alert, and each plays with its
// sound in place, lagging its picture by at most the input's rhythm and a second. The pictures
// reach the disk as they are encoded, whatever the sound does: the sound of a block input comes
// seconds late, and is held longer at the start. The takes of a round record at once.
TEST(TakeRecovery, TakesKilledEarlyOrMidWayKeepTheirPictureBesideAPacedOrABlockMicrophone) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    BlockMicrophone blocks;
    ASSERT_TRUE(blocks.start("tavrello_blocks", 2.0));
    struct Microphone {
        const char* name;
        std::optional<QString> pulseSource; // else the generated tone, paced
        double rhythm;                      // seconds of sound a delivery
    };
    const Microphone microphones[] = {{"paced", std::nullopt, 1024.0 / 48000},
                                      {"2 s blocks", "tavrello_blocks", 2.0}};
    const double killsAfter[] = {2, 4, 6, 9, 15};
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "beside busy processes" : "quiet");
        std::optional<BusyMachine> busy;
        if (loaded)
            busy.emplace();
        PrivateHome home;
        PrivateTemporaryFolder temp;
        struct Take {
            const Microphone* microphone = nullptr;
            double killAfter = 0;
            QString name;
            std::unique_ptr<QProcess> driver;
            std::optional<std::chrono::steady_clock::time_point> firstPicture;
            std::chrono::steady_clock::time_point shown; // when the test heard of the start
            double recorded = -1;                        // seconds captured when it was killed
        };
        std::vector<Take> takes;
        for (const Microphone& microphone : microphones)
            for (const double killAfter : killsAfter) {
                Take take;
                take.microphone = &microphone;
                take.killAfter = killAfter;
                take.name = QStringLiteral("screen_recording_%1.mov").arg(5000 + takes.size());
                take.driver = std::make_unique<QProcess>();
                take.driver->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                QStringList arguments{temp.file(take.name)};
                if (microphone.pulseSource)
                    arguments << "--pulse" << *microphone.pulseSource;
                take.driver->start(TAVRELLO_TAKE_DRIVER, arguments);
                takes.push_back(std::move(take));
            }
        // Each is killed its time after its start was heard, the last one mid-way.
        const auto step = [&takes] {
            bool done = true;
            for (Take& take : takes) {
                if (!take.firstPicture && take.driver->canReadLine()) {
                    const QByteArray line = take.driver->readLine().trimmed();
                    if (!line.startsWith("started "))
                        continue;
                    take.shown = std::chrono::steady_clock::now();
                    take.firstPicture = std::chrono::steady_clock::time_point(
                        std::chrono::microseconds(line.mid(8).toLongLong()));
                }
                if (take.firstPicture && take.recorded < 0 && secondsSince(take.shown) >= take.killAfter) {
                    ::kill(pid_t(take.driver->processId()), SIGKILL);
                    take.recorded = secondsSince(*take.firstPicture);
                }
                done = done && (take.recorded >= 0 || take.driver->state() == QProcess::NotRunning);
            }
            return done;
        };
        WAIT_FOR(step(), 60000);
        for (Take& take : takes) {
            SCOPED_TRACE(QStringLiteral("%1, killed %2 s in")
                             .arg(take.microphone->name)
                             .arg(take.killAfter)
                             .toStdString());
            ASSERT_GE(take.recorded, 0) << "the take did not start";
            ASSERT_TRUE(take.driver->state() == QProcess::NotRunning || take.driver->waitForFinished(10000));
            EXPECT_TRUE(isUnfinishedTake(temp.file(take.name))) << "nothing of it is on the disk";
        }
        busy.reset();

        // The next start brings them all in, and says so.
        const QStringList alerts = alertsOfAStart();
        ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
        EXPECT_TRUE(
            alerts[0].startsWith("Recordings Recovered: Tavrello closed before some recordings were put "
                                 "in their place."))
            << alerts[0].toStdString();
        for (const Take& take : takes) {
            SCOPED_TRACE(QStringLiteral("%1, killed %2 s in")
                             .arg(take.microphone->name)
                             .arg(take.killAfter)
                             .toStdString());
            EXPECT_TRUE(alerts[0].contains(take.name)) << alerts[0].toStdString();
            const QString kept = home.documents() + "/Media/" + take.name;
            if (!QFile::exists(kept)) {
                ADD_FAILURE() << "not kept, " << take.recorded << " s captured";
                continue;
            }
            const Probe recovered = probe(kept);
            const double sound = std::max(0.0, recovered.audio);
            std::printf("%s, %s, killed %.0f s after its start was shown: %.2f s captured, picture %.2f s, "
                        "sound %.2f s\n",
                        loaded ? "busy" : "quiet", take.microphone->name, take.killAfter, take.recorded,
                        recovered.video, sound);
            EXPECT_GE(recovered.video, take.recorded - 1.5);
            EXPECT_LE(recovered.video, take.recorded + 0.1);
            EXPECT_EQ(packetsWithoutTimes(kept), 0);
            // Its sound, where there is some, begins with its picture.
            EXPECT_NEAR(recovered.videoStart, 0.0, 0.001);
            if (sound > 0) {
                EXPECT_NEAR(recovered.audioStart, 0.0, 0.001);
            }
            EXPECT_GE(sound, recovered.video - take.microphone->rhythm - 1.0);
        }
    }
}
