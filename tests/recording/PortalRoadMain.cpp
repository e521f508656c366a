// The whole application as a native Wayland client of a real GNOME desktop records the screen
// through the desktop's screen-cast portal: from a new project's editor, the top bar's camera
// button opens the source picker and "Screen" the screen recording sheet; Record counts 3, 2, 1
// and the desktop asks its "Screen Share" question, answered here over the accessibility bus
// as a person would answer it with the pointer. TAVRELLO_PORTAL_ROAD says which road:
//   take     Share: a take of about 6 s from its first picture, stopped with Stop; then a
//            second take, for which the desktop asks nothing (it remembers the answer). The
//            microphone is the PulseAudio source in TAVRELLO_ROAD_PULSE_SOURCE when given.
//   refusal  Cancel: the sheet says that screen recording was not allowed; Check Permissions
//            and Record again, answered with Share, record.
//   ended    Share, and after about 2 s the desktop's screen cast ends under the take: the
//            sheet stops and keeps the take, and says why.
//   pipewire Share, and after about 2 s the desktop's PipeWire is killed under the take: the
//            same.
// Reports: "ASKED <n>" (questions the desktop asked), "SHOWN <seconds>" (the time the sheet
// showed at the end of the take), "ASSET <width> <height> <path>" (each take in the project),
// "ERROR <the sheet's words>", "BANNER <the banner's words>", "CHECK <shown> <record enabled>",
// "NOTICE <what the sheet says of a take that ended on its own>", "ANSWERED <the sheet's waiting
// line as the question was answered>", "WAITED <what that line showed while a start waited>".
#include "RecordingRoadSteps.h"
#include "canvas/DesignCanvas.h"
#include "canvas/EditorSheets.h"
#include "document/AppStateManager.h"
#include "recording/ScreenRecordingView.h"
#include "support/AppRoadSteps.h"
#include "support/DesktopAccessibility.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <sys/types.h>

using namespace tavrello;
using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

int asked = 0;

// Answers the portal's question once it shows: the first monitor and Share, or Cancel.
bool answerScreenShare(const DesktopAccessibility& desktop, bool share) {
    const QString app = QStringLiteral("xdg-desktop-portal-gnome");
    std::optional<DesktopAccessibility::Node> button = desktop.find(app, "button", "_Share Share");
    if (!button)
        return false;
    ++asked;
    if (share) {
        const std::optional<DesktopAccessibility::Node> monitors = desktop.find(app, "list", "GtkListBox");
        ensure(monitors && desktop.select(*monitors, 0), "the desktop's question lists no monitor");
        // The dialog makes Share clickable only once its main loop is idle after the choice;
        // a person clicks it when it is, and so does the road.
        ensure(QTest::qWaitFor([&] { return desktop.isSensitive(*button); }, 15000),
               "Share did not become clickable after a monitor was chosen");
        ensure(desktop.press(*button),
               QStringLiteral("Share could not be pressed (%1)").arg(desktop.lastRefusal()).toStdString());
    } else {
        const std::optional<DesktopAccessibility::Node> cancel =
            desktop.find(app, "button", "_Cancel Cancel");
        ensure(cancel.has_value(), "the desktop's question has no Cancel");
        ensure(desktop.press(*cancel),
               QStringLiteral("Cancel could not be pressed (%1)").arg(desktop.lastRefusal()).toStdString());
    }
    return true;
}

// Ends the desktop's screen cast under the take. The shell's "Stop Screen Sharing" offers no
// action over the accessibility bus and its screen-cast sessions obey only their owner, so the
// owner goes: the portal's GNOME backend ends, and the desktop closes its screen casts with it,
// as it does when the user stops sharing.
bool endScreenCast() {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    call << QStringLiteral("org.freedesktop.impl.portal.desktop.gnome");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    const uint pid = reply.arguments().isEmpty() ? 0 : reply.arguments().first().toUInt();
    return pid > 1 && ::kill(pid_t(pid), SIGTERM) == 0;
}

