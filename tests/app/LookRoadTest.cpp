// Light and dark as a person sees them: the application in a real X window (Xvfb) walks the
// road of LookRoadMain.cpp twice, once started in the light appearance and switched to dark
// inside the editor, once started dark and switched to light. At every stop (home screen,
// editor with a selection, timeline, preferences, and the same after the switch) the
// screenshot is checked: the view's background is of the appearance in force, every widget
// that shows a text or an icon has pixels that stand out from its own background by a real
// contrast, the square of every check box, the circle of every radio button and the groove of
// every slider stand out 3:1 from what lies around them, and no text under the view has a
// character that would be drawn as an empty box.
// Screenshots are kept in look-road-screenshots/ beside the test.
#include "support/RoadRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello::test;
using namespace tavrello::test::road;

namespace {

QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("look-road-screenshots"));
}

// Relative luminance of an sRGB colour (0 black … 1 white).
double luminance(QRgb p) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(p)) + 0.7152 * linear(qGreen(p)) + 0.0722 * linear(qBlue(p));
}

double contrastRatio(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QRgb mostCommonColour(const QImage& image) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return best;
}

// The strongest contrast any pixel of the image has with the image's own background (its
// most common colour). A text or icon drawn in its background's colour, or not drawn at all,
// leaves about 1; black text on white gives 21.
double strongestContrast(const QImage& image) {
    const QRgb background = mostCommonColour(image);
    double strongest = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixel(x, y), background));
    return strongest;
}

