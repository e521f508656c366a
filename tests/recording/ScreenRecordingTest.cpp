#include "RecordingFakes.h"
#include "support/DesktopPrograms.h"

#include "document/NotificationHub.h"
#include "recording/PendingRecordings.h"
#include "recording/RecordingFiles.h"
#include "recording/ScreenCastPortal.h"
#include "recording/ScreenRecorderManager.h"
#include "recording/ScreenRecordingView.h"
#include "recording/TakeFiles.h"
#include "recording/X11CaptureStreamRecorder.h"
#include "recording/X11ScreenInputRecorder.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Notifications of one name posted while the spy lives.
struct PostedSpy {
    explicit PostedSpy(const QString& name) {
        connection = QObject::connect(&NotificationHub::defaultHub(), &NotificationHub::posted,
                                      [this, name](const QString& posted, const QVariantMap& info) {
                                          if (posted == name)
                                              infos << info;
                                      });
    }
    ~PostedSpy() { QObject::disconnect(connection); }
    QList<QVariantMap> infos;
    QMetaObject::Connection connection;
};

class ScreenSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ScreenRecorderManager::setRecordingsFolder(folder.path());
        engine = std::make_shared<FakeEngine>();
        view = std::make_unique<ScreenRecordingView>(
            true, false, nullptr, [this] { return std::make_unique<ScreenRecorderManager>(engine); });
    }
    void TearDown() override {
        // A sheet that goes while recording keeps the take: it is announced once finished.
        view.reset();
        WAIT_FOR(PendingRecordings::count() == 0, 20000);
        QCoreApplication::processEvents();
        ScreenRecorderManager::setRecordingsFolder({});
    }

    QPushButton* button(const char* name) { return view->findChild<QPushButton*>(name); }
    QPushButton* record() { return button("screen-recording-record"); }
    // The sheet's texts that name a missing permission, shown or not (a screen reader walks both).
    int permissionTitles() {
        int n = 0;
        for (const QLabel* label : view->findChildren<QLabel*>())
            n += label->text().contains("Permission Required");
        return n;
    }
    bool bannerShown() {
        return view->findChild<QStackedWidget*>()->currentWidget()->objectName() ==
               "screen-recording-permission-banner";
    }

    QTemporaryDir folder;
    std::shared_ptr<FakeEngine> engine;
    std::unique_ptr<ScreenRecordingView> view;
};

} // namespace

TEST_F(ScreenSheetTest, ShowsThePreviewTextUntilARefusalThenTheBannerAndCheckPermissions) {
    engine->allow = false;
    view->show();
    // Before the answer: allowed layout, Record enabled.
    EXPECT_EQ(view->size(), QSize(720, 520));
    EXPECT_FALSE(bannerShown());
    EXPECT_TRUE(record()->isEnabled());
    EXPECT_EQ(record()->text(), QString("Record"));
    EXPECT_FALSE(button("screen-recording-check-permissions")->isVisible());
    EXPECT_EQ(permissionTitles(), 0) << "nothing is known to be missing yet";
    QTRY_VERIFY(view->hasCheckedPermissions());
    EXPECT_TRUE(bannerShown());
    EXPECT_EQ(permissionTitles(), 1);
    EXPECT_TRUE(view->findChild<QLabel*>("screen-recording-permission-title")->isVisible());
    EXPECT_FALSE(record()->isEnabled());
    EXPECT_TRUE(button("screen-recording-check-permissions")->isVisible());
    EXPECT_FALSE(button("screen-recording-settings")->isEnabled());
    // No settings page grants X11 screen capture, whatever desktop is installed: the banner's
    // button explains what does.
    {
        DesktopPrograms programs;
        ASSERT_TRUE(programs.add("gnome-control-center"));
        QTest::mouseClick(button("screen-recording-learn-more"), Qt::LeftButton);
        auto* explanation = view->findChild<QMessageBox*>("privacy-settings-explanation");
        ASSERT_NE(explanation, nullptr);
        EXPECT_TRUE(explanation->text().startsWith("Screen recording needs a desktop session"));
        EXPECT_FALSE(programs.wasStarted("gnome-control-center"));
        explanation->close();
    }

    // Granted in the settings: "Check Permissions" asks again and restores the sheet.
    engine->allow = true;
    QTest::mouseClick(button("screen-recording-check-permissions"), Qt::LeftButton);
    QTRY_VERIFY(view->isAuthorized());
    EXPECT_FALSE(bannerShown());
    EXPECT_EQ(permissionTitles(), 0) << "granted: nothing is missing";
    EXPECT_TRUE(record()->isEnabled());
    EXPECT_FALSE(button("screen-recording-check-permissions")->isVisible());
}

