// The video frame view and the video branch of the canvas element view under the offscreen
// platform: the frame shown for a time (pixels of generated clips), the request threshold,
// reloading on a new clip, spinner, placeholder, opacity and pointer handling, and a video
// element on the editor's canvas surface, whose selection never loads its clip again.
#include "VideoFrameTestSupport.h"

#include "animation/AnimationController.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvasController.h"
#include "canvas_views/CanvasElementView.h"
#include "canvas_views/VideoFrameView.h"
#include "document/AppStateManager.h"
#include "document/ProjectData.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// The view drawn over a transparent background.
QImage render(QWidget& view) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor centreOf(const QImage& image) {
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool settled(const VideoFrameView& view) {
    return QTest::qWaitFor([&] { return view.frameProvider()->pendingRequestCount() == 0; }, 20000);
}

// Equal colours but for rounding (faded pixels lose precision), alpha not compared.
bool sameColour(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// Whether any pixel of the image is (nearly) this colour.
bool anyPixelNear(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && sameColour(c, colour))
                return true;
        }
    return false;
}

CanvasElement videoElement(const QString& path, QPointF centre, QSizeF size, double startTime) {
    return CanvasElement::video(QUrl::fromLocalFile(path), QStringLiteral("Clip"), centre, size, 1.0, 2.0,
                                startTime, 10.0f);
}

} // namespace

TEST(VideoFrameView, ShowsTheFrameAtTheCurrentTimeAndReloadsForANewClip) {
    const QString first = colourClip(64);
    const QString second = colourClip(200);
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << "ffmpeg could not make the test clips";
    VideoFrameView view;
    view.setVideoURL(QUrl::fromLocalFile(first));
    view.setSize(QSizeF(320, 240));
    view.setCurrentTime(1.25);
    EXPECT_EQ(view.frameProvider()->pendingRequestCount(), 0); // not on screen: nothing loads yet
    view.show();
    EXPECT_TRUE(view.frameProvider()->isLoading());
    ASSERT_TRUE(settled(view));
    // After the load the frame is the one at the current time, not the clip's first.
    EXPECT_EQ(frameIndexOf(centreOf(render(view)), 64), 12);
    EXPECT_EQ(view.lastUpdateTime(), 1.25);

    view.setCurrentTime(0.5);
    ASSERT_TRUE(settled(view));
    const QImage atHalf = render(view);
    EXPECT_EQ(frameIndexOf(centreOf(atHalf), 64), 5);
    EXPECT_EQ(frameIndexOf(atHalf.pixelColor(0, 0), 64), 5);
    EXPECT_EQ(frameIndexOf(atHalf.pixelColor(319, 239), 64), 5);

    // Another clip for the same view loads at once, at the same time.
    view.setVideoURL(QUrl::fromLocalFile(second));
    EXPECT_TRUE(view.frameProvider()->isLoading());
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(frameIndexOf(centreOf(render(view)), 200), 5);
    EXPECT_EQ(view.frameProvider()->asset(), QUrl::fromLocalFile(second));
}

TEST(VideoFrameView, FillsAndClipsItsFrame) {
    const QString clip = colourClip(64);
    ASSERT_FALSE(clip.isEmpty());
    // A tall frame for a wide clip: the picture covers it all, the sides cut off.
    VideoFrameView view;
    view.setVideoURL(QUrl::fromLocalFile(clip));
    view.setSize(QSizeF(100, 200));
    view.setCurrentTime(0.3);
    view.show();
    ASSERT_TRUE(settled(view));
    const QImage image = render(view);
    ASSERT_EQ(image.size(), QSize(100, 200));
    for (QPoint p : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 199), QPoint(99, 199), QPoint(50, 100)})
        EXPECT_EQ(frameIndexOf(image.pixelColor(p), 64), 3) << p.x() << "," << p.y();
}

TEST(VideoFrameView, RequestsAFrameOnlyWhenTheTimeMovesMoreThanTheThreshold) {
    auto fake = std::make_shared<FakeFrames>();
    fake->add("a", {.id = 10});
    VideoFrameView view(fake->factory());
    view.setVideoURL(FakeFrames::url("a"));
    view.setSize(QSizeF(80, 60));
    view.show();
    ASSERT_TRUE(settled(view));
    ASSERT_EQ(fake->frameCalls("a"), QList<double>{0.0});

    struct Step {
        double time;
        bool requests;
    };
    // Differences from the last request: exactly 0.033 asks nothing, 0.0331 asks.
    for (const Step& s :
         {Step{0.0, false}, Step{0.033, false}, Step{0.0331, true}, Step{0.0331, false}, Step{0.05, false},
          Step{0.01, false}, Step{0.0, true}, Step{std::numeric_limits<double>::quiet_NaN(), false},
          Step{-0.5, true}, Step{1.0, true}}) {
        const qsizetype before = fake->frameCalls("a").size();
        const double lastBefore = view.lastUpdateTime();
        view.setCurrentTime(s.time);
        ASSERT_TRUE(settled(view));
        EXPECT_EQ(fake->frameCalls("a").size(), before + (s.requests ? 1 : 0)) << s.time;
        EXPECT_EQ(view.lastUpdateTime(), s.requests ? s.time : lastBefore) << s.time;
    }
    EXPECT_EQ(fake->frameCalls("a").last(), 1.0);
}