// How far a control's mark (a check box's square, a radio button's circle, a slider's empty
// groove: drawn at the edge of its rectangle) stands out from what lies around it: the strongest
// contrast of a pixel of the rectangle's outer two-pixel band against the most common colour of
// the three-pixel ring outside the rectangle. An outline in (nearly) the background's colour
// leaves about 1.
double markContrast(const QImage& screen, const QRect& mark) {
    const QRect around = mark.adjusted(-3, -3, 3, 3).intersected(screen.rect());
    QHash<QRgb, int> ring;
    for (int y = around.top(); y <= around.bottom(); ++y)
        for (int x = around.left(); x <= around.right(); ++x)
            if (!mark.contains(x, y))
                ++ring[screen.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = ring.begin(); it != ring.end(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const QRect inner = mark.adjusted(2, 2, -2, -2);
    double strongest = 1.0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x)
            if (screen.rect().contains(x, y) && !inner.contains(x, y))
                strongest = std::max(strongest, contrastRatio(screen.pixel(x, y), background));
    return strongest;
}

// Enabled texts and icons need the contrast asked of large text and interface symbols; a
// disabled one is dimmed on purpose but must still be seen.
constexpr double enabledContrast = 3.0;
constexpr double disabledContrast = 2.0;
// The marks of check boxes, radio buttons and sliders are interface components: 3:1.
constexpr double markContrastNeeded = 3.0;

// Share of the pixels of a rectangle that two screenshots show alike.
double sameShare(const QImage& a, const QImage& b, const QRect& area) {
    const QRect common = area & a.rect() & b.rect();
    if (common.isEmpty())
        return 0;
    qint64 same = 0;
    for (int y = common.top(); y <= common.bottom(); ++y)
        for (int x = common.left(); x <= common.right(); ++x)
            same += a.pixel(x, y) == b.pixel(x, y);
    return double(same) / (qint64(common.width()) * common.height());
}

// The preferences sheet leaves the design in view: no element of it lies under the sheet, and
// the canvas shows each element as it did before the sheet opened (at the timeline stop, in the
// same appearance: nothing of the design changed).
void checkDesignInView(const RoadRun& road, const QString& stop, const QString& before) {
    SCOPED_TRACE(stop.toStdString());
    const QRect sheet = road.rects.value(stop + QStringLiteral("/view"));
    ASSERT_FALSE(sheet.isEmpty());
    int elements = 0;
    for (auto it = road.rects.begin(); it != road.rects.end(); ++it) {
        if (!it.key().startsWith(stop + QStringLiteral("/design.")))
            continue;
        ++elements;
        EXPECT_FALSE(it.value().intersects(sheet))
            << it.key().toStdString() << " lies under the sheet: the canvas shows nothing of it";
        if (!before.isEmpty()) {
            const QRect was = road.rects.value(before + it.key().mid(stop.size()));
            EXPECT_EQ(was, it.value()) << "the element moved";
            EXPECT_GT(sameShare(road.shots.value(before), road.shots.value(stop), it.value()), 0.98)
                << it.key().toStdString() << " is not shown as it was before the sheet opened";
        }
    }
    EXPECT_GE(elements, 2) << "the design's elements were not reported";
}

void checkRoad(const char* start, const char* other) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const QString folder = outputFolder() + '/' + QString::fromLatin1(start) + QStringLiteral("-start");
    QDir(folder).removeRecursively(); // no crop of an earlier run is taken for this one's
    const RoadRun road = runRoad(xvfb, TAVRELLO_LOOK_ROAD, home.path(), folder, 120000,
                                 {{QStringLiteral("TAVRELLO_LOOK_START"), QString::fromLatin1(start)}});
    keepScreenshots(folder, QStringLiteral("look-road-%1-start-").arg(QString::fromLatin1(start)));
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();

    for (const auto& missing : road.values.value(QStringLiteral("MISSING")))
        ADD_FAILURE() << "a glyph would be an empty box at " << missing.join(' ').toStdString();

    checkDesignInView(road, QStringLiteral("%1-preferences").arg(start),
                      QStringLiteral("%1-timeline").arg(start));
    checkDesignInView(road, QStringLiteral("%1-preferences-switched").arg(other), QString());

    const QStringList stops = {QStringLiteral("%1-home").arg(start),
                               QStringLiteral("%1-editor").arg(start),
                               QStringLiteral("%1-timeline").arg(start),
                               QStringLiteral("%1-preferences").arg(start),
                               QStringLiteral("%1-preferences-switched").arg(other),
                               QStringLiteral("%1-editor-switched").arg(other),
                               QStringLiteral("%1-home-switched").arg(other)};
    for (const QString& stop : stops) {
        SCOPED_TRACE(stop.toStdString());
        ASSERT_TRUE(road.shots.contains(stop)) << "no screenshot";
        const bool dark = stop.startsWith(QLatin1String("dark"));
        ASSERT_FALSE(crop(road, folder, stop, QStringLiteral("view")).isNull());
        const QImage chrome = crop(road, folder, stop, QStringLiteral("chrome"));
        ASSERT_FALSE(chrome.isNull());
        const double background = luminance(mostCommonColour(chrome));
        EXPECT_TRUE(dark ? background < 0.1 : background > 0.5)
            << "the view's background has luminance " << background << " in the " << (dark ? "dark" : "light")
            << " appearance";

        int widgets = 0;
        int marks = 0;
        const QString prefix = stop + '/';
        for (auto it = road.rects.begin(); it != road.rects.end(); ++it) {
            if (!it.key().startsWith(prefix) || it.key() == prefix + QStringLiteral("view") ||
                it.key() == prefix + QStringLiteral("chrome") ||
                it.key().startsWith(prefix + QStringLiteral("design.")))
                continue;
            ++widgets;
            const QString widget = it.key().mid(prefix.size());
            if (widget.endsWith(QLatin1String(".i"))) {
                ++marks;
                const double contrast = markContrast(road.shots.value(stop), it.value());
                if (contrast < markContrastNeeded) {
                    road.shots.value(stop)
                        .copy(it.value().adjusted(-3, -3, 3, 3))
                        .save(folder + '/' + stop + QStringLiteral("-faint-") + widget +
                              QStringLiteral(".png"));
                    ADD_FAILURE() << widget.toStdString() << " stands out from what lies around it by "
                                  << contrast << ":1 only (" << markContrastNeeded << ":1 needed)";
                }
                continue;
            }
            QImage part = road.shots.value(stop).copy(it.value().intersected(road.shots.value(stop).rect()));
            // Inside the frame a style draws around fields and buttons: the frame alone is not a text.
            const int inset = std::min({3, (part.width() - 4) / 4, (part.height() - 4) / 4});
            if (inset > 0)
                part = part.copy(part.rect().adjusted(inset, inset, -inset, -inset));
            const double needed = widget.endsWith(QLatin1String(".d")) ? disabledContrast : enabledContrast;
            const double contrast = strongestContrast(part);
            if (contrast < needed) {
                part.save(folder + '/' + stop + QStringLiteral("-faint-") + widget + QStringLiteral(".png"));
                ADD_FAILURE() << widget.toStdString() << " stands out from its background by " << contrast
                              << ":1 only (" << needed << ":1 needed)";
            }
        }
        EXPECT_GT(widgets, 3) << "too few widgets were reported";
        // The editor's inspector has its sliders; the preferences their check boxes, radio
        // buttons and slider.
        if (stop.contains(QLatin1String("preferences"))) {
            EXPECT_GE(marks, 5) << "too few check boxes, radio buttons and sliders were reported";
        } else if (stop.contains(QLatin1String("editor"))) {
            EXPECT_GE(marks, 1) << "the inspector's sliders were not reported";
        }
    }
}

} // namespace

TEST(LookRoad, StartedLightAndSwitchedToDarkInTheEditorEveryTextAndIconStandsOut) {
    checkRoad("light", "dark");
}

TEST(LookRoad, StartedDarkAndSwitchedToLightInTheEditorEveryTextAndIconStandsOut) {
    checkRoad("dark", "light");
}
