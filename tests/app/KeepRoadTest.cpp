// What the user makes is what is kept and exported: the application in a real X window
// (Xvfb) walks the road of KeepRoadMain.cpp. Checked here: the inspector's edits stay after
// selecting another element, undo and redo each of them, the saved file holds them and the
// keyframes; selecting the rectangle again with the playhead at 0.5 s changes none of its
// keyframes; an easing chosen in the keyframe inspector moves the canvas at once and the
// auto-save keeps it; and at 0, 0.5 and 1 s the exported PNG frames, the decoded H.264
// frames and a screenshot of the canvas agree on where each element lies and the
// rectangle's colour.
// Screenshots are kept in keep-road-screenshots/ beside the test.
#include "MovieTestSupport.h"
#include "support/HeldElsewhere.h"
#include "support/RoadRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("keep-road-screenshots"));
}

// A frame in canvas points: the image and where canvas point 0,0 lies in it.
struct CanvasImage {
    QImage image;
    QPointF origin;
    double scale = 1.0;
    QRect area; // the part of the image that shows the canvas
};

bool saturated(QRgb p) {
    const int hi = std::max({qRed(p), qGreen(p), qBlue(p)});
    const int lo = std::min({qRed(p), qGreen(p), qBlue(p)});
    return hi - lo > 60;
}

bool dark(QRgb p) {
    return std::max({qRed(p), qGreen(p), qBlue(p)}) < 90;
}

// The bounding box, in canvas points, of the pixels that pass the test within a region
// given in canvas points; empty when none does.
QRectF boxOf(const CanvasImage& frame, const QRectF& canvasRegion, bool (*test)(QRgb)) {
    const QRectF inImage(frame.origin + canvasRegion.topLeft() * frame.scale,
                         canvasRegion.size() * frame.scale);
    const QRect scan = inImage.toAlignedRect().intersected(frame.area);
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = scan.top(); y <= scan.bottom(); ++y)
        for (int x = scan.left(); x <= scan.right(); ++x)
            if (test(frame.image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (left > right)
        return {};
    const QPointF a = (QPointF(left, top) - frame.origin) / frame.scale;
    const QPointF b = (QPointF(right + 1, bottom + 1) - frame.origin) / frame.scale;
    return QRectF(a, b);
}

// The mean colour of a small square around a canvas point.
QColor colourAt(const CanvasImage& frame, QPointF canvasPoint) {
    const QPoint c = (frame.origin + canvasPoint * frame.scale).toPoint();
    int r = 0, g = 0, b = 0, n = 0;
    for (int y = c.y() - 3; y <= c.y() + 3; ++y)
        for (int x = c.x() - 3; x <= c.x() + 3; ++x) {
            const QRgb p = frame.image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return QColor(r / n, g / n, b / n);
}

void expectSameBox(const QRectF& expected, const QRectF& actual, const std::string& what) {
    ASSERT_FALSE(actual.isEmpty()) << what << ": nothing found";
    EXPECT_NEAR(actual.left(), expected.left(), 2.0) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 2.0) << what;
    EXPECT_NEAR(actual.right(), expected.right(), 2.0) << what;
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 2.0) << what;
}

QJsonObject elementOf(const QJsonObject& project, const QString& id) {
    for (const QJsonValue& e : project.value("canvasElements").toArray())
        if (e.toObject().value("id").toString() == id)
            return e.toObject();
    for (const QJsonValue& e : project.value("elements").toArray())
        if (e.toObject().value("id").toString() == id)
            return e.toObject();
    return {};
}

// The tracks of an element, as stored.
QJsonArray tracksOf(const QJsonObject& project, const QString& elementId) {
    QJsonArray tracks;
    for (const QJsonValue& track : project.value("tracks").toArray())
        if (track.toObject().value("id").toString().startsWith(elementId))
            tracks.append(track);
    return tracks;
}

QJsonObject readProject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QJsonArray keyframesOf(const QJsonObject& project, const QString& trackId) {
    for (const QJsonValue& track : project.value("tracks").toArray())
        if (track.toObject().value("id").toString() == trackId)
            return track.toObject().value("keyframes").toArray();
    return {};
}

} // namespace

