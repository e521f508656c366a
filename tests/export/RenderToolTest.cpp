#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "document/DocumentManager.h"
#include "document/ProjectData.h"
#include "export/ExportLeftovers.h"
#include "support/Fifo.h"
#include "support/LargePictures.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace tavrello::test;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString errors;
    QString output;
    bool finished = false; // false: still running after the bound, then killed
};

// The user data folder of every run of the tool here: where its exports list themselves while
// they run, kept from the user's own.
QString toolDataFolder() {
    static const QTemporaryDir folder;
    return folder.path();
}

// Where the tool's sequence exports list themselves (what a start of the application reads).
QString toolListingFolder() {
    return toolDataFolder() + "/Tavrello/Unfinished Exports";
}

void useToolEnvironment(QProcess& process) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", toolDataFolder());
    process.setProcessEnvironment(environment);
}

// Runs the tool and waits for it at most boundMs; a run still going then is killed. Refusals
// take a fraction of a second, so a bound of seconds tells "refused" from "went on reading".
ToolRun renderTool(const QStringList& arguments, int boundMs = 120000) {
    QProcess process;
    useToolEnvironment(process);
    process.start(QStringLiteral(TAVRELLO_RENDER_TOOL), arguments);
    const bool finished = process.waitForFinished(boundMs);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    return ToolRun{finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardError()),
                   QString::fromUtf8(process.readAllStandardOutput()), finished};
}