TEST_F(ScreenSheetTest, BecomingActiveChecksAgainOnlyAfterARefusalAndOnlyWhileShown) {
    // What the application reports when it comes back to the front.
    auto activate = [] {
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCoreApplication::processEvents();
    };
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    EXPECT_EQ(engine->permissionRequests, 1);
    activate();
    EXPECT_EQ(engine->permissionRequests, 1); // allowed: no check

    engine->allow = false;
    view->checkPermissions();
    QTRY_VERIFY(!view->isAuthorized());
    const int before = engine->permissionRequests;
    activate();
    EXPECT_EQ(engine->permissionRequests, before + 1);

    view->hide();
    activate();
    EXPECT_EQ(engine->permissionRequests, before + 1); // no observer left behind
}

TEST_F(ScreenSheetTest, RecordStartsOnceWithTheOptionsAndStopAnnouncesTheFileOnce) {
    PostedSpy posted("NewScreenRecordingAvailable");
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    QTest::mouseClick(record(), Qt::LeftButton);
    EXPECT_EQ(record()->text(), QString::fromUtf8("Starting\u2026"));
    EXPECT_FALSE(record()->isEnabled());
    QTest::mouseClick(record(), Qt::LeftButton); // disabled: no second start
    QTRY_COMPARE(record()->text(), QString("Stop"));
    EXPECT_EQ(engine->starts, 1);
    EXPECT_TRUE(view->findChild<QLabel*>("screen-recording-status")->isVisible());
    EXPECT_EQ(engine->lastOptions.source, ScreenCaptureOptions::SourceSelection::display(0));
    EXPECT_TRUE(engine->lastOptions.includeCursor);
    EXPECT_FALSE(engine->lastOptions.highlightClicks);
    EXPECT_EQ(engine->lastOptions.framesPerSecond, 30);
    EXPECT_TRUE(engine->lastOptions.includeMicrophone);
    EXPECT_TRUE(engine->lastPath.startsWith(folder.path() + "/screen_recording_"));
    EXPECT_TRUE(engine->lastPath.endsWith(".mov"));

    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Record"));
    ASSERT_EQ(posted.infos.size(), 1);
    EXPECT_EQ(posted.infos[0].keys(), QStringList{"url"});
    EXPECT_EQ(posted.infos[0]["url"].toUrl(), QUrl::fromLocalFile(engine->lastPath));
    EXPECT_FALSE(view->findChild<QLabel*>("screen-recording-status")->isVisible());

    // Another recording goes to a new file, even within the same second.
    const QString first = engine->lastPath;
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    EXPECT_NE(engine->lastPath, first);
}

// Another Tavrello starting a take of the same second takes the name this start chose while
// the desktop asked: a start the user refused removes nothing of the other's, and a start
// that records takes another name rather than fail.
TEST_F(ScreenSheetTest, AnotherTakeOfTheSameNameIsNeitherRemovedNorInTheWay) {
    PostedSpy posted("NewScreenRecordingAvailable");
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    std::vector<TakeLock> others; // held as their own process holds them
    QStringList otherPaths;
    engine->whileAsking = [&](const QString& path) {
        int error = 0;
        TakeLock lock = TakeLock::createFile(path, error);
        ASSERT_TRUE(lock.held()) << std::strerror(error);
        others.push_back(std::move(lock));
        otherPaths << path;
    };
    engine->startError = ScreenCastPortalError::make(ScreenCastPortalError::refused);
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Record"));
    ASSERT_EQ(otherPaths.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(otherPaths[0]));

    engine->startError.reset();
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    ASSERT_EQ(otherPaths.size(), 2);
    EXPECT_FALSE(otherPaths.contains(engine->lastPath));
    EXPECT_TRUE(engine->lastPath.startsWith(
        QFileInfo(otherPaths[1]).completeBaseName().prepend(folder.path() + "/")));
    EXPECT_TRUE(QFileInfo::exists(engine->lastPath));
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Record"));
    ASSERT_EQ(posted.infos.size(), 1);
    EXPECT_EQ(posted.infos[0]["url"].toUrl(), QUrl::fromLocalFile(engine->lastPath));
    for (const QString& other : otherPaths)
        EXPECT_TRUE(QFileInfo::exists(other)) << other.toStdString();
    letGoOfTake(engine->lastPath);
}