TEST(KeepRoad, EditsAndKeyframesSurviveSaveReopenAndExportAsShown) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road = runRoad(xvfb, TAVRELLO_KEEP_ROAD, home.path(), outputFolder(), 150000);
    keepScreenshots(outputFolder(), QStringLiteral("keep-road-"));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();

    // opacity rotation width red green blue fontSize height
    const auto values = [&](const char* key) {
        std::vector<double> v;
        for (const QString& s : road.value(QString::fromLatin1(key)))
            v.push_back(s.toDouble());
        return v;
    };
    const std::vector<double> drawn = values("DRAWN");
    const std::vector<double> edited = values("EDITED");
    ASSERT_EQ(drawn.size(), 8u);
    ASSERT_EQ(edited.size(), 8u);
    EXPECT_NEAR(edited[0], 0.6, 1e-9);
    EXPECT_NEAR(edited[1], 30.0, 1e-9);
    EXPECT_NEAR(edited[2], 244.0, 1e-9);
    EXPECT_NEAR(edited[3], 1.0, 1e-3);
    EXPECT_NEAR(edited[4], 0.0, 1e-3);
    EXPECT_NEAR(edited[5], 0.0, 1e-3);
    EXPECT_NEAR(edited[6], 48.0, 1e-9);
    EXPECT_EQ(values("UNDONE"), drawn) << "five undos take back the five edits";
    EXPECT_EQ(values("REDONE"), edited) << "five redos bring them back";
    EXPECT_EQ(values("REOPENED"), edited) << "the reopened project shows the edited values at rest";

    // The saved file.
    const QString rectId = road.value("RECT_ID").value(0);
    const QString textId = road.value("TEXT_ID").value(0);
    QFile file(road.value("FILE").join(' '));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject project = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject rect = elementOf(project, rectId);
    const QJsonObject text = elementOf(project, textId);
    ASSERT_FALSE(rect.isEmpty()) << "the rectangle is not in the file";
    EXPECT_DOUBLE_EQ(rect.value("opacity").toDouble(), 0.6);
    EXPECT_DOUBLE_EQ(rect.value("rotation").toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(text.value("fontSize").toDouble(), 48.0);
    for (const char* suffix : {"_size", "_color", "_opacity", "_rotation"}) {
        const QJsonArray keyframes = keyframesOf(project, rectId + suffix);
        ASSERT_EQ(keyframes.size(), 2) << suffix;
        EXPECT_EQ(keyframes[1].toObject().value("time").toDouble(), 1.0) << suffix;
    }
    ASSERT_EQ(keyframesOf(project, textId + "_fontSize").size(), 2);

    // Selecting the rectangle again while the playhead stood at 0.5 s (where it showed its
    // animated values) left every keyframe and stored value of both elements as it was.
    const QJsonObject keyframed = readProject(road.value("KEYFRAMED").join(' '));
    const QJsonObject reselected = readProject(road.value("RESELECTED_FILE").join(' '));
    ASSERT_FALSE(keyframed.isEmpty());
    ASSERT_FALSE(reselected.isEmpty());
    ASSERT_EQ(tracksOf(keyframed, rectId).size(), 5);
    for (const QString& id : {rectId, textId}) {
        EXPECT_EQ(tracksOf(reselected, id), tracksOf(keyframed, id)) << id.toStdString();
        EXPECT_EQ(elementOf(reselected, id), elementOf(keyframed, id)) << id.toStdString();
    }
    const std::vector<double> halfway = values("HALFWAY");
    ASSERT_EQ(halfway.size(), 8u);
    EXPECT_NEAR(halfway[2], (244.0 + 400.0) / 2, 1e-6) << "the rectangle was not shown at 0.5 s";
    const std::vector<double> rested = values("RESELECTED");
    ASSERT_EQ(rested.size(), 8u);
    for (std::size_t i = 0; i < rested.size(); ++i)
        EXPECT_NEAR(rested[i], edited[i], 1e-6) << "value " << i << " of the rectangle selected again at 0";

    // The size's easing at 0, chosen with the playhead at 0.5 s: the canvas took it at once,
    // the auto-save wrote it, and nothing else of the track changed.
    const std::vector<double> linear = values("LINEAR");
    const std::vector<double> eased = values("EASED");
    ASSERT_EQ(linear.size(), 8u);
    ASSERT_EQ(eased.size(), 8u);
    EXPECT_NEAR(linear[2], (244.0 + 400.0) / 2, 1e-6);
    EXPECT_LT(eased[2], linear[2] - 10) << "the canvas did not follow the new easing";
    const QJsonObject autosaved = readProject(road.value("AUTOSAVED").join(' '));
    const QString sizeId = rectId + "_size";
    for (const QJsonObject& kept : {autosaved, project}) {
        const QJsonArray before = keyframesOf(keyframed, sizeId);
        const QJsonArray after = keyframesOf(kept, sizeId);
        ASSERT_EQ(after.size(), 2);
        ASSERT_EQ(before.size(), 2);
        EXPECT_EQ(after[0].toObject().value("easing").toString(), "easeIn");
        QJsonObject unchanged = after[0].toObject();
        unchanged.insert("easing", before[0].toObject().value("easing"));
        EXPECT_EQ(unchanged, before[0].toObject());
        EXPECT_EQ(after[1], before[1]);
    }

    // The exports: three PNG frames and a three-frame H.264 movie at 2 fps.
    // The sequence goes into a folder of its own inside the one chosen.
    QStringList pngs;
    for (QDirIterator it(road.value("FRAMES").join(' '), {QStringLiteral("*.png")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        pngs << it.next();
    pngs.sort();
    ASSERT_EQ(pngs.size(), 3) << pngs.join(", ").toStdString();
    const QString movie = road.value("MOVIE").join(' ');
    const QJsonObject probe = probeMovie(movie);
    EXPECT_EQ(probe.value("video").toObject().value("codec_name").toString(), "h264");
    EXPECT_EQ(countVideoFrames(movie), 3);
    const QStringList size = road.value("EXPORTSIZE");
    ASSERT_EQ(size.size(), 2);
    const double exportScale = size[0].toDouble() / 1280.0;

    const QList<QStringList> canvases = road.values.value("CANVAS");
    ASSERT_EQ(canvases.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " at " + std::to_string(i * 0.5) + " s");
        const QString shotName = QStringLiteral("canvas-%1").arg(i);
        const QImage screen = road.shots.value(shotName);
        ASSERT_FALSE(screen.isNull());
        const QRect viewport = road.rects.value(shotName + "/viewport");
        const CanvasImage onScreen{screen, QPointF(canvases[i][0].toDouble(), canvases[i][1].toDouble()),
                                   canvases[i][2].toDouble(), viewport.intersected(screen.rect())};
        const QImage png(pngs[i]);
        const CanvasImage exported{png, QPointF(0, 0), exportScale, png.rect()};
        const std::optional<QImage> decoded = decodeMovieFrame(movie, i);
        ASSERT_TRUE(decoded);
        const CanvasImage moviePicture{*decoded, QPointF(0, 0), exportScale, decoded->rect()};

        // The rectangle (the only coloured thing) and the text (the only dark thing, right of it).
        const QRectF rectRegion(10, 10, 620, 540); // inside the canvas outline
        const QRectF textRegion(600, 100, 500, 250);
        const QRectF rectBox = boxOf(onScreen, rectRegion, saturated);
        const QRectF textBox = boxOf(onScreen, textRegion, dark);
        ASSERT_FALSE(rectBox.isEmpty()) << "no rectangle on the canvas";
        ASSERT_FALSE(textBox.isEmpty()) << "no text on the canvas";
        expectSameBox(rectBox, boxOf(exported, rectRegion, saturated), "rectangle, PNG frame");
        expectSameBox(rectBox, boxOf(moviePicture, rectRegion, saturated), "rectangle, movie frame");
        expectSameBox(textBox, boxOf(exported, textRegion, dark), "text, PNG frame");
        expectSameBox(textBox, boxOf(moviePicture, textRegion, dark), "text, movie frame");

        const QColor fill = colourAt(onScreen, rectBox.center());
        for (const auto& [name, frame] : {std::pair{"PNG", &exported}, std::pair{"movie", &moviePicture}}) {
            const QColor other = colourAt(*frame, rectBox.center());
            EXPECT_NEAR(other.red(), fill.red(), 12) << name;
            EXPECT_NEAR(other.green(), fill.green(), 12) << name;
            EXPECT_NEAR(other.blue(), fill.blue(), 12) << name;
        }
        if (i == 0) { // red at 60 % over a light background
            EXPECT_GT(fill.red(), fill.blue() + 80);
        } else if (i == 2) { // blue, opaque
            EXPECT_GT(fill.blue(), fill.red() + 150);
        }
    }
}

namespace {

QString keepRoadOutput(const char* part) {
    return QDir::current().absoluteFilePath(QStringLiteral("keep-road-%1-screenshots").arg(part));
}

RoadRun runKeepRoadPart(const XvfbDisplay& xvfb, const QString& home, const char* part,
                        const QMap<QString, QString>& environment = {}) {
    // The bound on the end is generous for a loaded machine: the application ends on its own
    // once its window is closed, and what it wrote is looked at only then.
    QMap<QString, QString> driverEnvironment = environment;
    driverEnvironment.insert(QStringLiteral("TAVRELLO_KEEP_ROAD_PART"), QString::fromLatin1(part));
    RoadRun road =
        runRoad(xvfb, TAVRELLO_KEEP_ROAD, home, keepRoadOutput(part), 90000, driverEnvironment, 30000);
    keepScreenshots(keepRoadOutput(part), QStringLiteral("keep-road-%1-").arg(part));
    return road;
}

// The road came to its end without a failure, and the application ended on its own after its
// window closed (so everything it writes on the way out is written).
::testing::AssertionResult finishedAndEnded(const RoadRun& road) {
    if (!road.failure.isEmpty())
        return ::testing::AssertionFailure() << road.failure.toStdString() << "\n"
                                             << road.transcript().toStdString();
    if (!road.done)
        return ::testing::AssertionFailure() << "the road did not finish\n"
                                             << road.transcript().toStdString();
    if (!road.endedByItself)
        return ::testing::AssertionFailure() << "the application did not end after its window closed\n"
                                             << road.transcript().toStdString();
    return ::testing::AssertionSuccess();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(KeepRoad, AProjectWhoseFileCannotBeReadOpensNothingFromItsTileAndStaysAsItWas) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road = runKeepRoadPart(xvfb, home.path(), "damaged");
    ASSERT_TRUE(finishedAndEnded(road));

    // Each click said why the project cannot be opened, as Open Project says it, and no editor
    // came on screen under its name.
    const QString cut = road.value("CUT").join(' ');
    const QString pipe = road.value("PIPE").join(' ');
    const QList<QStringList> alerts = road.values.value("ALERT");
    ASSERT_EQ(alerts.size(), 2) << road.transcript().toStdString();
    const struct {
        QString path;
        const char* reason;
    } expected[] = {{cut, "is not a readable project file"}, {pipe, "Not a regular file"}};
    for (int i = 0; i < 2; ++i) {
        const QString alert = alerts[i].join(' ');
        EXPECT_TRUE(alert.startsWith("Error Opening Project | Could not open the project file at " +
                                     expected[i].path + ". Error: "))
            << alert.toStdString();
        EXPECT_TRUE(alert.contains(QLatin1String(expected[i].reason))) << alert.toStdString();
        EXPECT_EQ(alert.count(expected[i].path), 1)
            << "the path is said more than once: " << alert.toStdString();
    }
    EXPECT_EQ(road.value("EDITORS"), QStringList{"0"});
    EXPECT_EQ(road.value("SCREEN"), QStringList{"home"});

    // After the window closed: the cut file holds exactly what it held, the pipe is a pipe.
    const QByteArray kept = bytesOf(road.value("CUT_COPY").join(' '));
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(bytesOf(cut), kept);
    struct stat status {};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the named pipe was replaced";
}

// A megabyte of words pasted into a text on the canvas is the text's, whole: kept on Return,
// saved, opened again and drawn into exported frames, with nothing cut at the 32,767
// characters a Qt line edit takes by default.
TEST(KeepRoad, AMegabyteOfWordsPastedIntoATextIsKeptWholeThroughSaveReopenAndExport) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road = runKeepRoadPart(xvfb, home.path(), "long-text");
    ASSERT_TRUE(finishedAndEnded(road));
    for (const QStringList& took : road.values.value("SECONDS"))
        std::printf("%s took %s s\n", qPrintable(took.value(0)), qPrintable(took.value(1)));

    // The words as the driver pasted them.
    QString words;
    while (words.size() < (1 << 20))
        words += QStringLiteral("a long text pasted whole, every word of it kept ");
    words.truncate((1 << 20) - 4);
    words += QStringLiteral(" END");
    const QStringList whole{
        QString::number(words.size()),
        QString::fromLatin1(QCryptographicHash::hash(words.toUtf8(), QCryptographicHash::Sha1).toHex())};
    EXPECT_EQ(road.value("PASTED"), whole) << "the pasted words were not kept whole";
    EXPECT_EQ(road.value("REOPENED"), whole) << "the words did not come back whole";

    // Each exported frame shows words: dark glyphs on the white canvas.
    QStringList pngs;
    for (QDirIterator it(road.value("FRAMES").join(' '), {QStringLiteral("*.png")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        pngs << it.next();
    ASSERT_EQ(pngs.size(), 3) << pngs.join(", ").toStdString();
    for (const QString& png : pngs) {
        const QImage frame(png);
        ASSERT_FALSE(frame.isNull()) << png.toStdString();
        EXPECT_GT(countNear(frame, Qt::black, 60), 100) << png.toStdString() << " shows no words";
    }
}

// A take that a crashed Tavrello left in the machine's shared temporary folder is no road's
// business: each test program has a temporary folder of its own (support/TestMain.cpp), which
// the application it starts looks in for takes, so the road neither meets the "Recordings
// Recovered" alert nor takes the stray away. The same take in the test's own folder is met, as
// the application meets a take it left itself.
TEST(KeepRoad, AStrayTakeInTheSharedTemporaryFolderMeetsNoRoad) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    // Named as the screen recorder names its takes (a recovered one keeps its name), by a number
    // no take of this machine has.
    const QString name = QStringLiteral("screen_recording_%1%2.mov")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(QCoreApplication::applicationPid());
    struct Removed {
        QString path;
        ~Removed() { QFile::remove(path); }
    } stray{QDir(sharedTemporaryFolder()).filePath(name)};
    ASSERT_TRUE(runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1", "-c:v", "libx264", stray.path}));

    QTemporaryDir home;
    const RoadRun road = runKeepRoadPart(xvfb, home.path(), "start");
    ASSERT_TRUE(finishedAndEnded(road));
    EXPECT_TRUE(road.values.value("ALERT").isEmpty()) << road.transcript().toStdString();
    EXPECT_TRUE(QFile::exists(stray.path)) << "the road took the stray take away";

    const Removed own{QDir(QDir::tempPath()).filePath(name)};
    ASSERT_TRUE(QFile::copy(stray.path, own.path));
    QTemporaryDir otherHome;
    const RoadRun met = runKeepRoadPart(xvfb, otherHome.path(), "start");
    ASSERT_TRUE(finishedAndEnded(met));
    const QList<QStringList> alerts = met.values.value("ALERT");
    ASSERT_EQ(alerts.size(), 1) << met.transcript().toStdString();
    EXPECT_TRUE(alerts[0].join(' ').startsWith("Recordings Recovered | "))
        << alerts[0].join(' ').toStdString();
    EXPECT_TRUE(alerts[0].join(' ').contains(name)) << alerts[0].join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(own.path));
    EXPECT_TRUE(QFile::exists(stray.path));
}

TEST(KeepRoad, SaveAsGoesOnAsANewListedProjectThatHoldsLaterWorkAfterARestart) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun saved = runKeepRoadPart(xvfb, home.path(), "save-as");
    ASSERT_TRUE(finishedAndEnded(saved));
    const QString chosen = saved.value("CHOSEN").join(' ');
    EXPECT_EQ(saved.value("TITLE"), QStringList{"BeatA2"}) << "the title does not name the new project";
    EXPECT_EQ(saved.value("WORKING").join(' '), chosen) << "the auto-save wrote elsewhere";

    const RoadRun restarted = runKeepRoadPart(xvfb, home.path(), "restart");
    ASSERT_TRUE(finishedAndEnded(restarted));
    const QStringList recent = restarted.value("RECENT").join(' ').split('|');
    const QStringList all = restarted.value("ALL").join(' ').split('|');
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent.front(), "BeatA2") << "the new project does not lead the recent projects";
    EXPECT_TRUE(recent.contains("BeatA"));
    EXPECT_TRUE(all.contains("BeatA2")) << all.join(", ").toStdString();
    EXPECT_TRUE(all.contains("BeatA")) << all.join(", ").toStdString();
    EXPECT_EQ(restarted.value("TITLE"), QStringList{"BeatA2"});
    const QString edit = saved.value("EDIT_ID").join(' ');
    ASSERT_FALSE(edit.isEmpty());
    EXPECT_TRUE(restarted.value("ELEMENTS").contains(edit)) << "the reopened project lacks the later change";

    // The chosen file holds the change; the original is as it was at Save As.
    EXPECT_FALSE(elementOf(readProject(chosen), edit).isEmpty());
    const QByteArray atSaveAs = bytesOf(saved.value("ORIGINAL_COPY").join(' '));
    ASSERT_FALSE(atSaveAs.isEmpty());
    EXPECT_EQ(bytesOf(saved.value("ORIGINAL").join(' ')), atSaveAs);
}

// A project file opened from the desktop is the file saved: Control-O, a change and Control-S
// change its bytes, nothing new appears in the projects folder, and opening it again adds no
// card to the home screen.
TEST(KeepRoad, AFileOpenedFromTheDesktopIsTheFileSavedAndListedOnce) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road = runKeepRoadPart(xvfb, home.path(), "open");
    ASSERT_TRUE(finishedAndEnded(road));
    const QString outside = road.value("OUTSIDE").join(' ');
    ASSERT_FALSE(outside.isEmpty());
    EXPECT_EQ(road.value("TITLE"), (QStringList{"Client", "Cut"}));
    EXPECT_EQ(road.value("WORKING").join(' '), outside) << "the editor does not save to the file opened";

    const QByteArray before = bytesOf(road.value("ORIGINAL_COPY").join(' '));
    ASSERT_FALSE(before.isEmpty());
    EXPECT_NE(bytesOf(outside), before) << "Control-S left the file opened as it was";
    EXPECT_EQ(readProject(outside).value("elements").toArray().size(), 2) << bytesOf(outside).toStdString();
    const QDir projects(home.filePath("Documents/Tavrello Projects"));
    EXPECT_TRUE(projects.entryList({"*.quennet", ".*"}, QDir::Files | QDir::Hidden).isEmpty())
        << projects.entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();

    const QStringList cardsBefore = road.value("CARDS_BEFORE").join(' ').split('|');
    const QStringList opened = road.value("CARDS_OPENED").join(' ').split('|');
    EXPECT_EQ(opened.count("Client Cut"), 1) << opened.join(", ").toStdString();
    EXPECT_EQ(opened.size(), cardsBefore.size() + 1) << opened.join(", ").toStdString();
    EXPECT_EQ(road.value("CARDS_AGAIN").join(' ').split('|'), opened)
        << "opening the file again added a card";
    EXPECT_EQ(road.value("AGAIN_ELEMENTS"), QStringList{"2"}) << "the file opened again lacks the change";

    // What a person sees at home: the cards, once each.
    ASSERT_TRUE(road.shots.contains("home-again"));
    const QImage cards = crop(road, keepRoadOutput("open"), "home-again", "recent-projects");
    ASSERT_FALSE(cards.isNull());
    EXPECT_GT(contentsOf(cards).foreground, 0.02);
}

// A project file another window holds is not opened: Control-O on it says so in an alert, no
// editor comes on screen, the home screen lists nothing new and the file stays as it was.
TEST(KeepRoad, AProjectFileOpenInAnotherWindowIsNotOpened) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString file = home.filePath("Desktop/Shared Reel.quennet");
    QDir().mkpath(home.filePath("Desktop"));
    HeldElsewhere otherWindow(file);
    ASSERT_TRUE(otherWindow.isHolding());
    const RoadRun road = runKeepRoadPart(xvfb, home.path(), "held-elsewhere",
                                         {{QStringLiteral("TAVRELLO_KEEP_ROAD_FILE"), file}});
    ASSERT_TRUE(finishedAndEnded(road));
    const QString alert = road.value("ALERT").join(' ');
    EXPECT_TRUE(alert.startsWith("Project Open in Another Window | The project file at " + file +
                                 " is open in another Tavrello window"))
        << alert.toStdString();
    EXPECT_EQ(road.value("EDITORS"), QStringList{"0"});
    EXPECT_EQ(road.value("SCREEN"), QStringList{"home"});
    EXPECT_FALSE(road.value("CARDS").join(' ').split('|').contains("Shared Reel"));
    const QByteArray before = bytesOf(road.value("HELD_COPY").join(' '));
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(bytesOf(file), before);
    // The alert as a person sees it.
    const QImage shown = crop(road, keepRoadOutput("held-elsewhere"), "held-alert", "alert");
    ASSERT_FALSE(shown.isNull());
    EXPECT_GT(contentsOf(shown).foreground, 0.02);
}