TEST(VideoFrameView, SpinnerPlaceholderAndOpacity) {
    auto fake = std::make_shared<FakeFrames>();
    fake->add("a", {.id = 200});
    fake->add("silent", {.id = 30});
    fake->setFramesFail("silent", true);
    VideoFrameView view(fake->factory());
    view.setVideoURL(FakeFrames::url("a"));
    view.setSize(QSizeF(200, 100));
    view.setOpacity(0.5);
    view.setCurrentTime(1.0);
    view.show();
    ASSERT_TRUE(settled(view));
    const QColor frame = FakeFrames::colourFor(200, 1.0);
    QColor centre = centreOf(render(view));
    EXPECT_NEAR(centre.alpha(), 128, 2);
    EXPECT_TRUE(sameColour(centre, frame)) << centre.name().toStdString();

    // Coming on screen again loads again: the spinner shows over the earlier frame.
    fake->holdOpen("a");
    view.hide();
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->isHolding(); }));
    ASSERT_TRUE(view.frameProvider()->isLoading());
    ASSERT_FALSE(view.frameProvider()->currentFrame().isNull());
    QImage loading = render(view);
    EXPECT_FALSE(anyPixelNear(loading, frame));
    int spinnerPixels = 0;
    int strongest = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (const int a = loading.pixelColor(x, y).alpha(); a > 0) {
                ++spinnerPixels;
                strongest = std::max(strongest, a);
                EXPECT_TRUE(QRectF(87, 37, 26, 26).contains(QPointF(x, y))) << x << "," << y;
            }
    EXPECT_GT(spinnerPixels, 20);
    EXPECT_LE(strongest, 130); // the spinner is faded to the view's opacity as well
    fake->release();
    ASSERT_TRUE(settled(view));
    EXPECT_TRUE(sameColour(centreOf(render(view)), frame));

    // No frame: grey at 0.3 (times the opacity) with the white film symbol half the
    // smaller side wide, centred.
    ProviderLog log;
    view.setVideoURL(FakeFrames::url("silent"));
    ASSERT_TRUE(settled(view));
    EXPECT_TRUE(log.contains("Failed to generate frame at time 1.0: fake frame failure"));
    const QRectF icon = VideoFrameView::placeholderIconRect(QRectF(0, 0, 200, 100));
    EXPECT_EQ(icon, QRectF(75, 25, 50, 50));
    const QImage placeholder = render(view);
    const QColor corner = placeholder.pixelColor(0, 0);
    EXPECT_NEAR(corner.alpha(), 0.3 * 0.5 * 255, 2);
    EXPECT_NEAR(corner.red(), 128, 3);
    EXPECT_EQ(corner.red(), corner.blue());
    int whiteInside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const QColor c = placeholder.pixelColor(x, y);
            if (c.red() <= 140)
                continue; // grey panel only
            EXPECT_TRUE(icon.adjusted(-1, -1, 1, 1).contains(QPointF(x, y))) << x << "," << y;
            ++whiteInside;
        }
    EXPECT_GT(whiteInside, 50);
}

// A view moved to another parent while it does not reload on show keeps its clip and frame;
// one that first comes on screen that way has no frame of its clip yet, and loads it.
TEST(VideoFrameView, AViewMovedToAnotherParentKeepsItsClipUnlessItHasNoneYet) {
    auto fake = std::make_shared<FakeFrames>();
    fake->add("a", {.id = 120});
    QWidget first;
    QWidget second;
    auto* view = new VideoFrameView(fake->factory(), &first);
    view->setVideoURL(FakeFrames::url("a"));
    view->setSize(QSizeF(100, 50));
    view->setReloadsOnShow(false);
    first.show();
    ASSERT_TRUE(settled(*view));
    ASSERT_FALSE(view->frameProvider()->currentFrame().isNull());

    QSignalSpy loads(view->frameProvider(), &VideoFrameProvider::isLoadingChanged);
    second.show();
    view->setParent(&second);
    view->show();
    EXPECT_EQ(loads.count(), 0);
    EXPECT_FALSE(view->frameProvider()->isLoading());
    EXPECT_FALSE(view->frameProvider()->currentFrame().isNull());

    // Coming on screen again loads again.
    view->setReloadsOnShow(true);
    view->hide();
    view->show();
    EXPECT_EQ(loads.count(), 1);
    EXPECT_TRUE(view->frameProvider()->isLoading());
    ASSERT_TRUE(settled(*view));
}