// The screen stream stops on its own (PipeWire stopped, the desktop stopped sharing): the take
// ends where the stream did and is kept, and the sheet says why it ended and what was kept,
// until the next take starts.
TEST_F(ScreenSheetTest, AnEndedStreamStopsTheTimeShownAtItsEndKeepsTheTakeAndSaysWhy) {
    PostedSpy posted("NewScreenRecordingAvailable");
    const auto first = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    engine->firstPicture = first;
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    ASSERT_TRUE(engine->ended);
    // The stream ended 1.5 s after its first picture; the sheet hears of it later. The time
    // shown is the take's length, not the time until it was heard.
    auto* line = view->findChild<QLabel*>("screen-stream-notice");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
    engine->ended(first + std::chrono::milliseconds(5250), QStringLiteral("PipeWire stopped"));
    QTRY_COMPARE(record()->text(), QString("Record"));
    EXPECT_EQ(engine->stops, 1);
    EXPECT_DOUBLE_EQ(view->recordingTime(), 5.25);
    EXPECT_EQ(view->findChild<QLabel*>("screen-recording-time")->text(), recordingTimeText(5.25));
    EXPECT_EQ(posted.infos.size(), 1);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(),
              QString("The screen stream stopped at 00:05.2 (PipeWire stopped): the take was kept "
                      "up to there."));
    // A take stopped by the person says nothing of the kind.
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    EXPECT_FALSE(line->isVisible());
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Record"));
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(posted.infos.size(), 2);
}

// The microphone goes away during a take: the sheet says so at once, what it says of the kept
// take says from when it has no sound, and the next take starts without either.
TEST_F(ScreenSheetTest, AMicrophoneThatGoesAwayIsSaidAtOnceAndOfTheKeptTake) {
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    auto* line = view->findChild<QLabel*>("screen-microphone-notice");
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());
    ASSERT_TRUE(engine->soundLost);
    engine->soundLost({QStringLiteral("USB Microphone"), 3.25, QString()});
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QString("The microphone \u201CUSB Microphone\u201D went away at 00:03.2: the "
                                    "rest of the take has no sound."));
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Record"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(
        line->text(),
        QString(
            "The take has no sound from 00:03.2: the microphone \u201CUSB Microphone\u201D went away then."));
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    EXPECT_FALSE(line->isVisible()) << "a new take has its microphone";
}

// The take lasts until the engine placed its end; a window held up between the press and the
// engine (a busy machine) must not leave the time shown short of it.
TEST_F(ScreenSheetTest, TheTimeShownStopsWhereTheEnginePlacedTheTakesEnd) {
    const auto first = std::chrono::steady_clock::now() - std::chrono::seconds(2);
    engine->firstPicture = first;
    engine->stopDelay = std::chrono::milliseconds(80);
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Record"));
    ASSERT_TRUE(engine->stoppedAt);
    const double length = std::chrono::duration<double>(*engine->stoppedAt - first).count();
    EXPECT_DOUBLE_EQ(view->recordingTime(), length);
    EXPECT_EQ(view->findChild<QLabel*>("screen-recording-time")->text(), recordingTimeText(length));
}

