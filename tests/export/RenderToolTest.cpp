#include "ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrello::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString errors;
};

ToolRun renderTool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(TAVRELLO_RENDER_TOOL), arguments);
    process.waitForFinished(120000);
    return ToolRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardError())};
}

TEST(RenderTool, RendersAProjectFileIntoAnImageSequence) {
    QTemporaryDir dir;
    ToolRun run = renderTool({"--make-bench-project", dir.filePath("project")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString project = dir.filePath("project/bench.quennet");
    const QString out = dir.filePath("frames");

    run = renderTool({project, "--out", out, "--frames", "3", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(QStringLiteral("wrote 3 frames to %1 in ").arg(out)))
        << run.errors.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"frame_0000.png", "frame_0001.png", "frame_0002.png"}));
    const QImage first(out + "/frame_0000.png");
    ASSERT_EQ(first.size(), QSize(1920, 1080));
    // The first shape at its stored place and colour (sRGB 0.1, 0.8, 0.3) at time 0.
    EXPECT_TRUE(near(pixel(first, 180, 150), QColor(26, 204, 77), 1))
        << pixel(first, 180, 150).name().toStdString();
    // Its colour track has moved on by the last frame of a 300-frame run.
    run = renderTool({project, "--out", dir.filePath("late"), "--fps", "1", "--frames", "11", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_FALSE(near(pixel(QImage(dir.filePath("late/frame_0010.png")), 440, 260), QColor(26, 204, 77), 20));

    // An existing folder is written into only when asked to.
    run = renderTool({project, "--out", out, "--frames", "2", "--quiet"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("(ExportCoordinator 4): Export cancelled by user"))
        << run.errors.toStdString();
    run = renderTool({project, "--out", out, "--frames", "2", "--format", "jpeg", "--overwrite", "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QFile::exists(out + "/frame_0001.jpeg"));
    EXPECT_TRUE(QFile::exists(out + "/frame_0002.png")); // not this export's file

    // A damaged project file is refused with its reason.
    QFile damaged(dir.filePath("damaged.quennet"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"elements\": [");
    damaged.close();
    run = renderTool({damaged.fileName(), "--out", dir.filePath("x")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("cannot read")) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

} // namespace