TEST(VideoFrameView, TakesNoPointerInputOfItsOwn) {
    QWidget host;
    host.resize(200, 100);
    int presses = 0;
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &presses;
    host.installEventFilter(&counter);
    auto fake = std::make_shared<FakeFrames>();
    fake->add("a", {});
    auto* view = new VideoFrameView(fake->factory(), &host);
    view->setVideoURL(FakeFrames::url("a"));
    view->setSize(QSizeF(200, 100));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Anywhere in the frame, transparent placeholder corners included, the press reaches
    // the widget beneath.
    for (QPoint p : {QPoint(1, 1), QPoint(100, 50), QPoint(198, 98)}) {
        EXPECT_EQ(host.childAt(p), nullptr);
        QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, p);
    }
    EXPECT_EQ(presses, 3);
}

TEST(CanvasElementVideo, ClipTimeIsCanvasTimeMinusStartNeverBelowZero) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double canvas, start, expected;
    };
    for (const Case& c : {Case{2.25, 1.0, 1.25}, Case{1.0, 1.0, 0.0}, Case{0.5, 1.0, 0.0},
                          Case{nan, 0.0, 0.0}, Case{1.0, nan, 0.0}, Case{3.0, -1.0, 4.0}})
        EXPECT_EQ(CanvasElementView::videoTime(c.canvas, c.start), c.expected)
            << c.canvas << " - " << c.start;
}

TEST(CanvasElementVideo, ElementViewShowsItsClipAndKeepsItsGestures) {
    const QString clip = colourClip(64);
    ASSERT_FALSE(clip.isEmpty());
    QWidget host;
    host.resize(600, 400);
    auto* view = new CanvasElementView(&host);
    CanvasElement element = videoElement(clip, {200, 150}, {160, 120}, 1.0);
    view->setElement(element);
    view->setCurrentTime(2.25);
    int taps = 0;
    QPointF dragged;
    view->onTap = [&](const CanvasElement& e) {
        EXPECT_EQ(e.id, element.id);
        ++taps;
    };
    view->onDragChanged = [&](const QPointF& location, const QPointF&) { dragged = location; };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(view->videoFrameView(), nullptr);
    ASSERT_TRUE(settled(*view->videoFrameView()));
    // Canvas time 2.25 with the clip starting at 1.0 is 1.25 into the clip.
    EXPECT_EQ(frameIndexOf(host.grab().toImage().pixelColor(200, 150), 64), 12);

    // Before the clip's start the first frame shows.
    view->setCurrentTime(0.5);
    ASSERT_TRUE(settled(*view->videoFrameView()));
    EXPECT_EQ(frameIndexOf(host.grab().toImage().pixelColor(200, 150), 64), 0);
    EXPECT_EQ(view->videoFrameView()->lastUpdateTime(), 0.0);

    // A new clip start moves the frame too.
    element.videoStartTime = 0.0;
    view->setElement(element);
    ASSERT_TRUE(settled(*view->videoFrameView()));
    EXPECT_EQ(frameIndexOf(host.grab().toImage().pixelColor(200, 150), 64), 5);

    // Clicks on the picture, and a drag that starts on it, are the element's.
    EXPECT_EQ(host.childAt(200, 150), view);
    QTest::mouseClick(host.windowHandle(), Qt::LeftButton, {}, QPoint(150, 110));
    EXPECT_EQ(taps, 1);
    QTest::mousePress(host.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseMove(host.windowHandle(), QPoint(260, 190));
    QTest::mouseRelease(host.windowHandle(), Qt::LeftButton, {}, QPoint(260, 190));
    EXPECT_EQ(dragged, QPointF(260, 190));
    EXPECT_EQ(taps, 1);

    // Without a clip the element has no frame view and shows the film placeholder.
    element.assetURL.reset();
    view->setElement(element);
    EXPECT_EQ(view->videoFrameView(), nullptr);
    const QColor placeholder = host.grab().toImage().pixelColor(125, 95);
    EXPECT_EQ(frameIndexOf(placeholder, 64), -1);
}

TEST(CanvasElementVideo, EditorSurfaceShowsTheFrameAtThePlaybackTime) {
    const QString clip = colourClip(64);
    ASSERT_FALSE(clip.isEmpty());
    AppStateManager appState;
    DesignCanvasController controller(appState);
    CanvasSurface surface(controller);
    ProjectData data;
    const CanvasElement element = videoElement(clip, {300, 200}, {200, 150}, 0.5);
    data.elements = {element};
    controller.applyProjectData(data);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    CanvasElementView* view = surface.elementView(element.id);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->videoFrameView(), nullptr);
    const QPoint centre = surface.widgetPointOf(QPointF(300, 200)).toPoint();

    ASSERT_TRUE(settled(*view->videoFrameView()));
    EXPECT_EQ(frameIndexOf(surface.grab().toImage().pixelColor(centre), 64), 0);
    controller.animationController().setCurrentTimeValue(1.5);
    ASSERT_TRUE(settled(*view->videoFrameView()));
    EXPECT_EQ(frameIndexOf(surface.grab().toImage().pixelColor(centre), 64), 10);
}