TEST(RenderTool, RendersAProjectFileIntoAnImageSequence) {
    QTemporaryDir dir;
    ToolRun run = renderTool({"--make-bench-project", dir.filePath("project")});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QString project = dir.filePath("project/bench.quennet");
    const QString out = dir.filePath("frames");

    run = renderTool({project, "--out", out, "--frames", "3"});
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

    // An existing folder is written into only when asked to: without --overwrite the run says
    // why it stops (no one is there to answer a question) and leaves the folder as it was.
    const std::map<QString, QByteArray> before = folderContents(out);
    run = renderTool({project, "--out", out, "--frames", "2", "--quiet"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.toStdString(),
              QStringLiteral("tavrello-render: the folder %1 exists already: pass --overwrite to write the "
                             "frames into it (the frames of an earlier export there give way to this "
                             "run's; other files are kept)\n")
                  .arg(out)
                  .toStdString());
    EXPECT_EQ(folderContents(out), before);
    run = renderTool({project, "--out", out, "--frames", "2", "--format", "jpeg", "--overwrite", "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(QFile::exists(out + "/frame_0001.jpeg"));
    EXPECT_TRUE(QFile::exists(out + "/frame_0002.png")); // not a name this export gives its frames
    // Two PNG frames over three: the third goes, and the summary says so.
    run = renderTool({project, "--out", out, "--frames", "2", "--overwrite"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"frame_0000.jpeg", "frame_0000.png", "frame_0001.jpeg", "frame_0001.png"}));
    EXPECT_TRUE(run.errors.contains(QStringLiteral("wrote 2 frames to %1 in ").arg(out)))
        << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains(
        " s, in place of the 3 frames of an earlier export (frame_0000.png to frame_0002.png)\n"))
        << run.errors.toStdString();

    // A damaged project file is refused with its reason.
    QFile damaged(dir.filePath("damaged.quennet"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"elements\": [");
    damaged.close();
    run = renderTool({damaged.fileName(), "--out", dir.filePath("x")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("is not a readable project file")) << run.errors.toStdString();
    EXPECT_EQ(run.errors.count(damaged.fileName()), 1) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x")));
}

// A 48-megapixel phone photo filling a 400 x 300 design is drawn as the photo scaled into it.
TEST(RenderTool, DrawsALargePhotoAsItIsScaledIntoItsElement) {
    QTemporaryDir dir;
    LargePictures& pictures = LargePictures::shared();
    tavrello::ProjectData data;
    data.canvasWidth = 400;
    data.canvasHeight = 300;
    data.duration = 1;
    tavrello::CanvasElement photo(tavrello::CanvasElement::ElementType::image, {200, 150}, {400, 300},
                                  QStringLiteral("Photo"));
    photo.assetURL = QUrl::fromLocalFile(pictures.photo());
    data.elements = {photo};
    const QString project = dir.filePath("photo.quennet");
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data.encode(tavrello::ProjectData::Format::pretty));
    file.close();

    const QString out = dir.filePath("frames");
    const ToolRun run = renderTool({project, "--out", out, "--frames", "1", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.errors, QString()) << "nothing left out";
    const QImage frame(out + "/frame_0000.png");
    ASSERT_EQ(frame.size(), QSize(400, 300));
    const PictureDifference difference = pictureDifference(frame, pictures.photoScaled({400, 300}), 40);
    EXPECT_LT(difference.mean, 2.5);
    EXPECT_LT(difference.shareOver, 0.03);
}

// A pseudo-terminal: the tool run with its standard error (and output) on the far side sees a
// terminal, as when a person runs it.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        if (const char* name = ::ptsname(master_))
            child_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal() {
        closeChildSide();
        if (master_ >= 0)
            ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool isOpen() const { return master_ >= 0 && child_ >= 0; }

    // Starts the tool with its standard error on the terminal, and its standard output too when
    // asked (else it is thrown away).
    void start(QProcess& process, const QStringList& arguments, bool output) {
        const int child = child_;
        if (!output)
            process.setStandardOutputFile(QProcess::nullDevice());
        useToolEnvironment(process);
        process.setChildProcessModifier([child, output] {
            ::dup2(child, STDERR_FILENO);
            if (output)
                ::dup2(child, STDOUT_FILENO);
        });
        process.start(QStringLiteral(TAVRELLO_RENDER_TOOL), arguments);
        closeChildSide(); // the tool holds it now: its end is the end of what the terminal shows
    }

    // What the tool wrote since the last call, waiting at most ms for something; nothing once
    // the tool has gone (then atEnd()). The terminal's line ends (\r\n) come back as \n.
    QByteArray read(int ms) {
        pollfd watched{master_, POLLIN, 0};
        if (::poll(&watched, 1, ms) <= 0)
            return {};
        char buffer[4096];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0) {
            atEnd_ = true;
            return {};
        }
        // A line end may be split between two reads: a \r that ends one read waits for the next.
        QByteArray text = (pendingReturn_ ? QByteArray("\r") : QByteArray()) + QByteArray(buffer, count);
        pendingReturn_ = text.endsWith('\r');
        if (pendingReturn_)
            text.chop(1);
        return text.replace("\r\n", "\n");
    }
    bool atEnd() const { return atEnd_; }

private:
    void closeChildSide() {
        if (child_ >= 0)
            ::close(child_);
        child_ = -1;
    }
    int master_ = -1;
    int child_ = -1;
    bool atEnd_ = false;
    bool pendingReturn_ = false;
};

// The whole percentage of a progress line ("progress 12%"), or nothing for any other line.
std::optional<int> progressPercent(const QByteArray& line) {
    static const QRegularExpression pattern(QStringLiteral("^progress (\\d{1,3})%$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(line));
    return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
}

// Starts the tool on a terminal (where it shows its progress), waits until it reports at least
// percent done, then kills it with SIGKILL. False when the run ended before (then nothing was
// killed).
bool killMidway(const QStringList& arguments, int percent) {
    Terminal terminal;
    if (!terminal.isOpen())
        return false;
    QProcess process;
    terminal.start(process, arguments, false);
    QByteArray errors;
    while (!terminal.atEnd()) {
        errors += terminal.read(1000);
        for (const QByteArray& line : errors.split('\n')) {
            if (progressPercent(line).value_or(-1) >= percent) {
                process.kill();
                process.waitForFinished();
                return true;
            }
        }
    }
    process.waitForFinished();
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
    const std::map<QString, QByteArray> before = folderContents(folder);

    ASSERT_TRUE(killMidway({project, "--out", folder, "--frames", "400", "--overwrite"}, 3));
    // The killed run's frames are in its hidden journal; in sight, the folder is as it was.
    const QStringList journals =
        QDir(folder).entryList({QStringLiteral(".frame.incoming-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(journals.size(), 1);
    auto shown = folderContents(folder);
    std::erase_if(shown, [](const auto& entry) { return entry.first.startsWith('.'); });
    EXPECT_EQ(shown, before);

    const ToolRun run = renderTool({project, "--out", folder, "--frames", "2", "--overwrite", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"frame_0000.png", "frame_0001.png", "notes.txt"}));
    EXPECT_EQ(QImage(folder + "/frame_0001.png").size(), QSize(1920, 1080));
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

// The heavy benchmark design: one element in --texts-every is a text, and with
// --texts-as-rectangles a rectangle stands in the same place, at the same size and with the
// same tracks, for each text; a count that is not a whole number from 1 is refused.
TEST(RenderTool, HeavyDesignsPutTextsOrRectanglesInTheSamePlaces) {
    QTemporaryDir dir;
    const auto design = [&](const QString& name, const QStringList& options) {
        const ToolRun run =
            renderTool(QStringList{"--make-bench-project", dir.filePath(name), "--elements", "40"} + options);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        QFile file(dir.filePath(name + "/heavy.quennet"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const auto types = [](const QJsonObject& project) {
        QStringList out;
        for (const QJsonValue& e : project["elements"].toArray())
            out << e["type"].toString();
        return out;
    };
    const QJsonObject usual = design("usual", {});
    const QJsonObject texts = design("texts", {"--texts-every", "5"});
    const QJsonObject shapes = design("shapes", {"--texts-every", "5", "--texts-as-rectangles"});
    EXPECT_EQ(types(usual).count("Text"), 2);
    EXPECT_EQ(types(texts).count("Text"), 8);
    EXPECT_EQ(types(shapes).count("Text"), 0);
    const QJsonArray withTexts = texts["elements"].toArray(), withShapes = shapes["elements"].toArray();
    ASSERT_EQ(withTexts.size(), 40);
    ASSERT_EQ(withShapes.size(), 40);
    for (qsizetype k = 0; k < 40; ++k) {
        SCOPED_TRACE(k);
        const QJsonObject t = withTexts[k].toObject(), s = withShapes[k].toObject();
        EXPECT_EQ(t["type"].toString() == "Text", k % 5 == 2);
        EXPECT_EQ(s["type"].toString(), t["type"].toString() == "Text" ? "Rectangle" : t["type"].toString());
        EXPECT_EQ(s["position"], t["position"]);
        EXPECT_EQ(s["size"], t["size"]);
        EXPECT_EQ(s["color"], t["color"]);
    }
    EXPECT_EQ(shapes["tracks"].toArray().size(), texts["tracks"].toArray().size());

    for (const char* bad : {"0", "-5", "five"}) {
        const ToolRun refused = renderTool(
            {"--make-bench-project", dir.filePath("bad"), "--elements", "40", "--texts-every", bad});
        EXPECT_EQ(refused.exitCode, 1) << bad;
        EXPECT_TRUE(refused.errors.contains("bad --texts-every")) << refused.errors.toStdString();
    }
}

// A project file the editor would not open is not read by the tool either: no wait on a pipe,
// no endless read of a device, no file larger than a project can be; refused before anything
// is written.
TEST(RenderTool, ReadsProjectFilesAsTheEditorDoes) {
    QTemporaryDir dir;
    const QString out = dir.filePath("frames");

    ASSERT_TRUE(QDir().mkpath(dir.filePath("pipe")));
    const Fifo fifo(dir.filePath("pipe/x.quennet"));
    ASSERT_TRUE(fifo.isMade());
    ToolRun run;
    EXPECT_TRUE(fifo.returnsWithoutWriter([&] {
        run = renderTool({fifo.path(), "--out", out});
    })) << "the tool waited for a writer of the pipe";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("Not a regular file")) << run.errors.toStdString();

    const QString zero = dir.filePath("zero/x.quennet");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("zero")));
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    run = renderTool({zero, "--out", out}, 10000);
    ASSERT_TRUE(run.finished) << "the tool went on reading /dev/zero";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("Not a regular file")) << run.errors.toStdString();

    // Sparse: the size is there without the disk space.
    QFile large(dir.filePath("large.quennet"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    ASSERT_TRUE(large.resize(tavrello::DocumentManager::maxProjectFileSize + 1024 * 1024));
    large.close();
    run = renderTool({large.fileName(), "--out", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("is too large to be a project file")) << run.errors.toStdString();

    // A megabyte where an id belongs: the error line quotes a short start of it and says where.
    const auto design = [&](const QString& name, const QByteArray& id, const QByteArray& tracks) {
        QFile file(dir.filePath(name));
        const QByteArray bytes =
            "{\"elements\":[{\"id\":\"" + id +
            "\",\"type\":\"Rectangle\",\"position\":\"10,10\",\"size\":\"4,4\",\"rotation\":0,\"opacity\":1,"
            "\"text\":\"\",\"textAlignment\":\"center\",\"displayName\":\"\",\"isAspectRatioLocked\":false}],"
            "\"tracks\":[" +
            tracks +
            "],\"duration\":1,\"canvasWidth\":32,\"canvasHeight\":32,\"mediaAssets\":[],\"audioLayers\":[]}";
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? file.fileName()
                                                                                    : QString();
    };
    const QString badId = design("bad-id.quennet", QByteArray(1 << 20, 'f'), {});
    ASSERT_FALSE(badId.isEmpty());
    run = renderTool({badId, "--out", out});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("elements[0].id: attempted to decode a UUID from invalid text 'ffff"))
        << run.errors.left(400).toStdString();
    EXPECT_LE(run.errors.size() - badId.size(), 300) << run.errors.left(400).toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    // A megabyte where a keyframe's number belongs: the design renders, and the line that says
    // what was left out is short.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
    const QString badValue = design(
        "bad-value.quennet", id,
        "{\"id\":\"" + id + "_opacity\",\"valueType\":\"Double\",\"keyframes\":[{\"time\":0,\"value\":\"" +
            QByteArray(1 << 20, '9') + "x\",\"easing\":\"linear\"}]}");
    ASSERT_FALSE(badValue.isEmpty());
    run = renderTool({badValue, "--out", out, "--frames", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.left(400).toStdString();
    EXPECT_TRUE(run.errors.contains("Could not parse Double for keyframe value: 9999"))
        << run.errors.left(400).toStdString();
    for (const QString& line : run.errors.split('\n'))
        EXPECT_LE(line.size(), 300) << line.left(400).toStdString();
}

namespace {

// The benchmark project with top-level numbers changed, written beside it.
QString projectWith(const QString& project, const std::vector<std::pair<QString, double>>& changes) {
    QFile file(project);
    if (!file.open(QIODevice::ReadOnly) || changes.empty())
        return {};
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QString name;
    for (const auto& [key, value] : changes) {
        root[key] = value;
        name +=
            QStringLiteral("%1%2-%3").arg(name.isEmpty() ? QString() : QStringLiteral("-"), key).arg(value);
    }
    const QString path = QStringLiteral("%1/%2.quennet").arg(QFileInfo(project).path(), name);
    QFile changed(path);
    if (!changed.open(QIODevice::WriteOnly))
        return {};
    changed.write(QJsonDocument(root).toJson());
    return path;
}

QString projectWith(const QString& project, const QString& key, double value) {
    return projectWith(project, {{key, value}});
}

} // namespace

TEST_F(BenchProjectRun, RefusesAProjectWithoutAPositiveLength) {
    const QString out = dir.filePath("frames");
    const struct {
        const char* key;
        double value;
        const char* error;
    } cases[] = {
        {"duration", 0, "duration is 0.0, but it must be a number greater than 0."},
        {"duration", -2, "duration is -2.0, but it must be a number greater than 0."},
        {"canvasWidth", 0, "canvasWidth is 0.0, but it must be a number greater than 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        const QString path = projectWith(project, c.key, c.value);
        ASSERT_FALSE(path.isEmpty());
        for (const QStringList& output :
             {QStringList{"--out", out, "--frames", "2"},
              QStringList{"--out", out + ".mov", "--format", "h264", "--size", "320x240"}}) {
            const ToolRun run = renderTool(QStringList{path} + output);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.errors.contains(c.error)) << run.errors.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_FALSE(QFileInfo::exists(out + ".mov"));
    }
}

// The export dialog's limit (216,000 frames, one hour at 60 fps) holds here too, however the
// count is given; nothing is reserved for a count that is refused.
TEST_F(BenchProjectRun, RefusesFrameCountsTheExportDialogRefuses) {
    const QString out = dir.filePath("frames");
    const QString movie = dir.filePath("m.mov");
    const QString rawFile = dir.filePath("frames.raw");
    const QString longProject = projectWith(project, "duration", 1e7);
    ASSERT_FALSE(longProject.isEmpty());
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{project, "--out", out, "--frames", "1000000000"},
         "bad --frames 1000000000 (an export has at most 216000 frames, one hour at 60 fps)"},
        {{project, "--out", out, "--frames", "216001"}, "bad --frames 216001 (an export has at most 216000"},
        {{project, "--raw", rawFile, "--frames", "1000000000"}, "bad --frames 1000000000"},
        {{project, "--out", movie, "--format", "h264", "--size", "320x240", "--frames", "1000000000"},
         "bad --frames 1000000000"},
        {{project, "--out", out, "--duration", "1e9"},
         "--duration 1e9 at 30 fps gives more frames than an export can have"},
        {{project, "--out", out, "--duration", "3601", "--fps", "60"},
         "--duration 3601 at 60 fps gives more frames than an export can have"},
        {{longProject, "--out", movie, "--format", "h264", "--size", "320x240"},
         "the project's duration of 10000000.0 s at 30 fps gives more frames than an export can have"},
        {{project, "--out", out, "--duration", "0.01"}, "--duration 0.01 at 30 fps gives no frame"},
        {{project, "--out", out, "--frames", "0"}, "bad --frames 0 (a whole number from 1)"},
        {{project, "--out", out, "--frames", "ten"}, "bad --frames ten (a whole number from 1)"},
        {{project, "--out", out, "--fps", "601"}, "bad --fps 601 (a number greater than 0, at most 600)"},
        {{project, "--out", movie, "--format", "h264", "--size", "16386x240"}, "bad --size 16386x240"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = renderTool(c.arguments, 10000);
        ASSERT_TRUE(run.finished) << "the tool went on with the count";
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(c.error)) << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_FALSE(QFileInfo::exists(movie));
        EXPECT_FALSE(QFileInfo::exists(rawFile));
    }
}

// Frames go into --out and nowhere else, where they can be seen: a stem that names another
// folder, or that begins with a dot (hidden frames, "…/.._0000.png"), is refused.
TEST_F(BenchProjectRun, KeepsEveryFrameInsideTheOutputFolder) {
    const QString out = dir.filePath("frames");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    for (const QString& stem : {QStringLiteral("../escaped"), dir.filePath("elsewhere/escaped"),
                                QStringLiteral("elsewhere/escaped"), QString(), QStringLiteral(".."),
                                QStringLiteral("."), QStringLiteral(".escaped")}) {
        SCOPED_TRACE(stem.toStdString());
        const ToolRun run = renderTool({project, "--out", out, "--frames", "1", "--base", stem});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains("bad --base " + stem + " (a file name without '/'"))
            << run.errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            EXPECT_FALSE(path.contains("escaped")) << path.toStdString();
            EXPECT_FALSE(files.fileName().startsWith('.')) << path.toStdString();
        }
    }
    // A dot inside the name hides nothing.
    const ToolRun run = renderTool({project, "--out", out, "--frames", "1", "--base", "take.2", "--quiet"});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"take.2_0000.png"});
}

// --quiet: a run that succeeds prints nothing at all, on either stream, however many elements
// the design has; a run that fails still says why.
TEST_F(BenchProjectRun, QuietRunsPrintNothingButErrors) {
    const ToolRun heavy = renderTool({"--make-bench-project", dir.filePath("heavy"), "--elements", "40"});
    ASSERT_EQ(heavy.exitCode, 0) << heavy.errors.toStdString();
    const QString heavyProject = dir.filePath("heavy/heavy.quennet");
    const QStringList runs[] = {
        {project, "--out", dir.filePath("frames"), "--frames", "1", "--quiet"},
        {project, "--out", dir.filePath("m.mov"), "--format", "h264", "--size", "320x240", "--frames", "2",
         "--quiet"},
        {heavyProject, "--out", dir.filePath("heavy-frames"), "--frames", "1", "--quiet"},
        {project, "--raw", dir.filePath("frames.raw"), "--frames", "1", "--quiet"},
    };
    for (const QStringList& arguments : runs) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const ToolRun run = renderTool(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.errors.toStdString(), "");
        EXPECT_EQ(run.output.toStdString(), "");
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("frames/frame_0000.png")));
    EXPECT_TRUE(QFile::exists(dir.filePath("m.mov")));

    const ToolRun refused =
        renderTool({project, "--out", dir.filePath("frames"), "--frames", "1", "--quiet"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errors.contains("exists already: pass --overwrite")) << refused.errors.toStdString();
    EXPECT_EQ(refused.output.toStdString(), "");
}

// Without --frames or --duration a run lasts as long as the project, as the editor's export
// does: image sequences, movies and raw frames alike (a 3-second design at 30 fps is 90 frames,
// not the 151 of five seconds).
TEST_F(BenchProjectRun, RunsLastAsLongAsTheProject) {
    const QString short320 =
        projectWith(project, {{"duration", 3.0}, {"canvasWidth", 320}, {"canvasHeight", 240}});
    ASSERT_FALSE(short320.isEmpty());
    const struct {
        const char* fps;
        int frames;
    } rates[] = {{"30", 90}, {"60", 180}, {"24", 72}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.fps);
        const QString out = dir.filePath(QStringLiteral("frames-%1").arg(rate.fps));
        ToolRun run = renderTool({short320, "--out", out, "--fps", rate.fps, "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        ASSERT_EQ(written.size(), rate.frames);
        EXPECT_EQ(written.last(),
                  QStringLiteral("frame_%1.png").arg(rate.frames - 1, 4, 10, QLatin1Char('0')));

        const QString movie = dir.filePath(QStringLiteral("movie-%1.mov").arg(rate.fps));
        run = renderTool({short320, "--out", movie, "--format", "h264", "--fps", rate.fps, "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(countVideoFrames(movie), rate.frames);

        const QString raw = dir.filePath(QStringLiteral("frames-%1.raw").arg(rate.fps));
        run = renderTool({short320, "--raw", raw, "--fps", rate.fps, "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        EXPECT_EQ(QFileInfo(raw).size(), qint64(rate.frames) * 320 * 240 * 4);
    }
}

// Progress is for a person watching a terminal: there it has lines of its own on standard
// error, however the renderer's lines on standard output interleave with it; written into a
// pipe or a file (a log) it is left out, so that it never lands inside another line.
TEST_F(BenchProjectRun, ShowsProgressOnATerminalOnly) {
    const QString short320 =
        projectWith(project, {{"duration", 2.0}, {"canvasWidth", 320}, {"canvasHeight", 240}});
    ASSERT_FALSE(short320.isEmpty());
    const QStringList formats[] = {{"--format", "png"}, {"--format", "h264"}};
    for (const QStringList& format : formats) {
        SCOPED_TRACE(format.join(' ').toStdString());
        const QString out = dir.filePath(format.last() == "png" ? "piped" : "piped.mov");
        // Both streams into one pipe, as "2>&1 | tee log" gives.
        QProcess piped;
        piped.setProcessChannelMode(QProcess::MergedChannels);
        piped.start(QStringLiteral(TAVRELLO_RENDER_TOOL), QStringList{short320, "--out", out} + format);
        ASSERT_TRUE(piped.waitForFinished(120000));
        ASSERT_EQ(piped.exitCode(), 0);
        const QByteArray log = piped.readAll();
        EXPECT_FALSE(log.contains("progress")) << log.right(2000).toStdString();
        EXPECT_TRUE(log.contains("wrote ")) << log.right(2000).toStdString();

        // Both streams on one terminal.
        Terminal terminal;
        ASSERT_TRUE(terminal.isOpen());
        QProcess shown;
        terminal.start(shown, QStringList{short320, "--out", out + "-shown"} + format, true);
        QByteArray screen;
        while (!terminal.atEnd())
            screen += terminal.read(120000);
        ASSERT_TRUE(shown.waitForFinished(120000));
        EXPECT_EQ(shown.exitCode(), 0);
        std::vector<int> percents;
        for (const QByteArray& line : screen.split('\n')) {
            if (const std::optional<int> percent = progressPercent(line))
                percents.push_back(*percent);
            else
                EXPECT_FALSE(line.contains("progress")) << line.toStdString();
        }
        ASSERT_FALSE(percents.empty()) << screen.right(2000).toStdString();
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_EQ(percents.back(), 100);
    }
}

// A sequence overwrite killed (SIGKILL) at random moments: 30 frames of 320x240 over 90 of
// another size, beside files of the user's. After each kill the folder shows one whole
// sequence, the older one or the new one, each frame to the byte (the new ones as an
// unkilled run draws them); the swap itself lasts milliseconds, and a kill inside it shows the
// first frames of one sequence, which a start (recoverUnfinishedExports, which the application
// runs as it starts) completes. After that start the folder holds one whole sequence and
// nothing hidden. TAVRELLO_KILL_ROUNDS sets the number of kills (12 unless set).
TEST_F(BenchProjectRun, ASequenceOverwriteKilledAtRandomMomentsShowsOneWholeSequence) {
    const QString small = projectWith(project, {{"canvasWidth", 320}, {"canvasHeight", 240}});
    const QString smaller = projectWith(project, {{"canvasWidth", 160}, {"canvasHeight", 120}});
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(smaller.isEmpty());
    const QString olderFrames = dir.filePath("older"), freshFrames = dir.filePath("fresh");
    ToolRun run = renderTool({smaller, "--out", olderFrames, "--frames", "90", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList newRun{small, "--frames", "30", "--quiet"};
    run = renderTool(QStringList{"--out", freshFrames} + newRun);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::map<QString, QByteArray> older = folderContents(olderFrames), fresh = folderContents(freshFrames);
    ASSERT_EQ(older.size(), 90u);
    ASSERT_EQ(fresh.size(), 30u);
    const std::map<QString, QByteArray> mine{{"notes.txt", "mine"}, {"other_0001.png", "not a frame of it"}};
    older.insert(mine.begin(), mine.end());
    fresh.insert(mine.begin(), mine.end());

    const QString folder = dir.filePath("frames");
    const QStringList overwrite = QStringList{"--out", folder, "--overwrite"} + newRun;
    const auto prepare = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : older)
            writeFile(folder + "/" + name, bytes);
    };
    // How long an unkilled overwrite takes, from its start to its end: kills fall anywhere in it
    // and a little after.
    prepare();
    QElapsedTimer timer;
    timer.start();
    run = renderTool(overwrite);
    const qint64 runNs = timer.nsecsElapsed();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(folderContents(folder), fresh);

    const int rounds = qEnvironmentVariableIsSet("TAVRELLO_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("TAVRELLO_KILL_ROUNDS")
                           : 12;
    std::mt19937_64 random(std::random_device{}());
    std::uniform_int_distribution<qint64> moment(0, runNs + runNs / 10);
    int olderShown = 0, freshShown = 0, cutShort = 0, whole = 0;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        const qint64 killAt = moment(random);
        SCOPED_TRACE(QStringLiteral("round %1, killed %2 ms after the start")
                         .arg(round)
                         .arg(killAt / 1e6)
                         .toStdString());
        QProcess process;
        useToolEnvironment(process);
        timer.restart();
        process.start(QStringLiteral(TAVRELLO_RENDER_TOOL), overwrite);
        ASSERT_TRUE(process.waitForStarted());
        if (const qint64 left = killAt - timer.nsecsElapsed(); left > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        process.kill();
        process.waitForFinished();

        auto shown = folderContents(folder);
        std::erase_if(shown, [](const auto& entry) { return entry.first.startsWith('.'); });
        if (shown == older) {
            ++olderShown;
        } else if (shown == fresh) {
            ++freshShown;
        } else {
            // Inside the swap: the first frames of one sequence, with the user's files.
            const auto startOf = [&](const std::map<QString, QByteArray>& sequence) {
                return std::all_of(shown.begin(), shown.end(), [&](const auto& entry) {
                    return sequence.count(entry.first) && sequence.at(entry.first) == entry.second;
                });
            };
            EXPECT_TRUE(startOf(older) || startOf(fresh))
                << "frames of both sequences, or torn ones, in sight";
            ++cutShort;
        }

        // The next start of the application.
        tavrello::recoverUnfinishedExports(toolListingFolder());
        const auto after = folderContents(folder);
        const auto listing = [](const std::map<QString, QByteArray>& contents) {
            QStringList names;
            for (const auto& [name, bytes] : contents)
                names << QStringLiteral("%1(%2)").arg(name).arg(bytes.size());
            return names.join(' ').toStdString();
        };
        EXPECT_TRUE(after == older || after == fresh)
            << "not one whole sequence after the start: " << listing(after)
            << "; seen before it: " << listing(shown) << "; the older: " << listing(older)
            << "; the new: " << listing(fresh);
        whole += after == older || after == fresh;
        EXPECT_EQ(QDir(toolListingFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    std::printf("%d kills: the older sequence shown whole %d times, the new one %d times, one cut short "
                "in the swap %d times; one whole sequence after the next start %d of %d\n",
                rounds, olderShown, freshShown, cutShort, whole, rounds);
}
