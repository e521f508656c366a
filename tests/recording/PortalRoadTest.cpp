// Recording the screen of a Wayland desktop as a person does it: a real GNOME desktop without a
// screen or a GPU (gnome-shell with a virtual monitor, PipeWire, the desktop portal with its
// GNOME backend) on a private session bus, in a private runtime folder, with the application
// as its native Wayland client (PortalRoadMain.cpp walks each road). Beside it stands an X
// display showing nothing but black, as XWayland's does: the takes must come from the desktop.
// One test asks the desktop's own screen cast service directly, for what the screen stream
// relies on when the screen is still.
#include "MovieTestSupport.h"
#include "support/HeadlessGnome.h"
#include "support/RoadRun.h"

#include "recording/PipeWireScreenStream.h"
#include "recording/RecordingFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

using namespace tavrello;
using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

struct PortalRoad {
    RoadRun run;
    QString media;
};

// A desktop whose gnome-shell froze as it started (HeadlessGnome::froze) is started again,
// twice at most.
std::unique_ptr<HeadlessGnome> startDesktop() {
    auto desktop = std::make_unique<HeadlessGnome>();
    for (int again = 0; again < 2 && desktop->froze(); ++again) {
        std::printf("gnome-shell froze as it started; starting the desktop again\n");
        desktop.reset();
        desktop = std::make_unique<HeadlessGnome>();
    }
    return desktop;
}