// Kills this desktop's PipeWire (the one whose runtime folder is ours), as a crash would.
bool killDesktopPipeWire() {
    const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile comm("/proc/" + entry + "/comm");
        QFile environ("/proc/" + entry + "/environ");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "pipewire" ||
            !environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(runtime))
            continue;
        return ::kill(pid, SIGKILL) == 0;
    }
    return false;
}

ScreenRecordingView* openScreenSheet(DesignCanvas* editor) {
    QWidget* picker = openRecordingPicker(editor);
    // The microphone is in when the test gives one.
    auto* microphone = find<QCheckBox>(picker, "recording-picker-microphone");
    if (microphone->isChecked() == qEnvironmentVariable("TAVRELLO_ROAD_PULSE_SOURCE").isEmpty())
        QTest::mouseClick(microphone, Qt::LeftButton);
    ScreenRecordingView* sheet = chooseScreenInPicker(editor, picker);
    ensure(sheet->isAuthorized(), "the sheet found no portal that shares the screen");
    return sheet;
}

// Presses Record and waits for the take's first picture, answering the desktop's question
// with Share if it asks. Reports what the sheet's waiting line said as the question was answered
// ("ANSWERED <words>") and every text it showed meanwhile ("WAITED <words> | <words>").
void recordUntilRunning(const DesktopAccessibility& desktop, ScreenRecordingView* sheet) {
    auto* record = find<QPushButton>(sheet, "screen-recording-record");
    auto* waiting = find<QLabel>(sheet, "screen-recording-waiting");
    QTest::mouseClick(record, Qt::LeftButton);
    bool answered = false;
    QStringList shown;
    ensure(QTest::qWaitFor(
               [&] {
                   if (waiting->isVisible() && (shown.isEmpty() || shown.last() != waiting->text()))
                       shown << waiting->text();
                   const QString line = waiting->isVisible() ? waiting->text() : QString();
                   if (!answered && !sheet->isCountingDown() && !sheet->recorder().isRecording() &&
                       (answered = answerScreenShare(desktop, true))) {
                       std::printf("ANSWERED %s\n", line.toUtf8().constData());
                       std::fflush(stdout);
                   }
                   return record->text() == QLatin1String("Stop");
               },
               30000),
           "the recording did not start");
    std::printf("WAITED %s\n", shown.join(QStringLiteral(" | ")).toUtf8().constData());
    std::fflush(stdout);
}

void stopAndReport(TavrelloApp& app, DesignCanvas* editor, ScreenRecordingView* sheet, size_t takes) {
    auto* record = find<QPushButton>(sheet, "screen-recording-record");
    if (record->text() == QLatin1String("Stop"))
        QTest::mouseClick(record, Qt::LeftButton);
    // The time the sheet counted (its label shows it to the tenth).
    std::printf("SHOWN %.3f\n", sheet->recordingTime());
    std::fflush(stdout);
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Record"); }, 15000),
           "the recording did not stop");
    const MediaAsset asset = waitForAssets(app, editor, takes, "the take").mediaAssets.back();
    std::printf("ASSET %d %d %s\n", int(asset.width.value_or(0)), int(asset.height.value_or(0)),
                asset.url.toLocalFile().toUtf8().constData());
    std::fflush(stdout);
}

// Waits for the sheet to stop by itself, keep the take and say why it ended.
void reportEndedOnItsOwn(TavrelloApp& app, DesignCanvas* editor, ScreenRecordingView* sheet) {
    auto* record = find<QPushButton>(sheet, "screen-recording-record");
    ensure(QTest::qWaitFor([&] { return record->text() == QLatin1String("Record"); }, 15000),
           "the sheet did not stop when the screen stream ended");
    stopAndReport(app, editor, sheet, 1);
    auto* notice = find<QLabel>(sheet, "screen-stream-notice");
    ensure(QTest::qWaitFor([&] { return notice->isVisible(); }, 15000),
           "the sheet did not say why the take ended");
    std::printf("NOTICE %s\n", notice->text().toUtf8().constData());
    std::fflush(stdout);
}