TEST_F(ScreenSheetTest, TheCountdownCountsThreeTwoOneOnTheSheetAndCancelRecordsNothing) {
    PostedSpy posted("NewScreenRecordingAvailable");
    view = std::make_unique<ScreenRecordingView>(
        true, true, nullptr, [this] { return std::make_unique<ScreenRecorderManager>(engine); });
    view->show();
    WAIT_FOR(view->hasCheckedPermissions(), 20000);
    auto* count = view->findChild<QLabel*>("recording-countdown");
    ASSERT_NE(count, nullptr);
    auto* time = view->findChild<QLabel*>("screen-recording-time");

    QTest::mouseClick(record(), Qt::LeftButton);
    EXPECT_TRUE(view->isCountingDown());
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(count->text(), QString("3"));
    EXPECT_EQ(record()->text(), QString("Cancel"));
    WAIT_FOR(count->text() == QString("2"), 3000);
    WAIT_FOR(count->text() == QString("1"), 3000);
    EXPECT_EQ(engine->starts, 0); // nothing is recorded while counting
    WAIT_FOR(record()->text() == QString("Stop"), 3000);
    EXPECT_EQ(engine->starts, 1);
    EXPECT_FALSE(count->isVisible());
    EXPECT_TRUE(time->isVisible());
    WAIT_FOR(view->recordingTime() >= 0.3, 3000);
    QTest::mouseClick(record(), Qt::LeftButton);
    // The time shown stops where Stop was pressed.
    const QString shown = time->text();
    WAIT_FOR(record()->text() == QString("Record"), 20000);
    EXPECT_EQ(recordingTimeText(view->recordingTime()), shown);
    EXPECT_EQ(posted.infos.size(), 1);

    // Cancel during the count: no recording, then or later. A second count that runs to its end
    // starts exactly one, after the cancelled one would have.
    QTest::mouseClick(record(), Qt::LeftButton);
    WAIT_FOR(count->text() == QString("2"), 3000);
    QTest::mouseClick(record(), Qt::LeftButton);
    EXPECT_FALSE(view->isCountingDown());
    EXPECT_FALSE(count->isVisible());
    EXPECT_EQ(record()->text(), QString("Record"));
    QTest::mouseClick(record(), Qt::LeftButton);
    WAIT_FOR(record()->text() == QString("Stop"), 20000);
    EXPECT_EQ(engine->starts, 2);

    // Closing the sheet during a count records nothing either.
    QTest::mouseClick(record(), Qt::LeftButton);
    WAIT_FOR(record()->text() == QString("Record"), 20000);
    QTest::mouseClick(record(), Qt::LeftButton);
    EXPECT_TRUE(view->isCountingDown());
    QTest::mouseClick(button("screen-recording-close"), Qt::LeftButton);
    EXPECT_FALSE(view->isCountingDown());
    view->show();
    QTest::mouseClick(record(), Qt::LeftButton);
    WAIT_FOR(record()->text() == QString("Stop"), 20000);
    EXPECT_EQ(engine->starts, 3);
}

