#include "recording/RecordingFiles.h"
#include "recording/CameraManager.h"
#include "recording/ScreenCaptureEngine.h"
#include "recording/TakeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrello;

TEST(RecordingTimeText, CutsTenthsAndNeverWrapsMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00.0"},     {75.35, "01:15.3"}, {3599.95, "59:59.9"}, {3600, "60:00.0"},
        {6000, "100:00.0"}, {0.09, "00:00.0"},  {59.99, "00:59.9"},   {-1, "00:00.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recordingTimeText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
    // The clock adds 0.1 at each tick; eight ticks sum to 0.7999…, which still reads 0.8.
    double clock = 0;
    for (int tick = 0; tick < 8; ++tick)
        clock += 0.1;
    EXPECT_EQ(recordingTimeText(clock), QString("00:00.8"));
}

TEST(RecordingFileNames, DateTextLosesSlashesColonsAndCommasOnly) {
    EXPECT_EQ(fileNameDateText("Jan 5, 2025 at 3:04 PM"), QString("Jan 5 2025 at 3-04 PM"));
    EXPECT_EQ(fileNameDateText("05/01/2025, 15:04"), QString("05-01-2025 15-04"));
    EXPECT_EQ(fileNameDateText("5. Jan. 2025 um 15.04"), QString("5. Jan. 2025 um 15.04"));

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime when(QDate(2025, 1, 5), QTime(15, 4, 27));
    const QString text = fileNameDateText(localizedRecordingDate(when));
    EXPECT_TRUE(text.startsWith("Jan 5 2025 at 3-04")) << text.toStdString();
    EXPECT_FALSE(text.contains(':') || text.contains('/') || text.contains(','));
    QLocale::setDefault(QLocale::c());
}

TEST(RecordingFileNames, ANameInUseGetsMillisecondsThenAUuidAndNothingIsReplaced) {
    QTemporaryDir dir;
    const QDateTime when(QDate(2025, 1, 5), QTime(15, 4, 27, 123));
    const QString first = createUniqueFile(dir.path(), "Camera Recording - Jan 5 2025", ".mov", when);
    EXPECT_EQ(QFileInfo(first).fileName(), QString("Camera Recording - Jan 5 2025.mov"));
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first");
    f.close();
    const QString second = createUniqueFile(dir.path(), "Camera Recording - Jan 5 2025", ".mov", when);
    EXPECT_EQ(QFileInfo(second).fileName(), QString("Camera Recording - Jan 5 2025 15-04-27.123.mov"));
    const QString third = createUniqueFile(dir.path(), "Camera Recording - Jan 5 2025", ".mov", when);
    EXPECT_NE(third, second);
    EXPECT_TRUE(QFileInfo(third).fileName().endsWith(".mov"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
    QFile check(first);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("first"));
    EXPECT_TRUE(createUniqueFile(dir.path() + "/missing/folder", "x", ".mov").isEmpty());
}

// A start looking for leftover takes (another window's, or this one's own as it opens) runs
// beside takes being begun: a take's file is held from its first moment, while it is still
// empty, until its writer takes the hold over; only a file nobody holds is a leftover.
TEST(RecordingFileNames, ATakesFileIsHeldFromItsFirstMomentSoNoStartTakesItForALeftover) {
    QTemporaryDir dir;
    QTemporaryDir media;
    ASSERT_TRUE(dir.isValid() && media.isValid());
    QString claimed = dir.filePath("screen_recording_1797000000.mov");
    ASSERT_FALSE(claimTakeFile(claimed));
    const QString unique = createUniqueFile(dir.path(), "recording_1797000001", ".mov");
    ASSERT_FALSE(unique.isEmpty());
    // A name another file took since it was chosen gives the take another name.
    QString again = claimed;
    EXPECT_FALSE(claimTakeFile(again));
    EXPECT_TRUE(again.startsWith(dir.filePath("screen_recording_1797000000 "))) << again.toStdString();
    removeTakeFile(again);
    // Nothing but the two takes' names is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    LeftoverTakes found = recoverLeftoverTakes(dir.path(), media.path());
    EXPECT_TRUE(found.removed.isEmpty()) << found.removed.join(' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(claimed) && QFileInfo::exists(unique));

    // The writer takes the hold over; once it lets go (its process ended), the empty file is a
    // leftover that holds nothing.
    {
        const TakeLock writer = takeOverHold(claimed);
        EXPECT_TRUE(writer.held());
        EXPECT_TRUE(recoverLeftoverTakes(dir.path(), media.path()).removed.isEmpty());
    }
    found = recoverLeftoverTakes(dir.path(), media.path());
    EXPECT_EQ(found.removed, QStringList{claimed});
    // A start that failed removes its file and lets go of it.
    removeTakeFile(unique);
    EXPECT_FALSE(QFileInfo::exists(unique));
    QString reclaimed = unique;
    EXPECT_FALSE(claimTakeFile(reclaimed));
    EXPECT_EQ(reclaimed, unique);
    letGoOfTake(unique);
}

// A failed start removes the file it made and nothing else that bears its name: another
// process's take (held, or finished and let go), an empty file a writer gave up is removed.
TEST(RecordingFileNames, AFailedStartRemovesOnlyItsOwnFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* what;
        bool ours;       // made by this process's start and held
        bool heldByPeer; // locked by another process
        QByteArray bytes;
        bool removed;
    };
    const Case cases[] = {
        {"this start's own empty file", true, false, {}, true},
        {"another process's take being begun", false, true, {}, false},
        {"another process's take with pictures", false, true, "moov", false},
        {"a take nobody holds that has pictures", false, false, "moov", false},
        {"an empty file nobody holds (its writer gave up)", false, false, {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("screen_recording_17970001%1.mov").arg(n++));
        std::optional<TakeLock> peer;
        if (c.ours) {
            QString claimed = path;
            ASSERT_FALSE(claimTakeFile(claimed)) << c.what;
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.what;
            file.write(c.bytes);
            file.close();
            if (c.heldByPeer)
                peer.emplace(path); // a lock of its own, as another process's
        }
        removeTakeFile(path);
        EXPECT_EQ(!QFileInfo::exists(path), c.removed) << c.what;
        EXPECT_FALSE(holdsTake(path)) << c.what;
    }
}

TEST(ScreenCaptureErrors, CodesAndMessages) {
    const struct {
        int code;
        const char* message;
    } cases[] = {
        {-100, "No display available for capture"},
        {-1, "Cannot add video input"},
        {-2, "No active capture"},
        {-3, "Unknown writer error"},
        {-20, "Unable to create screen input"},
        {-21, ""},
    };
    for (const auto& c : cases) {
        const AppError error = ScreenCaptureError::make(c.code);
        EXPECT_EQ(error.domain, QString("ScreenCapture"));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, QString::fromUtf8(c.message));
    }
    // -21 has no message of its own; a person still reads what failed.
    EXPECT_EQ(errorDescription(ScreenCaptureError::make(-21)),
              QString::fromUtf8("The operation couldn\u2019t be completed. (ScreenCapture error -21.)"));
}

TEST(ScreenCaptureOptions, FrameRateBelowOneCountsAsOneAndEndsAtInt32) {
    ScreenCaptureOptions options;
    for (const auto& [asked, used] : std::initializer_list<std::pair<int64_t, int32_t>>{
             {30, 30}, {0, 1}, {-5, 1}, {1, 1}, {int64_t(1) << 40, 2147483647}}) {
        options.framesPerSecond = asked;
        EXPECT_EQ(options.effectiveFramesPerSecond(), used) << asked;
    }
}

// A camera take that cannot be saved says why and where it stays, naming each place once.
TEST(KeepRecording, ACameraTakeThatCannotBeSavedNamesEachPlaceOnce) {
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // A file where the projects folder belongs: the folder cannot be made.
    const QString folder = CameraManager::projectsFolder();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString take = home.filePath("recording_1.mov");
    QFile movie(take);
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.write("take");
    movie.close();
    const KeptRecording kept = CameraManager::saveRecording(take);
    qputenv("HOME", previousHome);
    ASSERT_TRUE(kept.error);
    EXPECT_EQ(kept.error->message.count(folder), 1) << kept.error->message.toStdString();
    EXPECT_EQ(kept.error->message.count(take), 1) << kept.error->message.toStdString();
    EXPECT_TRUE(QFile::exists(take));
}

TEST(KeepRecording, MovesOrCopiesUnderAFreeNameAndNeverOverAnotherFile) {
    QTemporaryDir here;
    // Another file system where the machine has one (/dev/shm is memory): the move is a copy.
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/tavrello-keep-XXXXXX"));
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5, 678));
    auto movie = [](const QString& folder, const QByteArray& bytes) {
        const QString path = folder + "/take.mov";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    };
    auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const bool acrossFileSystems : {false, true}) {
        if (acrossFileSystems && !elsewhere.isValid())
            continue;
        SCOPED_TRACE(acrossFileSystems ? "across file systems" : "within one file system");
        const QString sourceFolder = acrossFileSystems ? elsewhere.path() : here.path();
        const QString folder = here.path() + (acrossFileSystems ? "/Media across" : "/Media");

        // Moved: the source goes, the name is the recording's own.
        KeptRecording kept =
            keepRecording(movie(sourceFolder, "first"), folder, "screen_recording_1", ".mov", true, when);
        ASSERT_FALSE(kept.error) << kept.error->message.toStdString();
        EXPECT_EQ(kept.path, folder + "/screen_recording_1.mov");
        EXPECT_EQ(read(kept.path), QByteArray("first"));
        EXPECT_FALSE(QFile::exists(sourceFolder + "/take.mov"));

        // A taken name is never replaced: the time is added, then a UUID.
        kept = keepRecording(movie(sourceFolder, "second"), folder, "screen_recording_1", ".mov", true, when);
        ASSERT_FALSE(kept.error);
        EXPECT_EQ(kept.path, folder + "/screen_recording_1 03-04-05.678.mov");
        kept = keepRecording(movie(sourceFolder, "third"), folder, "screen_recording_1", ".mov", true, when);
        ASSERT_FALSE(kept.error);
        EXPECT_TRUE(QFileInfo(kept.path).fileName().startsWith("screen_recording_1 "))
            << kept.path.toStdString();
        EXPECT_EQ(read(kept.path), QByteArray("third"));
        EXPECT_EQ(read(folder + "/screen_recording_1.mov"), QByteArray("first"));

        // Copied: the source stays as it was.
        const QString source = movie(sourceFolder, "camera");
        kept = keepRecording(source, folder, "Camera Recording - Jan 2 2026", ".mov", false, when);
        ASSERT_FALSE(kept.error);
        EXPECT_EQ(read(kept.path), QByteArray("camera"));
        EXPECT_EQ(read(source), QByteArray("camera"));
        QFile::remove(source);
        // No hidden working copy is left behind.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    // A recording that is not there: an error naming it, and nothing made.
    const KeptRecording missing =
        keepRecording(here.path() + "/gone.mov", here.path() + "/Nothing", "x", ".mov", true, when);
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->message.contains("gone.mov"));
    EXPECT_TRUE(missing.path.isEmpty());
}