PortalRoad walk(const char* road, const QMap<QString, QString>& more = {}) {
    PortalRoad result;
    XvfbDisplay xwayland(640, 480);
    EXPECT_TRUE(xwayland.isRunning()) << xwayland.error().toStdString();
    const std::unique_ptr<HeadlessGnome> desktopPtr = startDesktop();
    HeadlessGnome& desktop = *desktopPtr;
    EXPECT_TRUE(desktop.isRunning()) << desktop.error().toStdString();
    if (!xwayland.isRunning() || !desktop.isRunning())
        return result;
    desktop.setXDisplay(xwayland.display());
    // The home stays until the test process ends: the takes are read after the desktop went.
    static QTemporaryDir homes;
    const QString homePath = homes.path() + "/" + road;
    QDir().mkpath(homePath);
    QMap<QString, QString> environment;
    const QProcessEnvironment session = desktop.environment(homePath);
    for (const char* key : {"XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                            "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.insert(key, session.value(key));
    environment.insert("TAVRELLO_PORTAL_ROAD", road);
    environment.insert(more);
    const QString output = QDir::current().absoluteFilePath(QStringLiteral("portal-road-") + road);
    result.run =
        runRoad(xwayland, QStringLiteral(TAVRELLO_PORTAL_ROAD), homePath, output, 120000, environment);
    result.media = homePath + "/Documents/Media/";
    return result;
}

double number(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toDouble();
}

double meanLuma(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            sum += qGray(image.pixel(x, y));
    return sum / ((image.height() + 3) / 4) / ((image.width() + 3) / 4);
}

// The path of a reported take ("ASSET <width> <height> <path>"): a name made unique by the time
// of day holds a space.
QString takePath(const QStringList& asset) {
    return asset.mid(2).join(' ');
}

// The node of the stream a screen cast of the desktop's own service adds.
class StreamAdded : public QObject {
    Q_OBJECT
public:
    uint node = 0;
public slots:
    void added(uint nodeId) { node = nodeId; }
};

// A call to the desktop's own screen cast service; the path it answers with, else empty.
QString screenCastCall(QDBusConnection& bus, const QString& path, const QString& interface,
                       const QString& method, const QVariantList& arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.gnome.Mutter.ScreenCast", path, interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage)
        << method.toStdString() << ": " << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QString()
                                       : qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
}

void walkEnded(const char* name, const char* why) {
    const PortalRoad road = walk(name);
    const RoadRun& run = road.run;
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    const QStringList asset = run.value("ASSET");
    ASSERT_GE(asset.size(), 3) << run.transcript().toStdString();
    EXPECT_TRUE(takePath(asset).startsWith(road.media + "screen_recording_"));
    const QJsonObject probe = probeMovie(takePath(asset));
    EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
    const double duration = number(probe["format"].toObject(), "duration");
    EXPECT_GE(duration, 2.0);
    EXPECT_NEAR(duration, run.value("SHOWN").join(' ').toDouble(), 1.0 / 30.0);
    // The sheet says why and up to when, the time it showed.
    const QString shown = recordingTimeText(run.value("SHOWN").join(' ').toDouble());
    EXPECT_EQ(run.value("NOTICE").join(' '),
              QStringLiteral("The screen stream stopped at %1 (%2): the take was kept up to there.")
                  .arg(shown, why));
}

} // namespace

// A desktop sends a still screen once, as its stream starts, and then only what changes. A
// stream that has no picture asks for the screen again (it pauses and resumes), and the
// desktop then sends it: asked here of the desktop's own screen cast service, as the portal's
// backend asks it, with nothing on the screen that moves.
TEST(PortalRoadTest, AStillDesktopSendsItsScreenAgainWhenTheStreamAsksForIt) {
    const std::unique_ptr<HeadlessGnome> desktop = startDesktop();
    ASSERT_TRUE(desktop->isRunning()) << desktop->error().toStdString();
    QDBusConnection bus = QDBusConnection::connectToBus(desktop->address(), "still-desktop");
    ASSERT_TRUE(bus.isConnected());
    const QString session = screenCastCall(bus, "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                                           "CreateSession", {QVariantMap{}});
    ASSERT_FALSE(session.isEmpty());
    // The primary monitor.
    const QString stream = screenCastCall(bus, session, "org.gnome.Mutter.ScreenCast.Session",
                                          "RecordMonitor", {QString(), QVariantMap{}});
    ASSERT_FALSE(stream.isEmpty());
    StreamAdded added;
    ASSERT_TRUE(bus.connect("org.gnome.Mutter.ScreenCast", stream, "org.gnome.Mutter.ScreenCast.Stream",
                            "PipeWireStreamAdded", &added, SLOT(added(uint))));
    screenCastCall(bus, session, "org.gnome.Mutter.ScreenCast.Session", "Start", {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.node != 0; }, 20000));

    // The desktop's PipeWire, for this test only.
    qputenv("PIPEWIRE_RUNTIME_DIR", desktop->runtimeFolder().toUtf8());
    const std::shared_ptr<void> forget(nullptr, [](void*) { qunsetenv("PIPEWIRE_RUNTIME_DIR"); });
    std::optional<AppError> error;
    std::shared_ptr<PipeWireScreenStream> screen =
        PipeWireScreenStream::connect(-1, added.node, 30, {}, error);
    ASSERT_TRUE(screen) << error->message.toStdString();
    QSize size;
    double frameRate = 0;
    int pixelFormat = 0;
    std::optional<AppError> first =
        screen->waitForFirst(size, frameRate, pixelFormat, std::chrono::seconds(5));
    ASSERT_FALSE(first) << first->message.toStdString();
    EXPECT_EQ(size, QSize(1280, 720));
    // The picture is handed over; the still screen sends no other, so the wait for the next
    // one must ask for it, as when the first was lost.
    PictureSource::Picture picture;
    ASSERT_EQ(screen->next(picture, std::chrono::seconds(1)), PictureSource::Next::picture);
    for (int again = 0; again < 3; ++again) {
        SCOPED_TRACE("asked " + std::to_string(again + 1) + " times");
        first = screen->waitForFirst(size, frameRate, pixelFormat, std::chrono::seconds(5));
        ASSERT_FALSE(first) << first->message.toStdString();
        ASSERT_EQ(screen->next(picture, std::chrono::seconds(1)), PictureSource::Next::picture);
        ASSERT_TRUE(picture.frame);
        EXPECT_EQ(picture.frame->width, 1280);
    }
    screen.reset();
    QDBusConnection::disconnectFromBus("still-desktop");
}

TEST(PortalRoadTest, ASixSecondTakeThroughThePortalIsKeptAsLongAsShownAndTheAnswerIsRemembered) {
    // The microphone: a PulseAudio sine source.
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    const PortalRoad road = walk(
        "take", {{"PULSE_SERVER", pulse.serverAddress()}, {"TAVRELLO_ROAD_PULSE_SOURCE", "tavrello_sine"}});
    const RoadRun& run = road.run;
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    // The desktop asked once; the second take started on the remembered answer.
    EXPECT_EQ(run.value("ASKED"), QStringList{"1"});
    // While GNOME's dialog was up the sheet named it; the second take, whose screen the desktop
    // restored from the token it holds, showed no dialog and the sheet named none.
    const QString dialog = "Waiting for the desktop: choose the screen to share in its dialog and allow it.";
    EXPECT_EQ(run.value("ANSWERED").join(' '), dialog);
    const QList<QStringList> waited = run.values.value("WAITED");
    ASSERT_EQ(waited.size(), 2) << run.transcript().toStdString();
    EXPECT_TRUE(waited[0].join(' ').contains(dialog)) << waited[0].join(' ').toStdString();
    EXPECT_FALSE(waited[1].join(' ').contains("dialog")) << waited[1].join(' ').toStdString();
    const QList<QStringList> assets = run.values.value("ASSET");
    const QList<QStringList> shown = run.values.value("SHOWN");
    ASSERT_EQ(assets.size(), 2) << run.transcript().toStdString();
    ASSERT_EQ(shown.size(), 2);
    for (int take = 0; take < 2; ++take) {
        const QStringList& asset = assets[take];
        // The stream's size: the desktop's monitor.
        EXPECT_EQ(asset[0], QString("1280"));
        EXPECT_EQ(asset[1], QString("720"));
        EXPECT_TRUE(takePath(asset).startsWith(road.media + "screen_recording_"))
            << takePath(asset).toStdString();
        const QJsonObject probe = probeMovie(takePath(asset));
        EXPECT_EQ(probe["video"].toObject()["codec_name"].toString(), QString("h264"));
        EXPECT_EQ(probe["video"].toObject()["width"].toInt(), 1280);
        EXPECT_EQ(probe["video"].toObject()["height"].toInt(), 720);
        // A still desktop sends few pictures; the take still lasts the time shown.
        EXPECT_NEAR(number(probe["format"].toObject(), "duration"), shown[take][0].toDouble(), 1.0 / 30.0)
            << "take " << take;
    }
    EXPECT_GE(shown[0][0].toDouble(), 6.0);
    // The microphone's sound has no hole: the sine is heard in every half second of the take.
    const QJsonObject probe = probeMovie(takePath(assets[0]));
    EXPECT_EQ(probe["audio"].toObject()["codec_name"].toString(), QString("aac"));
    for (double from = 0.0; from + 0.5 <= shown[0][0].toDouble(); from += 0.5)
        EXPECT_GT(audioLevel(takePath(assets[0]), from, from + 0.5), -40.0) << "from " << from << " s";
    // The desktop, not XWayland's black root: a lit picture that moves from the first one on
    // (the sheet's time counts in it).
    const std::optional<QImage> first = decodeMovieFrame(takePath(assets[0]), 0);
    const std::optional<QImage> later = decodeMovieFrame(takePath(assets[0]), 15);
    ASSERT_TRUE(first && later);
    EXPECT_GT(meanLuma(*first), 30.0);
    EXPECT_NE(*first, *later);
}

TEST(PortalRoadTest, RefusingInTheDesktopsDialogSaysSoAndCheckingAgainRecords) {
    const PortalRoad road = walk("refusal");
    const RoadRun& run = road.run;
    ASSERT_TRUE(run.done) << run.failure.toStdString() << "\n" << run.transcript().toStdString();
    EXPECT_EQ(run.value("ERROR").join(' '), QString("Screen recording was not allowed"));
    EXPECT_TRUE(run.value("BANNER").join(' ').startsWith("Screen recording was not allowed"))
        << run.value("BANNER").join(' ').toStdString();
    // Check Permissions shows; Record waits for it.
    EXPECT_EQ(run.value("CHECK"), (QStringList{"1", "0"}));
    EXPECT_EQ(run.value("ASKED"), QStringList{"2"});
    const QStringList asset = run.value("ASSET");
    ASSERT_GE(asset.size(), 3) << run.transcript().toStdString();
    EXPECT_TRUE(takePath(asset).startsWith(road.media + "screen_recording_"));
    // The take after the refusal ran at least a second, and is as long as the time shown.
    const double shown = run.value("SHOWN").join(' ').toDouble();
    EXPECT_GE(shown, 1.0);
    EXPECT_NEAR(number(probeMovie(takePath(asset))["format"].toObject(), "duration"), shown, 1.0 / 30.0);
}

// The screen stream ends under the take (the desktop stops sharing, PipeWire dies): the sheet
// stops by itself, keeps the take as far as it got and says why it ended.
TEST(PortalRoadTest, AScreenStreamThatEndsUnderTheTakeKeepsItAndSaysWhy) {
    for (const auto& [road, why] : {std::pair{"ended", "the desktop stopped sharing the screen"},
                                    std::pair{"pipewire", "PipeWire stopped"}}) {
        SCOPED_TRACE(road);
        walkEnded(road, why);
    }
}

#include "PortalRoadTest.moc"
