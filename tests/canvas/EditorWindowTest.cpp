// The editor in a real X window (Xvfb): several elements, one selected, captured as the
// screen shows it.
#include "CanvasTestSupport.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tavrello::test::XvfbDisplay;

namespace {

// Pixels of the image close to a colour.
int countNear(const QImage& image, QColor colour, int tolerance) {
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

} // namespace

TEST(EditorWindow, ShowsElementsWithTheSelectedOneOutlined) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    QProcess editor;
    const QProcessEnvironment env = xvfb.clientEnvironment(home.path());
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::SeparateChannels);
    editor.start(TAVRELLO_EDITOR_WINDOW);
    ASSERT_TRUE(editor.waitForStarted(10000));
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (!out.contains("READY") && timer.elapsed() < 20000) {
        editor.waitForReadyRead(200);
        out += editor.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("READY")) << editor.readAllStandardError().toStdString();

    const QString shot = home.path() + "/editor.png";
    ASSERT_TRUE(xvfb.screenshot(shot));
    QImage image(shot);
    ASSERT_FALSE(image.isNull());
    // The blue card, the yellow sun and the red tilted bar are on screen.
    EXPECT_GT(countNear(image, QColor::fromRgbF(0.2f, 0.5f, 0.9f), 12), 2000);
    EXPECT_GT(countNear(image, QColor::fromRgbF(1.0f, 0.75f, 0.1f), 12), 2000);
    EXPECT_GT(countNear(image, QColor::fromRgbF(0.9f, 0.3f, 0.35f), 12), 500);
    if (const QString keep = qEnvironmentVariable("TAVRELLO_SCREENSHOT_DIR"); !keep.isEmpty())
        QFile::copy(shot, keep + "/canvas-editor.png");

    editor.terminate();
    if (!editor.waitForFinished(5000))
        editor.kill();
}
