// The shared element painting function: its text blocks (wrapped, centred, cut off where
// they overflow, turned) and the same pixels from any thread, alone or several at once.
#include "export/ElementPainter.h"
#include "export/PaintingThreads.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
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

// A text element drawn from nothing kept: laid out afresh (wrapped at its width, each line's
// top on a whole pixel, the block centred vertically and cut off where it overflows) and,
// when turned, the outlines of all its glyphs filled at once.
// A text element's words laid out afresh, in one layout: its height and widest line.
struct UncachedBlock {
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
    double widest = 0;
};

UncachedBlock layOutUncached(const CanvasElement& e) {
    const QFont font = elementFont(e.fontSize);
    UncachedBlock block{
        std::make_unique<QTextLayout>(QString(e.text).replace(QLatin1Char('\n'), QChar::LineSeparator), font),
        0, 0};
    QTextLayout& layout = *block.layout;
    QTextOption option(textLineAlignment(e.textAlignment));
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double leading = QFontMetricsF(font).leading();
    double& height = block.height;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(e.size.width());
        if (line.lineNumber() > 0)
            height += leading;
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.height();
        block.widest = std::max(block.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return block;
}

void paintTextUncached(QPainter& painter, const CanvasElement& e) {
    const UncachedBlock block = layOutUncached(e);
    const QTextLayout& layout = *block.layout;
    const double height = block.height;
    const double widest = block.widest;
    const QPointF origin(0, (e.size.height() - height) / 2);
    const QRectF frame(QPointF(0, 0), e.size);
    painter.save();
    painter.setTransform(elementToCanvasTransform(e), true);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * std::clamp(e.opacity, 0.0, 1.0));
    painter.setPen(paintColor(e.color));
    if (height > frame.height() || widest > frame.width())
        painter.setClipRect(frame, Qt::IntersectClip);
    if (painter.deviceTransform().type() >= QTransform::TxRotate) {
        QPainterPath outline;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont rawFont = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                outline.addPath(rawFont.pathForGlyph(glyphs[i]).translated(positions[i]));
        }
        painter.fillPath(outline.translated(origin), painter.pen().brush());
    } else {
        layout.draw(&painter, origin);
    }
    painter.restore();
}

// A frame full of texts: tight and loose letter pairs, several lines, wrapped words, tiny
// and large sizes, every alignment, small and large turns, faded, on fractional positions,
// some overflowing their frames.
std::vector<CanvasElement> textHeavyFrame() {
    const std::vector<QString> strings = {
        "Label 127",     "AVAVAV WAVE",
        "illi rnrn mm",  "Line one\nLine two\nthree",
        "gjpqy ÅÉÎ ffi", "Wrapped words across several lines of a narrow frame",
        "0123456789",    "Tavrello"};
    std::vector<CanvasElement> out;
    for (int k = 0; k < 48; ++k) {
        const QPointF centre(30 + (k % 8) * 60 + 0.37 * k, 30 + (k / 8) * 55 + 0.61 * (k % 5));
        const QSizeF size(k % 7 == 3 ? 30 : 60 + 11 * (k % 4), k % 9 == 4 ? 12 : 40 + 7 * (k % 3));
        CanvasElement e = text(strings[k % strings.size()], centre, size, 0, TextAlignment(k % 3));
        e.fontSize = std::vector<double>{7, 9, 11, 14, 17, 23, 31, 48}[(k * 3) % 8];
        e.rotation = std::vector<double>{0, 0.3, 7, 30, 45, 90, 137.5, 180, -12, 271}[k % 10];
        e.opacity = k % 4 == 1 ? 0.55 : 1.0;
        e.color = Color::rgba(0.05 * (k % 5), 0.1, 0.3, 1);
        out.push_back(e);
    }
    return out;
}

