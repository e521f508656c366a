// What the canvas shows at a time is what every export draws at that time: one track of
// each animatable property and stored value type, loaded into the editor as a file would
// be; the canvas read at 0, 0.5 and 1 s, then a still, an image-sequence frame and a movie
// frame (decoded by ffmpeg) of the same times measured for the element's box and colour.
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "canvas/DesignCanvasController.h"
#include "canvas/EditorFixture.h"
#include "export/CanvasImageRenderer.h"
#include "export/ExportCoordinator.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

using namespace tavrello;
using namespace tavrello::test;

namespace {

constexpr double times[] = {0.0, 0.5, 1.0};
constexpr QSize frameSize(320, 240);
const Color fill = Color::rgba(0.1, 0.3, 0.8);
const Color otherFill = Color::rgba(0.9, 0.2, 0.1);

struct Case {
    const char* name;
    CanvasElement::ElementType type;
    bool locked;
    const char* suffix;
    const char* valueType;
    QString from, to; // keyframe values at 0 and 1 s, as the file stores them
    // The element's expected values at a time, from those it rests with.
    std::function<void(CanvasElement&, double)> animate;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

const auto unchanged = [](CanvasElement&, double) {};

const Case cases[] = {
    {"position CGPoint", CanvasElement::ElementType::rectangle, false, "_position", "CGPoint",
     "{100.0,120.0}", "{220.0,100.0}",
     [](CanvasElement& e, double t) { e.position = QPointF(lerp(100, 220, t), lerp(120, 100, t)); }},
    {"size CGSize", CanvasElement::ElementType::rectangle, false, "_size", "CGSize", "{100.0,40.0}",
     "{200.0,120.0}",
     [](CanvasElement& e, double t) { e.size = QSizeF(lerp(100, 200, t), lerp(40, 120, t)); }},
    // The lock keeps the element's 5:2 whatever height the keyframes hold.
    {"size CGSize locked", CanvasElement::ElementType::rectangle, true, "_size", "CGSize", "{100.0,40.0}",
     "{200.0,200.0}",
     [](CanvasElement& e, double t) { e.size = QSizeF(lerp(100, 200, t), lerp(100, 200, t) * 0.4); }},
    {"width CGFloat", CanvasElement::ElementType::rectangle, false, "_size", "CGFloat", "100.0", "200.0",
     [](CanvasElement& e, double t) { e.size.setWidth(lerp(100, 200, t)); }},
    {"width CGFloat locked", CanvasElement::ElementType::rectangle, true, "_size", "CGFloat", "100.0",
     "200.0",
     [](CanvasElement& e, double t) { e.size = QSizeF(lerp(100, 200, t), lerp(100, 200, t) * 0.4); }},
    {"height CGFloat", CanvasElement::ElementType::rectangle, false, "_height", "CGFloat", "40.0", "100.0",
     [](CanvasElement& e, double t) { e.size.setHeight(lerp(40, 100, t)); }},
    {"height CGFloat locked", CanvasElement::ElementType::rectangle, true, "_height", "CGFloat", "40.0",
     "100.0", [](CanvasElement& e, double t) { e.size = QSizeF(lerp(40, 100, t) * 2.5, lerp(40, 100, t)); }},
    {"rotation Double", CanvasElement::ElementType::rectangle, false, "_rotation", "Double", "0.0", "90.0",
     [](CanvasElement& e, double t) { e.rotation = lerp(0, 90, t); }},
    {"colour Color", CanvasElement::ElementType::rectangle, false, "_color", "Color", "rgba(0.1,0.3,0.8,1.0)",
     "rgba(0.9,0.2,0.1,1.0)",
     [](CanvasElement& e, double t) {
         e.color = Color::rgba(lerp(fill.red, otherFill.red, t), lerp(fill.green, otherFill.green, t),
                               lerp(fill.blue, otherFill.blue, t));
     }},
    {"opacity Double", CanvasElement::ElementType::rectangle, false, "_opacity", "Double", "1.0", "0.25",
     [](CanvasElement& e, double t) { e.opacity = lerp(1, 0.25, t); }},
    {"font size CGFloat", CanvasElement::ElementType::text, false, "_fontSize", "CGFloat", "20.0", "60.0",
     [](CanvasElement& e, double t) { e.fontSize = lerp(20, 60, t); }},
    // Sizes outside what the inspector and the keyframe editor allow are held to 8-200.
    {"font size CGFloat held to range", CanvasElement::ElementType::text, false, "_fontSize", "CGFloat",
     "4.0", "300.0",
     [](CanvasElement& e, double t) { e.fontSize = std::clamp(lerp(4, 300, t), 8.0, 200.0); }},
    // Stored kinds no element field takes: the text is never played, point lists have no
    // field yet, and a rotation must be a Double.
    {"text String", CanvasElement::ElementType::text, false, "_text", "String", "A", "B", unchanged},
    {"path [CGPoint]", CanvasElement::ElementType::rectangle, false, "_path", "[CGPoint]", "[{0.0,0.0}]",
     "[{10.0,10.0}]", unchanged},
    {"rotation CGFloat", CanvasElement::ElementType::rectangle, false, "_rotation", "CGFloat", "0.0", "90.0",
     unchanged},
};

CanvasElement restingElement(const Case& c) {
    CanvasElement e(c.type, QPointF(160, 120), QSizeF(100, 40), QStringLiteral("Animated"));
    e.isAspectRatioLocked = c.locked;
    if (c.type == CanvasElement::ElementType::text) {
        // Tall enough for a line at the largest size: text is cut at its element's frame.
        e.size = QSizeF(300, 240);
        e.text = QStringLiteral("H");
        e.fontSize = 20;
        e.textAlignment = TextAlignment::center;
        e.color = Color::black();
    } else {
        e.color = fill;
    }
    return e;
}

QColor opaque(const Color& color, double opacity) {
    const QColor c = paintColor(color);
    const auto over = [opacity](int channel) { return int(std::lround(255 - (255 - channel) * opacity)); };
    return QColor(over(c.red()), over(c.green()), over(c.blue()));
}

int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

struct Measured {
    QRectF box; // pixel edges of what is covered at least half by the element
    QColor centre;
};

// The pixels nearer the element's colour than the white background, and the mean colour of
// the 5x5 pixels at their centre.
std::optional<Measured> measure(const QImage& frame, QColor ink) {
    const QImage image = frame.convertToFormat(QImage::Format_ARGB32);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(pixel(image, x, y), ink) < distance(pixel(image, x, y), Qt::white)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    const QRectF box(left, top, right - left + 1, bottom - top + 1);
    int r = 0, g = 0, b = 0;
    const QPoint c = box.center().toPoint();
    for (int y = c.y() - 2; y <= c.y() + 2; ++y)
        for (int x = c.x() - 2; x <= c.x() + 2; ++x) {
            const QColor p = pixel(image, x, y);
            r += p.red();
            g += p.green();
            b += p.blue();
        }
    return Measured{box, QColor(r / 25, g / 25, b / 25)};
}

// Where the element must show: its turned rectangle's bounds, or for the text "H" the ink
// of a capital at the element's font size, centred on the element.
QRectF expectedBox(const CanvasElement& e) {
    if (e.type == CanvasElement::ElementType::text) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(int(std::lround(e.fontSize)));
        const QSizeF ink = QFontMetricsF(font).tightBoundingRect(e.text).size();
        return QRectF(e.position - QPointF(ink.width(), ink.height()) / 2, ink);
    }
    const double angle = e.rotation * std::numbers::pi / 180;
    const double w = std::abs(e.size.width() * std::cos(angle)) + std::abs(e.size.height() * std::sin(angle));
    const double h = std::abs(e.size.width() * std::sin(angle)) + std::abs(e.size.height() * std::cos(angle));
    return QRectF(e.position.x() - w / 2, e.position.y() - h / 2, w, h);
}

void expectShows(const QImage& frame, const CanvasElement& expected, int colourTolerance, const char* what) {
    SCOPED_TRACE(what);
    const bool text = expected.type == CanvasElement::ElementType::text;
    const QColor colour = opaque(expected.color, expected.opacity);
    const std::optional<Measured> m = measure(frame, colour);
    ASSERT_TRUE(m.has_value()) << "the element is not in the frame";
    const QRectF want = expectedBox(expected);
    // Glyphs are hinted: their centre and height are what the font size decides.
    if (!text) {
        EXPECT_NEAR(m->box.width(), want.width(), 2.0);
        EXPECT_NEAR(m->box.center().x(), want.center().x(), 2.0);
        EXPECT_NEAR(m->box.center().y(), want.center().y(), 2.0);
        EXPECT_TRUE(near(m->centre, colour, colourTolerance))
            << m->centre.name().toStdString() << " for " << colour.name().toStdString();
    }
    EXPECT_NEAR(m->box.height(), want.height(), 2.0);
}

void expectSameValues(const CanvasElement& shown, const CanvasElement& expected) {
    EXPECT_EQ(shown.position, expected.position);
    EXPECT_NEAR(shown.size.width(), expected.size.width(), 1e-9);
    EXPECT_NEAR(shown.size.height(), expected.size.height(), 1e-9);
    EXPECT_NEAR(shown.rotation, expected.rotation, 1e-9);
    EXPECT_NEAR(shown.opacity, expected.opacity, 1e-9);
    EXPECT_NEAR(shown.fontSize, expected.fontSize, 1e-9);
    EXPECT_NEAR(shown.color.red, expected.color.red, 1e-9);
    EXPECT_NEAR(shown.color.green, expected.color.green, 1e-9);
    EXPECT_NEAR(shown.color.blue, expected.color.blue, 1e-9);
    EXPECT_EQ(shown.text, expected.text);
}

class AnimatedValuesAgree : public ::testing::TestWithParam<Case>, protected EditorSurroundings {
protected:
    DesignCanvasController canvas{appState, scheduler, dialogs};
    QTemporaryDir dir;
};

TEST_P(AnimatedValuesAgree, CanvasStillSequenceAndMovieShowTheSameElement) {
    const Case& c = GetParam();
    const CanvasElement rest = restingElement(c);
    ProjectData data;
    data.elements = {rest};
    data.canvasWidth = frameSize.width();
    data.canvasHeight = frameSize.height();
    data.tracks = {
        TrackData{uuidText(rest.id) + QLatin1String(c.suffix),
                  QLatin1String(c.valueType),
                  {{0.0, c.from, QStringLiteral("linear")}, {1.0, c.to, QStringLiteral("linear")}}}};
    canvas.applyProjectData(data);

    std::vector<CanvasElement> expected;
    for (double t : times) {
        SCOPED_TRACE(t);
        CanvasElement e = rest;
        c.animate(e, t);
        expected.push_back(e);
        canvas.animationController().seek(t);
        ASSERT_TRUE(canvas.element(rest.id));
        expectSameValues(*canvas.element(rest.id), e);
    }

    // The export starts from the editor as it stands, at the playhead's time.
    canvas.animationController().seek(0.5);
    ExportCoordinator coordinator(QString(), &canvas.animationController(), canvas.canvasElements(),
                                  QSizeF(frameSize), {});
    ExportCoordinator::ExportConfiguration config;
    config.width = frameSize.width();
    config.height = frameSize.height();
    config.frameRate = 2.0f;
    config.numberOfFrames = 3;
    config.includeAudio = false;
    config.format = ExportFormat::imageSequence(ImageFormat::png);
    config.outputURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("frames")));
    const auto sequence = coordinator.exportMedia(config);
    ASSERT_TRUE(sequence.ok()) << sequence.error().message.toStdString();
    config.format = ExportFormat::video();
    config.outputURL = QUrl::fromLocalFile(dir.filePath(QStringLiteral("movie.mov")));
    const auto movie = coordinator.exportMedia(config);
    ASSERT_TRUE(movie.ok()) << movie.error().message.toStdString();

    const FrameExporter::ElementsAtTime elementsAt = coordinator.getElements();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(times[i]);
        QStringList log;
        const std::optional<QImage> still = CanvasImageRenderer::render(
            elementsAt(MediaTime{i * 300, 600}), Qt::white, QSizeF(frameSize), 1.0, times[i], nullptr, &log);
        ASSERT_TRUE(still.has_value());
        expectShows(*still, expected[size_t(i)], 2, "still");
        const QImage sequenceFrame(
            dir.filePath(QStringLiteral("frames/") + FrameExporter::fileName("frame", i, ImageFormat::png)));
        ASSERT_FALSE(sequenceFrame.isNull());
        expectShows(sequenceFrame, expected[size_t(i)], 2, "image sequence");
        const std::optional<QImage> movieFrame = decodeMovieFrame(movie.value().toLocalFile(), i);
        ASSERT_TRUE(movieFrame.has_value());
        expectShows(*movieFrame, expected[size_t(i)], 8, "movie");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPropertyAndValueType, AnimatedValuesAgree, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& caseInfo) {
                             QString name = QString::fromLatin1(caseInfo.param.name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QString());
                             return name.toStdString();
                         });

} // namespace