TEST_F(ScreenSheetTest, StartAndStopErrorsAreShownAndNothingIsPosted) {
    PostedSpy posted("NewScreenRecordingAvailable");
    engine->startError = ScreenCaptureError::make(ScreenCaptureError::noDisplay);
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_VERIFY(!view->isStarting());
    EXPECT_EQ(record()->text(), QString("Record"));
    auto* error = view->findChild<QLabel*>("screen-recording-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QString("No display available for capture"));
    // The reserved file of a start that failed is gone.
    EXPECT_FALSE(QFile::exists(engine->lastPath));

    engine->startError.reset();
    engine->stopError = AppError{"FFmpeg", -5, "Writing the recording: Input/output error"};
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_COMPARE(record()->text(), QString("Stop"));
    EXPECT_FALSE(error->isVisible());
    QTest::mouseClick(record(), Qt::LeftButton);
    QTRY_VERIFY(error->isVisible());
    EXPECT_EQ(error->text(), QString("Writing the recording: Input/output error"));
    EXPECT_EQ(record()->text(), QString("Stop")); // still recording: Stop can be pressed again
    EXPECT_TRUE(posted.infos.isEmpty());
}

namespace {

// An engine whose start waits on the desktop until the test says what the desktop shows and
// how it answers.
struct DesktopEngine : FakeEngine {
    AskingUser asking;
    StartCompletion pending;
    void setAskingUser(AskingUser heard) override { asking = std::move(heard); }
    void startRecording(const QString& path, const ScreenCaptureOptions& options,
                        StartCompletion completion) override {
        ++starts;
        lastPath = path;
        lastOptions = options;
        pending = std::move(completion);
    }
    void cancelStart() override { answer(ScreenCastPortalError::make(ScreenCastPortalError::cancelled)); }
    // The desktop answered (or the start gave up on it): the wait is over, the start fails.
    void answer(const AppError& error) {
        if (!pending)
            return;
        asking(DesktopWait::none);
        std::exchange(pending, nullptr)(error);
    }
};

} // namespace

// The waiting line follows what the desktop shows while the start waits on it: its dialog, the
// chooser its portal runs for a while, or nothing at all; each wait offers Cancel, and a wait
// that runs out is refused with the start's own words.
TEST_F(ScreenSheetTest, TheWaitingLineSaysWhatTheDesktopShowsAndEachWaitOffersCancel) {
    const QString dialog = "Waiting for the desktop: choose the screen to share in its dialog and allow it.";
    const QString chooser = "Waiting for the desktop: choose the screen to share in the chooser it shows.";
    const QString nothing = "Waiting for the desktop to start sharing the screen\u2026";
    struct Case {
        const char* what;
        std::vector<std::pair<DesktopWait, QString>> shows;
        bool cancel; // else the wait runs out
    };
    const Case cases[] = {
        {"GNOME's dialog", {{DesktopWait::dialog, dialog}}, true},
        {"a chooser that appears and goes",
         {{DesktopWait::desktop, nothing}, {DesktopWait::chooser, chooser}, {DesktopWait::desktop, nothing}},
         true},
        {"a desktop that shows nothing", {{DesktopWait::desktop, nothing}}, false},
        {"a dialog left unanswered", {{DesktopWait::dialog, dialog}}, false},
    };
    auto desktopEngine = std::make_shared<DesktopEngine>();
    view = std::make_unique<ScreenRecordingView>(false, false, nullptr, [desktopEngine] {
        return std::make_unique<ScreenRecorderManager>(desktopEngine);
    });
    view->show();
    QTRY_VERIFY(view->hasCheckedPermissions());
    auto* waiting = view->findChild<QLabel*>("screen-recording-waiting");
    auto* error = view->findChild<QLabel*>("screen-recording-error");
    const QString ranOut = "The desktop did not answer within 60 seconds when asked to share the screen.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(record(), Qt::LeftButton);
        QTRY_VERIFY(desktopEngine->pending);
        // Before the desktop is asked, the start waits on nothing of it: no line, no Cancel.
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_EQ(record()->text(), QString("Starting\u2026"));
        EXPECT_FALSE(record()->isEnabled());
        for (const auto& [wait, words] : c.shows) {
            desktopEngine->asking(wait);
            QTRY_COMPARE(waiting->text(), words);
            EXPECT_TRUE(waiting->isVisible());
            EXPECT_EQ(record()->text(), QString("Cancel"));
            EXPECT_TRUE(record()->isEnabled());
        }
        if (c.cancel) {
            QTest::mouseClick(record(), Qt::LeftButton);
        } else {
            desktopEngine->answer(
                AppError{ScreenCastPortalError::domain, ScreenCastPortalError::notAnswered, ranOut});
        }
        QTRY_VERIFY(!view->isStarting());
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_EQ(record()->text(), QString("Record"));
        EXPECT_TRUE(record()->isEnabled());
        EXPECT_EQ(error->isVisible() ? error->text() : QString(), c.cancel ? QString() : ranOut);
    }
    EXPECT_EQ(desktopEngine->starts, 4);
}

TEST(ScreenRecorderManagerTest, ErrorsStayAndCompletionsComeLaterOnTheMainThread) {
    QTemporaryDir folder;
    ScreenRecorderManager::setRecordingsFolder(folder.path());
    auto engine = std::make_shared<FakeEngine>();
    auto manager = std::make_unique<ScreenRecorderManager>(engine);
    EXPECT_EQ(manager->previewLayer(), nullptr);

    // A stop without a recording: -2, and isRecording stays as it was.
    std::optional<RecordingResult> stopped;
    manager->stopRecording([&](const RecordingResult& r) { stopped = r; });
    EXPECT_FALSE(stopped); // never inside the call
    QTRY_VERIFY(stopped.has_value());
    ASSERT_TRUE(stopped->error);
    EXPECT_EQ(stopped->error->code, -2);
    EXPECT_EQ(manager->error()->code, -2);

    // A later successful start does not clear the error.
    std::optional<RecordingResult> started;
    manager->startRecording({}, [&](const RecordingResult& r) { started = r; });
    QTRY_VERIFY(started.has_value());
    EXPECT_TRUE(started->ok());
    EXPECT_EQ(started->path, engine->lastPath);
    EXPECT_TRUE(manager->isRecording());
    EXPECT_EQ(manager->error()->code, -2);

    // Released before the engine's answer arrives: the caller still hears back.
    std::optional<RecordingResult> late;
    manager->stopRecording([&](const RecordingResult& r) { late = r; });
    manager.reset();
    QTRY_VERIFY(late.has_value());
    EXPECT_TRUE(late->ok());
    ScreenRecorderManager::setRecordingsFolder({});
}

