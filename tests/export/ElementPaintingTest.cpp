// The shared element painting function: its text blocks (wrapped, centred, cut off where
// they overflow, turned) and the same pixels from any thread, alone or several at once.
#include "export/ElementPainter.h"
#include "export/PaintingThreads.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tavrello;

namespace {

CanvasElement text(const QString& content, QPointF centre, QSizeF size, double rotation = 0,
                   TextAlignment alignment = TextAlignment::leading) {
    CanvasElement e(CanvasElement::ElementType::text, centre, size, "Text");
    e.text = content;
    e.fontSize = 18;
    e.color = Color::rgba(0, 0, 0, 1);
    e.rotation = rotation;
    e.textAlignment = alignment;
    return e;
}

CanvasElement shape(CanvasElement::ElementType type, QPointF centre, QSizeF size, double rotation) {
    CanvasElement e(type, centre, size, "Shape");
    e.color = Color::rgba(0.2, 0.5, 0.9, 1);
    e.rotation = rotation;
    e.opacity = 0.8;
    return e;
}

// Frames of a small design whose texts, turns and widths change from frame to frame, so that
// kept text blocks of one frame would show wrongly in another if they were mixed up.
std::vector<std::vector<CanvasElement>> frames() {
    std::vector<std::vector<CanvasElement>> out;
    for (int f = 0; f < 6; ++f) {
        out.push_back({
            shape(CanvasElement::ElementType::rectangle, {80, 60}, {90, 50}, f * 7.0),
            shape(CanvasElement::ElementType::ellipse, {230, 170}, {100, 70}, f * 11.0),
            text("Tavrello text block", {160, 60}, {120.0 + f * 10, 60}),
            text("Line one\nLine two", {100, 170}, {110, 70}, f * 15.0, TextAlignment::center),
            text("Overflowing words in a tiny box", {250, 60}, {40, 20}, 0, TextAlignment::trailing),
            text("Turned " + QString::number(f), {160, 120}, {100, 40}, 30.0 + f),
        });
    }
    return out;
}

QImage render(const std::vector<CanvasElement>& elements) {
    QImage image(320, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const CanvasElement& e : elements)
        paintCanvasElement(painter, e);
    return image;
}

int inkedPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    return n;
}

} // namespace

TEST(ElementPainting, SameFramesFromFreshThreadsAndFromSeveralAtOnce) {
    const auto design = frames();
    // Each reference frame is drawn on a thread of its own, with nothing kept from before.
    std::vector<QImage> reference(design.size());
    for (std::size_t i = 0; i < design.size(); ++i)
        std::thread([&, i] { reference[i] = render(design[i]); }).join();

    // Four threads draw every frame twice over, in different orders, all at once.
    constexpr int threads = 4;
    std::vector<std::vector<QImage>> drawn(threads, std::vector<QImage>(design.size() * 2));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (std::size_t round = 0; round < design.size() * 2; ++round) {
                const std::size_t frame = (round * (t + 1) + t) % design.size();
                drawn[t][round] = render(design[frame]);
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        for (std::size_t round = 0; round < design.size() * 2; ++round) {
            const std::size_t frame = (round * (t + 1) + t) % design.size();
            EXPECT_EQ(drawn[t][round], reference[frame]) << "thread " << t << " frame " << frame;
        }
    // And the calling thread, with its own kept blocks, draws them the same.
    for (std::size_t i = 0; i < design.size(); ++i)
        EXPECT_EQ(render(design[i]), reference[i]) << "frame " << i;
}

TEST(ElementPainting, TextIsCentredWrappedAndCutOffAtTheFrame) {
    struct Case {
        const char* name;
        CanvasElement element;
    };
    const std::vector<Case> cases = {
        {"plain", text("Hello", {160, 120}, {200, 100})},
        {"turned", text("Hello", {160, 120}, {200, 100}, 30)},
        {"overflowing", text("Overflowing words in a tiny box", {160, 120}, {60, 24})},
        {"overflowing and turned", text("Overflowing words in a tiny box", {160, 120}, {60, 24}, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = render({c.element});
        // Ink inside the frame, none outside it (the frame turned with the element).
        const QRect frame = elementToCanvasTransform(c.element)
                                .mapRect(QRectF(QPointF(0, 0), c.element.size))
                                .toAlignedRect()
                                .adjusted(-1, -1, 1, 1);
        EXPECT_GT(inkedPixels(image, frame), 20);
        EXPECT_EQ(inkedPixels(image, image.rect()), inkedPixels(image, frame.intersected(image.rect())));
    }

    // Centred vertically: as much room above the ink as below it.
    const QImage centred = render({text("Hello", {160, 120}, {200, 100})});
    int top = -1, bottom = -1;
    for (int y = 70; y < 170; ++y)
        if (inkedPixels(centred, QRect(60, y, 200, 1)) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0);
    EXPECT_NEAR(top - 70, 169 - bottom, 8);

    // Wrapped at the frame's width: the narrow frame's text takes more rows than the wide one's.
    auto inkedRows = [](const QImage& image) {
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += inkedPixels(image, QRect(0, y, image.width(), 1)) > 0 ? 1 : 0;
        return rows;
    };
    const QString words = "one two three four five six";
    EXPECT_GT(inkedRows(render({text(words, {160, 120}, {70, 200})})),
              2 * inkedRows(render({text(words, {160, 120}, {300, 200})})));
}

TEST(ElementPainting, RunOnPaintingThreadsRunsEveryPartOnPoolThreads) {
    for (int count : {1, 4, 64}) {
        std::vector<std::atomic<int>> runs(count);
        std::atomic<int> offPool = 0;
        runOnPaintingThreads(count, [&](int part) {
            ++runs[part];
            // Parts run here only when no pool thread was free; on a pool thread the
            // raster engine never hands a fill off.
            if (!QThreadPool::globalInstance()->contains(QThread::currentThread()))
                ++offPool;
        });
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << count << " parts, part " << i;
        if (count <= QThreadPool::globalInstance()->maxThreadCount()) {
            EXPECT_EQ(offPool.load(), 0) << count;
        }
    }
}