// The frame drawn at a scale and a fractional offset (as an export fits the canvas into a
// movie frame), either by the shared painting function or from nothing kept, each element
// on a fresh thread.
QImage renderFrame(const std::vector<CanvasElement>& elements, double scale, bool uncached) {
    QImage image(int(std::ceil(520 * scale)), int(std::ceil(380 * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    painter.translate(0.25, 0.5);
    painter.scale(scale, scale);
    for (const CanvasElement& e : elements) {
        if (uncached) {
            // On a thread of its own: Qt's font engines, kept per thread, start afresh too.
            std::thread([&] { paintTextUncached(painter, e); }).join();
        } else {
            paintCanvasElement(painter, e);
        }
    }
    return image;
}

// What the calling thread draws, and what a fresh thread (nothing kept) draws.
QImage renderOnFreshThread(const std::vector<CanvasElement>& elements, double scale = 1) {
    QImage image;
    std::thread([&] { image = renderFrame(elements, scale, false); }).join();
    return image;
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

TEST(ElementPainting, KeptTextDrawsTheSamePixelsAsTextLaidOutAfresh) {
    const std::vector<CanvasElement> frame = textHeavyFrame();
    for (double scale : {1.0, 0.5, 1.25, 2.0}) {
        SCOPED_TRACE(scale);
        const QImage uncached = renderFrame(frame, scale, true);
        // Twice: the first draw keeps what the second reuses.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage cached = renderFrame(frame, scale, false);
            EXPECT_EQ(cached, uncached) << "pass " << pass;
        }
    }
    // Frame after frame of a turning, moving and fading text, as a movie draws it.
    for (int f = 0; f < 12; ++f) {
        std::vector<CanvasElement> moved = frame;
        for (CanvasElement& e : moved) {
            e.rotation += 14.5 * f;
            e.position += QPointF(0.37 * f, -0.21 * f);
            e.opacity = 1.0 - 0.02 * f;
        }
        ASSERT_EQ(renderFrame(moved, 1.0, false), renderFrame(moved, 1.0, true)) << "frame " << f;
    }
}

TEST(ElementPainting, AChangedTextIsDrawnAsANewOne) {
    struct Case {
        const char* name;
        std::function<void(CanvasElement&)> change;
        double scale = 1;
        // Whether the change shows (a centred text stays where it was in a taller frame).
        bool shows = true;
    };
    const std::vector<Case> cases = {
        {"string", [](CanvasElement& e) { e.text = "Another text here"; }},
        {"size", [](CanvasElement& e) { e.fontSize = 21; }},
        {"colour", [](CanvasElement& e) { e.color = Color::rgba(0.8, 0.1, 0.1, 1); }},
        {"alignment", [](CanvasElement& e) { e.textAlignment = TextAlignment::trailing; }},
        {"width", [](CanvasElement& e) { e.size.setWidth(70); }},
        {"height", [](CanvasElement& e) { e.size.setHeight(81.5); }, 1, false},
        {"turn", [](CanvasElement& e) { e.rotation += 40; }},
        {"painter scale", [](CanvasElement&) {}, 0.6, false},
    };
    for (double rotation : {0.0, 25.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rotation != 0 ? ", turned" : ""));
            CanvasElement before =
                text("Kept text block", {160, 120}, {150, 70}, rotation, TextAlignment::center);
            CanvasElement after = before;
            c.change(after);
            // This thread keeps the block drawn before; a fresh thread keeps nothing.
            const QImage first = renderFrame({before}, 1, false);
            const QImage changed = renderFrame({after}, c.scale, false);
            EXPECT_EQ(changed, renderOnFreshThread({after}, c.scale));
            if (c.shows) {
                EXPECT_NE(changed, first);
            }
        }
    }
}

namespace {

// Words that never repeat in the same order, as prose: words of 1 to 12 letters, now and then
// ending a sentence or a paragraph.
QString prose(int length, quint32 seed) {
    QString words;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    while (words.size() < length) {
        const int letters = 1 + int(next() % 12);
        for (int i = 0; i < letters; ++i)
            words += QLatin1Char(char('a' + next() % 26));
        const quint32 end = next() % 100;
        words += end < 6 ? QStringLiteral(". ") : end < 7 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    words.truncate(length);
    return words;
}

// Draws a long text, places carets in it and takes its box, laid out afresh and after each of a
// series of edits, against one layout of the whole text.
void checkLongText(const QString& start) {
    const std::vector<std::pair<const char*, std::function<void(QString&)>>> edits = {
        {"laid out afresh", [](QString&) {}},
        {"typed at the start", [](QString& t) { t.prepend("Start "); }},
        {"typed within", [](QString& t) { t.insert(12000, 'x'); }},
        {"a word taken out", [](QString& t) { t.remove(6000, 40); }},
        {"a line feed", [](QString& t) { t.insert(18000, '\n'); }},
        {"typed at the end", [](QString& t) { t.append(" end"); }},
        {"pasted within", [](QString& t) { t.insert(3000, prose(5000, 99)); }},
        {"cut back to an ordinary length", [](QString& t) { t.truncate(3000); }},
    };
    for (const TextAlignment alignment :
         {TextAlignment::leading, TextAlignment::center, TextAlignment::trailing}) {
        CanvasElement e = text(start, {260, 190}, {230.5, 300}, 0, alignment);
        for (const auto& [what, edit] : edits) {
            SCOPED_TRACE(std::string(what) + ", alignment " + std::to_string(int(alignment)));
            edit(e.text);
            ASSERT_TRUE(renderFrame({e}, 1, false) == renderFrame({e}, 1, true)) << "drawn otherwise";
            const UncachedBlock whole = layOutUncached(e);
            const QPointF origin(0, (e.size.height() - whole.height) / 2);
            for (int at = 0; at <= e.text.size();
                 at += (at + 101 > e.text.size() && at < e.text.size()) ? int(e.text.size()) - at : 101) {
                const std::optional<QLineF> caret = textCaretLine(e, at);
                ASSERT_TRUE(caret) << at;
                const QTextLine line = whole.layout->lineForTextPosition(at);
                const double x = line.cursorToX(at);
                ASSERT_NEAR(caret->x1(), x, 1e-6) << "caret at " << at;
                ASSERT_NEAR(caret->y1(), origin.y() + line.y(), 1e-6) << "caret at " << at;
                ASSERT_NEAR(caret->length(), line.height(), 1e-6) << "caret at " << at;
            }
            QRectF bounds;
            for (int i = 0; i < whole.layout->lineCount(); ++i)
                bounds |= whole.layout->lineAt(i).naturalTextRect();
            const std::optional<QRectF> box = textBlockBox(e);
            ASSERT_TRUE(box);
            EXPECT_NEAR(box->top(), bounds.translated(origin).top(), 1e-6);
            EXPECT_NEAR(box->bottom(), bounds.translated(origin).bottom(), 1e-6);
            EXPECT_NEAR(box->left(), bounds.left(), 1e-6);
            EXPECT_NEAR(box->right(), bounds.right(), 1e-6);
        }
    }
}

} // namespace

// A long text is laid out in pieces, and again only where an edit changed it, yet its lines
// are the ones one layout of the whole text gives: drawn the same to the pixel, its caret at
// the same places and its box the same, laid out afresh and after each of a series of edits
// (typed at its start, within and at its end, a line feed, words taken out, a paste, and cut
// back to an ordinary length).
TEST(ElementPainting, ALongTextIsLaidOutAsOneLayoutOfItWouldBe) {
    // Prose, and words pasted again and again (whose lines repeat, and after a word typed at
    // the start never again start where they did).
    QString repeated;
    while (repeated.size() < 24000)
        repeated += QStringLiteral("a long text pasted whole, every word of it kept ");
    for (const QString& start : {prose(24000, 7), repeated})
        checkLongText(start);

    // Turned, from the outlines of its glyphs.
    CanvasElement turned = text(repeated, {260, 190}, {230.5, 300}, 30, TextAlignment::center);
    EXPECT_TRUE(renderFrame({turned}, 1, false) == renderFrame({turned}, 1, true))
        << "turned, drawn otherwise";

    // A run of more characters than a line holds at most, with no place to break, is broken
    // there: its caret after that many characters lies on the next line.
    CanvasElement run = text(QString(40000, 'x') + " tail", {260, 190}, {230, 300});
    const std::optional<QLineF> first = textCaretLine(run, 0);
    const std::optional<QLineF> before = textCaretLine(run, 16383);
    const std::optional<QLineF> after = textCaretLine(run, 16384 + 1);
    ASSERT_TRUE(first && before && after);
    EXPECT_EQ(before->y1(), first->y1());
    EXPECT_GT(after->y1(), before->y1());
    EXPECT_GT(inkedPixels(renderFrame({run}, 1, false), QRect(145, 40, 230, 300)), 100) << "the run is drawn";
}

// An unturned rectangle filled straight in canvas coordinates draws the pixels the placed
// drawing does, at a zoom and on fractional places too; anything else is left to the placed
// drawing.
TEST(ElementPainting, AnUnturnedRectangleFilledStraightDrawsWhatThePlacedDrawingDoes) {
    struct Case {
        QPointF centre;
        QSizeF size;
        double rotation;
        double opacity;
    };
    const Case cases[] = {
        {{40, 30}, {2, 2}, 0, 1},
        {{60.3, 45.7}, {17.25, 9.5}, 0, 0.8},
        {{10, 10}, {40, 30}, std::nan(""), 1}, // a rotation that is not a number turns nothing
        {{90.5, 20.25}, {0.4, 0.4}, 0, std::nan("")},
        {{70, 70}, {0, 12}, 0, 1},
        {{-5.5, 100.2}, {30, 20}, 0, 2.0},
    };
    for (const QTransform& canvas : {QTransform(), QTransform::fromTranslate(3.5, 7.25).scale(1.37, 1.37)}) {
        QImage straight(160, 140, QImage::Format_ARGB32_Premultiplied);
        QImage placed = straight;
        straight.fill(Qt::white);
        placed.fill(Qt::white);
        QPainter s(&straight);
        QPainter p(&placed);
        for (QPainter* painter : {&s, &p}) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setTransform(canvas);
        }
        for (const Case& c : cases) {
            CanvasElement e = shape(CanvasElement::ElementType::rectangle, c.centre, c.size, c.rotation);
            e.opacity = c.opacity;
            EXPECT_TRUE(paintUnturnedRectangle(s, e));
            p.save();
            p.setTransform(elementToCanvasTransform(e), true);
            paintElementContent(p, e);
            p.restore();
        }
        s.end();
        p.end();
        EXPECT_EQ(straight, placed) << "at the zoom " << canvas.m11();
    }

    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QImage blank = image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    EXPECT_FALSE(paintUnturnedRectangle(
        painter, shape(CanvasElement::ElementType::rectangle, {20, 20}, {10, 10}, 15)));
    EXPECT_FALSE(
        paintUnturnedRectangle(painter, shape(CanvasElement::ElementType::ellipse, {20, 20}, {10, 10}, 0)));
    EXPECT_FALSE(paintUnturnedRectangle(painter, text("Words", {20, 20}, {30, 20})));
    painter.setRenderHint(QPainter::Antialiasing, false);
    EXPECT_FALSE(
        paintUnturnedRectangle(painter, shape(CanvasElement::ElementType::rectangle, {20, 20}, {10, 10}, 0)));
    painter.end();
    EXPECT_EQ(image, blank);
}