TEST(X11CaptureStreamRecorderTest, StopWithoutCaptureFailsAtOnceAndNoDisplayFailsTheStart) {
    auto permissions = std::make_shared<FakePermissions>();
    permissions->content = {ShareableContent{}, std::nullopt};
    auto recorder = std::make_shared<X11CaptureStreamRecorder>(permissions);
    QStringList lines;
    recorder->setLog([&lines](const QString& line) { lines << line; });

    std::optional<RecordingResult> stopped;
    recorder->stopRecording([&](const RecordingResult& r) { stopped = r; });
    ASSERT_TRUE(stopped.has_value()); // at once
    EXPECT_EQ(stopped->error->code, -2);
    EXPECT_EQ(stopped->error->message, QString("No active capture"));

    // Any source records the first display; with none listed the start fails with -100.
    std::optional<std::optional<AppError>> started;
    ScreenCaptureOptions options;
    options.source = ScreenCaptureOptions::SourceSelection::application("com.example.app");
    recorder->startRecording("/tmp/never.mov", options,
                             [&](const std::optional<AppError>& e) { started = e; });
    QTRY_VERIFY(started.has_value());
    ASSERT_TRUE(started->has_value());
    EXPECT_EQ((*started)->code, -100);
    EXPECT_EQ((*started)->message, QString("No display available for capture"));
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(lines.contains(QString::fromUtf8("❌ [DEBUG] Recording failed to start")));
    EXPECT_TRUE(lines.contains(QString::fromUtf8("🎬 [DEBUG] Options: FPS=30, Cursor=true")));
}

TEST(X11CaptureStreamRecorderTest, PermissionAnswersForPreflightAndContent) {
    const struct {
        bool preflight;
        bool content;
        bool answer;
        const char* line;
    } cases[] = {
        {true, true, true, "✅ [DEBUG] Screen recording permissions granted and verified."},
        {true, false, false, "❌ [DEBUG] Shareable content failed despite preflight success"},
        {false, true, true, "✅ [DEBUG] Permission request succeeded, access granted"},
        {false, false, false, "❌ [DEBUG] Permission request failed"},
    };
    for (const auto& c : cases) {
        auto permissions = std::make_shared<FakePermissions>();
        permissions->preflight = c.preflight;
        if (!c.content)
            permissions->content = {std::nullopt, AppError{"X11", 1, "Cannot open the X11 display \":99\""}};
        QStringList lines;
        std::optional<bool> answer;
        X11CaptureStreamRecorder::requestPermission(
            permissions, [&](bool allowed) { answer = allowed; }, [&lines](const QString& l) { lines << l; });
        EXPECT_FALSE(answer.has_value());
        QTRY_VERIFY(answer.has_value());
        EXPECT_EQ(*answer, c.answer);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.line))) << lines.join('\n').toStdString();
        if (c.preflight && c.content) {
            EXPECT_TRUE(lines.contains(QString::fromUtf8("🔍 [DEBUG] Display 0: ID=0, Size=1440x900")));
        }
    }
}

TEST(X11ScreenInputRecorderTest, FailsAtOnceWithoutAScreenOrARecordingAndAsksOnlyAnUndecidedMicrophone) {
    auto permissions = std::make_shared<FakePermissions>();
    auto recorder = std::make_shared<X11ScreenInputRecorder>(permissions);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->previewLayer(), nullptr);

    std::optional<RecordingResult> stopped;
    recorder->stopRecording([&](const RecordingResult& r) { stopped = r; });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(stopped->error->code, -21);
    EXPECT_TRUE(stopped->error->message.isEmpty());

    std::optional<std::optional<AppError>> started;
    ScreenCaptureOptions options;
    options.source = ScreenCaptureOptions::SourceSelection::display(5); // not a screen of :99
    recorder->startRecording("/tmp/never.mov", options,
                             [&](const std::optional<AppError>& e) { started = e; });
    ASSERT_TRUE(started.has_value());
    ASSERT_TRUE(started->has_value());
    EXPECT_EQ((*started)->code, -20);
    EXPECT_EQ((*started)->message, QString("Unable to create screen input"));

    const struct {
        AuthorizationStatus microphone;
        bool answer;
    } cases[] = {{AuthorizationStatus::denied, true},
                 {AuthorizationStatus::restricted, true},
                 {AuthorizationStatus::authorized, true},
                 {AuthorizationStatus::notDetermined, false}};
    for (const auto& c : cases) {
        permissions->microphoneAuthorization = c.microphone;
        std::optional<bool> answer;
        recorder->requestPermission([&](bool allowed) { answer = allowed; });
        ASSERT_TRUE(answer.has_value());
        // An undecided microphone is asked; the fake refuses (it grants only when authorized).
        EXPECT_EQ(*answer, c.answer) << int(c.microphone);
    }
}

