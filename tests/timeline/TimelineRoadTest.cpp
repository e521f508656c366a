// Starts the application in a real X window (Xvfb) and lets the driver walk the keyframe road:
// a rectangle gets a second position keyframe at 1 s with an easing from the timeline, plays,
// is saved and reopened. Checks what the driver reports, the saved project file, and the
// screenshots of the add sheet, the panel, the keyframe inspector and the curve editor
// (kept in timeline-road-screenshots/ beside the test).
#include "support/RoadRun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello::test::road;
using tavrello::test::XvfbDisplay;

namespace {
QString outputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("timeline-road-screenshots"));
}
} // namespace

TEST(TimelineRoad, KeyframeAddedFromTheTimelineSurvivesSaveAndReopen) {
    XvfbDisplay xvfb(1400, 1000);
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.error().toStdString();
    QTemporaryDir home;
    const RoadRun road = runRoad(xvfb, TAVRELLO_TIMELINE_ROAD, home.path(), outputFolder(), 120000);
    ASSERT_TRUE(road.failure.isEmpty()) << road.failure.toStdString() << "\n"
                                        << road.transcript().toStdString();
    ASSERT_TRUE(road.done) << "the road did not finish\n" << road.transcript().toStdString();

    // What the user entered: the rectangle's resting place at 0 and the new place at 1 s.
    const QStringList start = road.value("START");
    const QStringList target = road.value("TARGET");
    ASSERT_EQ(start.size(), 2);
    ASSERT_EQ(target.size(), 2);
    const double x0 = start[0].toDouble(), y0 = start[1].toDouble();
    const double x1 = target[0].toDouble(), y1 = target[1].toDouble();

    // Playing from the start moved the rectangle towards the new keyframe, on several frames.
    const QStringList played = road.value("PLAYED");
    ASSERT_EQ(played.size(), 3);
    EXPECT_GE(played[0].toInt(), 4) << "distinct positions seen while playing";
    EXPECT_LT(played[1].toDouble(), played[2].toDouble());
    EXPECT_GE(played[1].toDouble(), x0 - 1e-6);
    EXPECT_LE(played[2].toDouble(), x1 + 1e-6);

    // The reopened editor holds the same two keyframes, the second with its easing.
    const QList<QStringList> keyframes = road.values.value("KEYFRAME");
    ASSERT_EQ(keyframes.size(), 2) << road.transcript().toStdString();
    const QStringList first = keyframes[0];
    const QStringList second = keyframes[1];
    ASSERT_GE(first.size(), 4);
    ASSERT_GE(second.size(), 4);
    EXPECT_DOUBLE_EQ(first[0].toDouble(), 0.0);
    EXPECT_NEAR(first[1].toDouble(), x0, 1e-6);
    EXPECT_NEAR(first[2].toDouble(), y0, 1e-6);
    EXPECT_DOUBLE_EQ(second[0].toDouble(), 1.0);
    EXPECT_NEAR(second[1].toDouble(), x1, 1e-6);
    EXPECT_NEAR(second[2].toDouble(), y1, 1e-6);
    EXPECT_EQ(second.mid(3).join(' '), "Ease Out");

    // The project file on disk holds them too.
    const QStringList file = road.value("FILE");
    const QStringList element = road.value("ELEMENT");
    ASSERT_EQ(element.size(), 1);
    ASSERT_FALSE(file.isEmpty());
    QFile saved(file.join(' '));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << file.join(' ').toStdString();
    const QJsonObject project = QJsonDocument::fromJson(saved.readAll()).object();
    QJsonArray savedKeyframes;
    for (const QJsonValue& track : project.value("tracks").toArray())
        if (track.toObject().value("id").toString() == element[0] + "_position")
            savedKeyframes = track.toObject().value("keyframes").toArray();
    ASSERT_EQ(savedKeyframes.size(), 2);
    EXPECT_EQ(savedKeyframes[1].toObject().value("time").toDouble(), 1.0);
    EXPECT_EQ(savedKeyframes[1].toObject().value("easing").toString(), "easeOut")
        << savedKeyframes[1].toObject().value("easing").toString().toStdString();

    // Screenshots: each stop shows painted widgets, not blank regions.
    for (const char* name : {"keyframe-sheet", "after-play", "reopened", "curve-editor"}) {
        ASSERT_TRUE(road.shots.contains(name)) << name;
        ASSERT_FALSE(road.shots[name].isNull()) << name;
    }
    struct Region {
        const char* shot;
        const char* widget;
        double minForeground;
        int minColours;
    };
    for (const Region& r :
         {Region{"keyframe-sheet", "sheet", 0.03, 10}, Region{"after-play", "panel", 0.05, 20},
          Region{"reopened", "panel", 0.05, 20}, Region{"reopened", "inspector", 0.02, 10},
          Region{"curve-editor", "curve", 0.05, 20}, Region{"curve-editor", "curve-graph", 0.02, 5}}) {
        const QImage part = crop(road, outputFolder(), r.shot, r.widget);
        ASSERT_FALSE(part.isNull()) << r.shot << " " << r.widget;
        const Contents c = contentsOf(part);
        EXPECT_GE(c.foreground, r.minForeground) << r.shot << " " << r.widget;
        EXPECT_GE(c.colours, r.minColours) << r.shot << " " << r.widget;
    }
    // The ruler draws every half-second tick: the pixels at each tick are clearly darker than
    // the ruler between ticks (the playhead's neighbourhood left out).
    const QImage ruler = crop(road, outputFolder(), "reopened", "ruler");
    ASSERT_FALSE(ruler.isNull());
    const QList<QStringList> halfTicks = road.values.value("HALFTICK");
    ASSERT_GE(halfTicks.size(), 3);
    auto darkest = [&](double x) {
        int lowest = 255;
        for (int px = int(std::floor(x - 1)); px <= int(std::ceil(x + 1)); ++px)
            for (int py = 6; py < 10; ++py)
                if (px >= 0 && px < ruler.width() && py < ruler.height())
                    lowest = std::min(lowest, qGray(ruler.pixel(px, py)));
        return lowest;
    };
    int checked = 0;
    for (const QStringList& tick : halfTicks) {
        ASSERT_EQ(tick.size(), 3);
        const double x = tick[0].toDouble(), between = tick[1].toDouble(), playhead = tick[2].toDouble();
        if (std::abs(x - playhead) < 4 || std::abs(between - playhead) < 4 || between >= ruler.width())
            continue;
        EXPECT_GE(darkest(between) - darkest(x), 40) << "half-second tick at x " << x;
        ++checked;
    }
    EXPECT_GE(checked, 3);

    // The reopened lane draws its keyframes in the lane blue, the selected one filled.
    const QImage lane = crop(road, outputFolder(), "reopened", "lane");
    ASSERT_FALSE(lane.isNull());
    EXPECT_GT(countNear(lane, QColor(10, 132, 255), 30), 60);
    keepScreenshots(outputFolder(), QStringLiteral("timeline-road-"));
}
