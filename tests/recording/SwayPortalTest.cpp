// The waiting line on a real sway desktop without a screen (HeadlessSway.h): while
// xdg-desktop-portal-wlr runs its chooser the sheet names it and offers Cancel, which gives the
// start up at once though the portal waits for its chooser; once the screen is picked no chooser
// and no dialog is named, whatever the desktop does next.
#include "HeadlessSway.h"
#include "RecordingFakes.h"

#include "recording/PortalScreenCastRecorder.h"
#include "recording/ScreenCastPortal.h"
#include "recording/ScreenRecorderManager.h"
#include "recording/ScreenRecordingView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

QString text(const QLabel* label) {
    return label->isVisible() ? label->text() : QString();
}

} // namespace

TEST(SwayPortal, TheChooserThePortalRunsIsNamedWhileItRunsAndNoDialogEver) {
    // The chooser: it runs until the person has picked (the test makes the file, which it takes),
    // then names the output, as slurp does.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picked = folder.filePath("picked");
    const QString chooser = folder.filePath("chooser");
    {
        QFile script(chooser);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nwhile [ ! -e '" + picked + "' ]; do sleep 0.05; done\nrm -f '" + picked +
                      "'\necho HEADLESS-1\n")
                         .toUtf8());
    }
    QFile::setPermissions(chooser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HeadlessSway desktop(chooser);
    if (desktop.cannotStart())
        GTEST_SKIP() << "the sway desktop cannot start here: " << desktop.error().toStdString() << "\n"
                     << desktop.logs().toStdString();
    ASSERT_TRUE(desktop.isRunning()) << desktop.error().toStdString();
    const auto pick = [&] { QFile(picked).open(QIODevice::WriteOnly); };

    const QByteArray previousDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "sway");
    QTemporaryDir recordings;
    ScreenRecorderManager::setRecordingsFolder(recordings.path());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(desktop.address(), "sway-session");
        ScreenRecordingView sheet(false, false, nullptr, [bus] {
            return std::make_unique<ScreenRecorderManager>(
                std::make_shared<PortalScreenCastRecorder>(CapturePermissions::shared(), bus));
        });
        std::vector<DesktopWait> seen;
        QObject::connect(&sheet.recorder(), &ScreenRecorderManager::askingUserChanged,
                         [&seen](DesktopWait wait) { seen.push_back(wait); });
        sheet.show();
        WAIT_FOR(sheet.hasCheckedPermissions(), 30000);
        auto* record = sheet.findChild<QPushButton*>("screen-recording-record");
        auto* error = sheet.findChild<QLabel*>("screen-recording-error");
        auto* waiting = sheet.findChild<QLabel*>("screen-recording-waiting");
        ASSERT_TRUE(sheet.isAuthorized()) << text(error).toStdString();
        const QString choose = "Waiting for the desktop: choose the screen to share in the chooser it shows.";

        // The portal runs its chooser: the sheet names it. Cancel gives the start up at once,
        // though the portal waits for its chooser (it answers nothing meanwhile).
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(text(waiting) == choose || !text(error).isEmpty(), 30000);
        ASSERT_EQ(text(waiting), choose) << text(error).toStdString() << desktop.logs().toStdString();
        EXPECT_EQ(record->text(), "Cancel");
        EXPECT_TRUE(record->isEnabled());
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(!sheet.isStarting(), 2000);
        EXPECT_FALSE(waiting->isVisible());
        EXPECT_TRUE(text(error).isEmpty()) << text(error).toStdString();
        EXPECT_EQ(record->text(), "Record");
        pick();
        WAIT_FOR(!QFile::exists(picked), 10000);

        // Asked again, the chooser runs again; once the screen is picked it is gone, and no
        // chooser or dialog is named, whatever the desktop does next (a desktop without a GPU,
        // such as this one, cannot share the screen and says so; one that lost PipeWire waits).
        QTest::mouseClick(record, Qt::LeftButton);
        WAIT_FOR(text(waiting) == choose || !text(error).isEmpty(), 30000);
        ASSERT_EQ(text(waiting), choose) << text(error).toStdString();
        const size_t beforePick = seen.size();
        pick();
        WAIT_FOR(text(waiting) != choose, 5000);
        WAIT_FOR(!sheet.isStarting(), 20000);
        const std::vector<DesktopWait> afterPick(seen.begin() + std::ptrdiff_t(beforePick), seen.end());
        EXPECT_EQ(std::count(afterPick.begin(), afterPick.end(), DesktopWait::chooser), 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), DesktopWait::dialog), 0);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), DesktopWait::chooser), 2);
        EXPECT_FALSE(waiting->isVisible());
        if (sheet.recorder().isRecording()) {
            QTest::mouseClick(record, Qt::LeftButton);
            WAIT_FOR(!sheet.recorder().isRecording(), 10000);
        }
        EXPECT_TRUE(record->isEnabled());
    }
    QDBusConnection::disconnectFromBus("sway-session");
    ScreenRecorderManager::setRecordingsFolder({});
    qputenv("XDG_CURRENT_DESKTOP", previousDesktop);
}
