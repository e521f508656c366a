// The export dialog in a real X window (Xvfb): an animated rectangle exported to H.264
// through the dialog, with screenshots of the dialog, the progress and the completed state.
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using namespace tavrello::test;

namespace {

bool waitForWord(QProcess& process, QByteArray& out, const QByteArray& word, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!out.contains(word) && !out.contains("FAIL ") && timer.elapsed() < ms &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return out.contains(word);
}

// Whether the screenshot shows something other than the empty root window.
bool showsAWindow(const QImage& image) {
    if (image.isNull())
        return false;
    const QRgb corner = image.pixel(0, 0);
    int different = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8)
            different += image.pixel(x, y) != corner;
    return different > 100;
}

// Where screenshots are kept: $TAVRELLO_SCREENSHOT_DIR when set, else the build's folder.
QString screenshotFolder() {
    QString folder = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QStringLiteral(TAVRELLO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder;
}

// The "RECT <name> x y w h" lines the driver printed.
std::map<QString, QRect> rects(const QByteArray& out) {
    std::map<QString, QRect> found;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 6 && parts[0] == "RECT")
            found[QString::fromUtf8(parts[1])] =
                QRect(parts[2].toInt(), parts[3].toInt(), parts[4].toInt(), parts[5].toInt());
    }
    return found;
}

} // namespace

TEST(ExportWindow, ExportsTheAnimatedRectangleToH264) {
    XvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString output = home.filePath(QStringLiteral("animated.mp4"));
    const QString shots = screenshotFolder();
    QProcess window;
    const QProcessEnvironment env = xvfb.clientEnvironment(home.path());
    window.setProcessEnvironment(env);
    // The export logs a lot: an unread error pipe would fill and stall the window.
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(TAVRELLO_EXPORT_WINDOW), {output});
    ASSERT_TRUE(window.waitForStarted(10000));
    QByteArray out;
    for (const char* state : {"DIALOG", "PROGRESS", "COMPLETED"}) {
        ASSERT_TRUE(waitForWord(window, out, state)) << state << "\n" << out.toStdString();
        const QString shot =
            QDir(shots).filePath(QStringLiteral("export-%1.png").arg(QString::fromUtf8(state).toLower()));
        const QImage image = xvfb.stillScreenshot(shot);
        ASSERT_FALSE(image.isNull()) << shot.toStdString();
        EXPECT_TRUE(showsAWindow(image)) << shot.toStdString();
        window.write("\n");
    }
    ASSERT_TRUE(window.waitForFinished(20000));
    EXPECT_EQ(window.exitCode(), 0);

    const QJsonObject video = probeMovie(output).value(QStringLiteral("video")).toObject();
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(countVideoFrames(output), 30);
    // The rectangle moves: red near its start on the first frame, near its end on the last.
    const std::optional<QImage> first = decodeMovieFrame(output, 0);
    const std::optional<QImage> last = decodeMovieFrame(output, 29);
    ASSERT_TRUE(first && last);
    EXPECT_GT(first->pixelColor(60, 120).red(), 180);
    EXPECT_LT(first->pixelColor(60, 120).green(), 80);
    EXPECT_GT(last->pixelColor(250, 120).red(), 180);
    EXPECT_LT(last->pixelColor(250, 120).green(), 80);
    EXPECT_GT(last->pixelColor(60, 120).green(), 200); // white where it started
}

// A movie into a folder that cannot be written: the failure sheet opens over the export
// dialog at once, with its whole message and real buttons (the screenshot shows it).
TEST(ExportWindow, AMovieIntoAFolderThatCannotBeWrittenFailsOverTheDialog) {
    XvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString locked = home.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    // Root ignores permissions: for root the folder is a read-only file system.
    const SmallDisk readOnly(locked, QStringLiteral("size=1m,ro"));
    if (!readOnly.mounted()) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "cannot make a read-only folder for root here";
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    }
    const QString shots = screenshotFolder();
    QProcess window;
    window.setProcessEnvironment(xvfb.clientEnvironment(home.path()));
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QStringLiteral(TAVRELLO_EXPORT_WINDOW),
                 {QDir(locked).filePath(QStringLiteral("animated.mp4")), QStringLiteral("fail")});
    ASSERT_TRUE(window.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(waitForWord(window, out, "DIALOG")) << out.toStdString();
    window.write("\n");
    ASSERT_TRUE(waitForWord(window, out, "FAILED")) << out.toStdString();
    const QString shot = QDir(shots).filePath(QStringLiteral("export-failed.png"));
    const QImage image = xvfb.stillScreenshot(shot);
    ASSERT_FALSE(image.isNull()) << shot.toStdString();
    EXPECT_TRUE(showsAWindow(image)) << shot.toStdString();

    const std::map<QString, QRect> found = rects(out);
    ASSERT_TRUE(found.count(QStringLiteral("dialog")) && found.count(QStringLiteral("sheet")))
        << out.toStdString();
    const QRect dialog = found.at(QStringLiteral("dialog"));
    const QRect sheet = found.at(QStringLiteral("sheet"));
    EXPECT_TRUE(dialog.contains(sheet.center())) << out.toStdString();
    EXPECT_LE((sheet.center() - dialog.center()).manhattanLength(), 4) << out.toStdString();
    window.write("\n");
    ASSERT_TRUE(window.waitForFinished(20000));
    EXPECT_EQ(window.exitCode(), 0);
    EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