// A crash of the driver says where it happened (addresses for addr2line) before it ends.
void reportCrash(int signal) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, 2);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGSEGV, reportCrash);
    std::signal(SIGABRT, reportCrash);
    watchQtWarnings();
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName("Tavrello");
    QApplication::setApplicationName("Tavrello");
    if (const QString pulseSource = qEnvironmentVariable("TAVRELLO_ROAD_PULSE_SOURCE");
        !pulseSource.isEmpty()) {
        QSettings settings;
        settings.setValue("microphoneInputFormat", "pulse");
        settings.setValue("microphoneInput", pulseSource);
    }
    const QString road = qEnvironmentVariable("TAVRELLO_PORTAL_ROAD");
    DesktopAccessibility desktop;
    ensure(desktop.isConnected(), "the desktop has no accessibility bus");

    TavrelloApp app;
    HomeView* home = startAtHome(app, QSize(1000, 640));
    DesignCanvas* editor = createProjectFromHome(app, home, "Portal Road");
    ScreenRecordingView* sheet = openScreenSheet(editor);
    auto* record = find<QPushButton>(sheet, "screen-recording-record");

    if (road == QLatin1String("take")) {
        recordUntilRunning(desktop, sheet);
        ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 6.0; }, 15000), "the take did not run");
        stopAndReport(app, editor, sheet, 1);
        // The desktop remembers the answer: the second take starts without a question.
        recordUntilRunning(desktop, sheet);
        ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 1.0; }, 10000),
               "the second take did not run");
        stopAndReport(app, editor, sheet, 2);
    } else if (road == QLatin1String("refusal")) {
        QTest::mouseClick(record, Qt::LeftButton);
        ensure(QTest::qWaitFor([&] { return answerScreenShare(desktop, false); }, 30000),
               "the desktop did not ask");
        auto* error = find<QLabel>(sheet, "screen-recording-error");
        auto* check = find<QPushButton>(sheet, "screen-recording-check-permissions");
        ensure(QTest::qWaitFor([&] { return error->isVisible() && check->isVisible(); }, 15000),
               "the sheet did not take the refusal");
        std::printf("ERROR %s\n", error->text().toUtf8().constData());
        std::printf(
            "BANNER %s\n",
            find<QLabel>(sheet, "screen-recording-permission-explanation")->text().toUtf8().constData());
        std::printf("CHECK %d %d\n", int(check->isVisible()), int(record->isEnabled()));
        std::fflush(stdout);
        // The sheet's way to try again.
        QTest::mouseClick(check, Qt::LeftButton);
        ensure(QTest::qWaitFor([&] { return sheet->isAuthorized() && record->isEnabled(); }, 15000),
               "Check Permissions did not let the user record again");
        recordUntilRunning(desktop, sheet);
        ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 1.0; }, 10000), "the take did not run");
        stopAndReport(app, editor, sheet, 1);
    } else if (road == QLatin1String("ended")) {
        recordUntilRunning(desktop, sheet);
        ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 2.0; }, 10000), "the take did not run");
        ensure(endScreenCast(), "the desktop's portal backend could not be found");
        reportEndedOnItsOwn(app, editor, sheet);
    } else if (road == QLatin1String("pipewire")) {
        recordUntilRunning(desktop, sheet);
        ensure(QTest::qWaitFor([&] { return sheet->recordingTime() >= 2.0; }, 10000), "the take did not run");
        ensure(killDesktopPipeWire(), "the desktop's PipeWire could not be found");
        reportEndedOnItsOwn(app, editor, sheet);
    } else {
        ensure(false, "TAVRELLO_PORTAL_ROAD names no road");
    }
    std::printf("ASKED %d\n", asked);
    std::fflush(stdout);
    done();
    return 0;
}