// Selecting an element moves its view into the layer of the selected element, and letting it go
// moves it back: the element never leaves the screen. A video element keeps its clip open and
// its frame on the canvas (no load, no spinner), and a picture is not read again.
TEST(CanvasElementVideo, SelectingAndLettingGoLoadsNeitherTheClipNorThePictureAgain) {
    const QString clip = colourClip(64);
    ASSERT_FALSE(clip.isEmpty());
    const QString picture = clipFolder().filePath(QStringLiteral("picture.png"));
    QImage pictureImage(64, 48, QImage::Format_RGB32);
    pictureImage.fill(QColor(32, 160, 96));
    ASSERT_TRUE(pictureImage.save(picture));
    AppStateManager appState;
    DesignCanvasController controller(appState);
    CanvasSurface surface(controller);
    surface.resize(800, 500);
    ProjectData data;
    const CanvasElement video = videoElement(clip, {200, 150}, {160, 120}, 0.0);
    const CanvasElement image = CanvasElement::image(QUrl::fromLocalFile(picture), QStringLiteral("Picture"),
                                                     {450, 150}, {160, 120}, 1.0);
    data.elements = {video, image};
    controller.applyProjectData(data);
    surface.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    CanvasElementView* videoView = surface.elementView(video.id);
    CanvasElementView* imageView = surface.elementView(image.id);
    ASSERT_TRUE(videoView && imageView);
    VideoFrameView* frames = videoView->videoFrameView();
    ASSERT_NE(frames, nullptr);
    VideoFrameProvider* provider = frames->frameProvider();
    ASSERT_TRUE(settled(*frames));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !provider->isLoading() && !provider->currentFrame().isNull(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return imageView->media().state == ElementMedia::State::loaded; }));
    const qint64 pictureKey = imageView->media().image.cacheKey();
    QWidget* const layer = videoView->parentWidget();
    const QPoint videoCentre = surface.widgetPointOf(QPointF(200, 150)).toPoint();
    const QPoint imageCentre = surface.widgetPointOf(QPointF(450, 150)).toPoint();
    const QPoint nothing = surface.widgetPointOf(QPointF(700, 400)).toPoint();
    ASSERT_EQ(frameIndexOf(surface.grab().toImage().pixelColor(videoCentre), 64), 0);

    // Every load of the clip says so as it starts.
    QSignalSpy loads(provider, &VideoFrameProvider::isLoadingChanged);
    struct Step {
        QPoint at;
        std::optional<QUuid> selected;
        const char* what;
    };
    const Step steps[] = {{videoCentre, video.id, "the video selected"},
                          {nothing, std::nullopt, "the video let go"},
                          {imageCentre, image.id, "the picture selected"},
                          {videoCentre, video.id, "the video selected from the picture"},
                          {imageCentre, image.id, "the picture selected from the video"},
                          {nothing, std::nullopt, "the picture let go"}};
    for (int round = 0; round < 2; ++round)
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            QTest::mouseClick(surface.windowHandle(), Qt::LeftButton, {}, step.at);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return controller.selectedElementId() == step.selected &&
                       videoView->isSelected() == (step.selected == video.id) &&
                       imageView->isSelected() == (step.selected == image.id);
            }));
            // The selected view lies in a layer of its own, above the others.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (videoView->parentWidget() == layer) == (step.selected != video.id); }));
            EXPECT_EQ(loads.count(), 0);
            EXPECT_FALSE(provider->isLoading());
            EXPECT_EQ(frameIndexOf(surface.grab().toImage().pixelColor(videoCentre), 64), 0);
            EXPECT_EQ(imageView->media().state, ElementMedia::State::loaded);
            EXPECT_EQ(imageView->media().image.cacheKey(), pictureKey);
            EXPECT_EQ(surface.grab().toImage().pixelColor(imageCentre), QColor(32, 160, 96));
        }
}
