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

// Starts the tool, waits until it reports at least percent done, then kills it with SIGKILL.
// False when the run ended before (then nothing was killed).
bool killMidway(const QStringList& arguments, int percent) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(TAVRELLO_RENDER_TOOL), arguments);
    QByteArray errors;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(1000);
        errors += process.readAllStandardError();
        for (const QByteArray& line : errors.split('\n')) {
            if (line.startsWith("progress ") && line.endsWith('%') &&
                line.mid(9, line.size() - 10).toInt() >= percent) {
                process.kill();
                process.waitForFinished();
                return true;
            }
        }
    }
    return false;
}

QStringList hiddenEntries(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".*")},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The benchmark design written into a temporary folder.
class BenchProjectRun : public ::testing::Test {
protected:
    void SetUp() override {
        const ToolRun made = renderTool({"--make-bench-project", dir.filePath("project")});
        ASSERT_EQ(made.exitCode, 0) << made.errors.toStdString();
    }
    QTemporaryDir dir;
    const QString project = dir.filePath("project/bench.quennet");
};

} // namespace

TEST_F(BenchProjectRun, AMovieExportKilledMidwayLeavesNothingAfterTheNextExport) {
    const QString folder = dir.filePath("movies");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString movie = folder + "/movie.mov";

    ASSERT_TRUE(killMidway(
        {project, "--out", movie, "--format", "h264", "--size", "320x240", "--frames", "6000"}, 2));
    // What the killed run left: its hidden working file, and no movie.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
    ASSERT_FALSE(hiddenEntries(folder).isEmpty());

    const ToolRun run = renderTool(
        {project, "--out", movie, "--format", "h264", "--size", "320x240", "--frames", "3", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"movie.mov"});
}

TEST_F(BenchProjectRun, ASequenceExportKilledMidwayIsPutRightByTheNextExport) {
    const QString folder = dir.filePath("frames");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 5; ++i)
        writeFile(QStringLiteral("%1/frame_000%2.png").arg(folder).arg(i),
                  QByteArray("user frame ") + QByteArray::number(i));
    writeFile(folder + "/notes.txt", "mine");

    ASSERT_TRUE(killMidway({project, "--out", folder, "--frames", "400", "--overwrite"}, 3));
    // The killed run had set the user's frames aside in a hidden folder.
    ASSERT_FALSE(
        QDir(folder).entryList({QStringLiteral(".frame.replaced-*")}, QDir::Dirs | QDir::Hidden).isEmpty());

    const ToolRun run = renderTool({project, "--out", folder, "--frames", "2", "--overwrite", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    EXPECT_EQ(QImage(folder + "/frame_0001.png").size(), QSize(1920, 1080));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(contents(QStringLiteral("%1/frame_000%2.png").arg(folder).arg(i)),
                  QByteArray("user frame ") + QByteArray::number(i));
    EXPECT_EQ(contents(folder + "/notes.txt"), "mine");
}

TEST_F(BenchProjectRun, NamesThePicturesItCouldNotRead) {
    const QString picture = dir.filePath("project/picture-2.png");
    writeFile(picture, "no longer a picture");
    for (const QStringList& output :
         {QStringList{"--out", dir.filePath("frames")},
          QStringList{"--out", dir.filePath("m.mov"), "--format", "h264", "--size", "320x240"}}) {
        const ToolRun run = renderTool(QStringList{project, "--frames", "2", "--quiet"} + output);
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QStringLiteral(": %1\n").arg(picture))) << run.errors.toStdString();
        EXPECT_FALSE(run.errors.contains("picture-1.png")) << run.errors.toStdString();
    }
}