TEST(MainDisplay, TheScreenNumberOfTheDisplayName) {
    for (const auto& [name, screen] : std::initializer_list<std::pair<const char*, uint32_t>>{
             {":0", 0}, {":1.2", 2}, {"localhost:10.1", 1}, {"", 0}, {":99", 0}})
        EXPECT_EQ(mainDisplayID(name), screen) << name;
}

namespace {

// The abstract socket address of the X server of display ":n".
sockaddr_un xServerAddress(int n, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
    std::memcpy(address.sun_path + 1, path.constData(), size_t(path.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    return address;
}

// A server at display ":n" that refuses every client, as an X server does to one without the
// display's key.
class RefusingXServer {
public:
    explicit RefusingXServer(int n) {
        socklen_t length = 0;
        const sockaddr_un address = xServerAddress(n, &length);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                     ::listen(fd_, 8) == 0;
        if (listening_)
            thread_ = std::thread([this] {
                for (;;) {
                    const int client = ::accept(fd_, nullptr, nullptr);
                    if (client < 0)
                        return;
                    // The client's setup request, then the answer "Failed" with the reason
                    // an X server gives a client without the display's key.
                    char request[1024];
                    if (::recv(client, request, sizeof request, 0) > 0) {
                        const QByteArray reason = "No protocol specified\n";
                        QByteArray reply(8, '\0');
                        reply[1] = char(reason.size());
                        reply[2] = 11; // protocol version 11.0, little-endian like the request
                        const int padded = int((reason.size() + 3) / 4);
                        reply[6] = char(padded);
                        reply += reason + QByteArray(padded * 4 - reason.size(), '\0');
                        ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                    }
                    ::close(client);
                }
            });
    }
    ~RefusingXServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
    std::thread thread_;
};

// A display number nobody uses here: no socket of an X server, abstract or in /tmp/.X11-unix.
int unusedDisplay(int from) {
    for (int n = from; n < from + 200; ++n) {
        socklen_t length = 0;
        const sockaddr_un address = xServerAddress(n, &length);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        ::close(fd);
        if (!taken && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            return n;
    }
    return -1;
}

} // namespace

TEST(DisplayProblemTest, ADisplayThatDoesNotExistIsNamedAndARefusingOneSpeaksOfPermission) {
    const int missing = unusedDisplay(700);
    const int refusing = unusedDisplay(missing + 1);
    ASSERT_GE(missing, 0);
    ASSERT_GE(refusing, 0);
    RefusingXServer server(refusing);
    ASSERT_TRUE(server.listening());

    const QByteArray previous = qgetenv("DISPLAY");
    CapturePermissions::setShared(std::make_shared<SystemCapturePermissions>());
    for (const int display : {missing, refusing}) {
        const QString name = QStringLiteral(":%1").arg(display);
        SCOPED_TRACE(name.toStdString());
        qputenv("DISPLAY", name.toLatin1());
        ScreenRecordingView view(false, false);
        view.show();
        WAIT_FOR(view.hasCheckedPermissions(), 20000);
        EXPECT_FALSE(view.isAuthorized());
        const QString shown = view.findChild<QStackedWidget*>()->currentWidget()->objectName();
        const QString problem = view.findChild<QLabel*>("screen-recording-display-problem")->text();
        if (display == missing) {
            EXPECT_EQ(shown, QString("screen-recording-display-problem"));
            EXPECT_EQ(problem, "The X11 display \"" + name +
                                   "\" does not exist: no X server answers there. Start Tavrello in the X11 "
                                   "session you want to record.");
        } else {
            EXPECT_EQ(shown, QString("screen-recording-permission-banner"));
            EXPECT_TRUE(view.recorder().engine().permissionProblem());
            EXPECT_EQ(view.recorder().engine().permissionProblem()->code, CaptureProblem::refused);
        }
    }
    qputenv("DISPLAY", previous);
    CapturePermissions::setShared(nullptr);
}
