/*
 * Checks how audio markers are ordered and numbered, and how their times become keyframes on
 * animation tracks. Tracks are registered on a clock under a string id, and the marker manager
 * built on that same clock reaches them by id, so a test can write through the manager and read
 * back from the clock. Keyframe values come from the track's own interpolation, from a default for
 * the property when the track is empty, or from a list the caller supplies. The returned count is
 * the number of keyframes added, which can be lower than the number of markers.
 */
#include "audio/AudioMarkerManager.h"

#include <gtest/gtest.h>

using namespace tavrello;
using PT = AnimatableProperty::PropertyType;

namespace {

// The clock is declared before the manager because members are initialised in declaration order
// and the manager is constructed from it.
struct Markers {
    AnimationController clock;
    AudioMarkerManager markers{clock};
    QString id = uuidText(QUuid::createUuid());
    void at(std::initializer_list<double> times) {
        for (double t : times)
            markers.addMarker(t, QString(), markerBlue());
    }
};

// The track must already exist under this id with value type T, since the lookup result is
// dereferenced directly. Times and values are copied into pairs, in the track's order.
template <class T> std::vector<std::pair<double, T>> keyframesOf(AnimationController& c, const QString& id) {
    std::vector<std::pair<double, T>> out;
    for (const auto& k : c.getTrack<T>(id)->keyframes())
        out.emplace_back(k.time, k.value);
    return out;
}

} // namespace

TEST(AudioMarkerManager, MarkersStayInTimeOrderWithEqualTimesInTheOrderAdded) {
    Markers m;
    m.markers.addMarker(2.0, QStringLiteral("a"), markerBlue());
    m.markers.addMarker(1.0, QStringLiteral("b"), markerBlue());
    m.markers.addMarker(1.0, QStringLiteral("c"), markerBlue());
    QStringList labels;
    for (const AudioMarker& marker : m.markers.markers())
        labels << marker.label;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
    // The order is now b, c, a, so index 1 is c, the later of the two markers at 1.0.
    m.markers.removeMarker(m.markers.markers()[1].id);
    EXPECT_EQ(m.markers.markers().size(), 2u);
    // Two markers remain, so the new one is number 3 although three were added before. Its time of
    // 0.5 puts it at the front.
    m.markers.addNumberedMarker(0.5);
    EXPECT_EQ(m.markers.markers().front().label, QStringLiteral("Marker 3"));
    m.markers.clearMarkers();
    m.markers.addNumberedMarker(0.5);
    EXPECT_EQ(m.markers.markers().front().label, QStringLiteral("Marker 1"));
}

TEST(AudioMarkerManager, RotationTrackGetsTheInterpolatedValuesAtTheMarkers) {
    Markers m;
    auto track = m.clock.addTrack<double>(m.id, [](const double&) {});
    track->addKeyframe({0.0, 0.0, EasingFunction::linear()});
    track->addKeyframe({2.0, 90.0, EasingFunction::linear()});
    m.at({0.5, 1.0});
    // The line from 0 to 90 over two seconds gives 90 * 0.5 / 2 = 22.5 at 0.5 and 45 at 1.0. The
    // original keyframes stay at indices 0 and 3.
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(m.id, PT::rotation(), EasingFunction::linear()), 2);
    const auto k = keyframesOf<double>(m.clock, m.id);
    ASSERT_EQ(k.size(), 4u);
    EXPECT_DOUBLE_EQ(k[1].first, 0.5);
    EXPECT_DOUBLE_EQ(k[1].second, 22.5);
    EXPECT_DOUBLE_EQ(k[2].first, 1.0);
    EXPECT_DOUBLE_EQ(k[2].second, 45.0);
    EXPECT_EQ(m.markers.markers().size(), 2u) << "markers are not used up";
}

TEST(AudioMarkerManager, EmptyTracksTakeEachTypesRestingValue) {
    Markers m;
    m.at({0.5, 1.0, 1.5});
    const QString opacity = m.id + QStringLiteral("_opacity");
    const QString position = m.id + QStringLiteral("_position");
    const QString size = m.id + QStringLiteral("_size");
    const QString scale = m.id + QStringLiteral("_fontSize");
    const QString custom = m.id + QStringLiteral("_path");
    const QString color = m.id + QStringLiteral("_color");
    m.clock.addTrack<double>(opacity, [](const double&) {});
    m.clock.addTrack<QPointF>(position, [](const QPointF&) {});
    m.clock.addTrack<QSizeF>(size, [](const QSizeF&) {});
    // Scale is written to a CGFloat track, a different value type from the double that opacity and
    // rotation use.
    m.clock.addTrack<CGFloat>(scale, [](const CGFloat&) {});
    m.clock.addTrack<PointArray>(custom, [](const PointArray&) {});
    m.clock.addTrack<Color>(color, [](const Color&) {});
    const auto ease = EasingFunction::easeIn();
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(opacity, PT::opacity(), ease), 3);
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(position, PT::position(), ease), 3);
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(size, PT::size(), ease), 3) << "size tracks hold sizes";
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(scale, PT::scale(), ease), 3);
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(custom, PT::custom(ValueKind::string), ease), 3);
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(color, PT::color(), ease), 3);
    // With no keyframes to interpolate, opacity and scale rest at 1, position and size at zero, a
    // path at no points and a colour at black.
    EXPECT_DOUBLE_EQ(keyframesOf<double>(m.clock, opacity)[2].second, 1.0);
    EXPECT_EQ(keyframesOf<QPointF>(m.clock, position)[0].second, QPointF(0, 0));
    EXPECT_EQ(keyframesOf<QSizeF>(m.clock, size)[1].second, QSizeF(0, 0));
    EXPECT_DOUBLE_EQ(keyframesOf<CGFloat>(m.clock, scale)[0].second.value, 1.0);
    EXPECT_TRUE(keyframesOf<PointArray>(m.clock, custom)[0].second.empty());
    EXPECT_EQ(keyframesOf<Color>(m.clock, color)[0].second, Color::black());
    EXPECT_EQ(m.clock.getTrack<double>(opacity)->keyframes()[0].easingFunction, ease);
}

TEST(AudioMarkerManager, MissingOrMismatchedTracksAddNothing) {
    Markers m;
    m.at({1.0});
    const QString size = m.id + QStringLiteral("_size");
    const QString lengths = m.id + QStringLiteral("_fontSize");
    m.clock.addTrack<QSizeF>(size, [](const QSizeF&) {});
    m.clock.addTrack<CGFloat>(lengths, [](const CGFloat&) {});
    struct Case {
        QString track;
        PT type;
    };
    // The first case has no track at all. The others name a real track whose value type differs
    // from what the property needs, for example rotation, which needs double, on a CGFloat track.
    for (const Case& c :
         {Case{QStringLiteral("nope"), PT::position()}, Case{size, PT::scale()},
          Case{lengths, PT::rotation()}, Case{lengths, PT::size()}, Case{size, PT::custom(ValueKind::point)}})
        EXPECT_EQ(m.markers.createKeyframesFromMarkers(c.track, c.type, EasingFunction::linear()), 0)
            << c.track.toStdString();
    // A zero return alone would not show that the tracks were left untouched, so their counts are
    // checked too.
    EXPECT_EQ(m.clock.getTrack<QSizeF>(size)->keyframeCount(), 0u);
    EXPECT_EQ(m.clock.getTrack<CGFloat>(lengths)->keyframeCount(), 0u);

    Markers none;
    EXPECT_EQ(none.markers.createKeyframesFromMarkers(QStringLiteral("any"), PT::position(),
                                                      EasingFunction::linear()),
              0);
}

TEST(AudioMarkerManager, MarkersOnExistingKeyframeTimesOrOnOneTimeAddOnce) {
    Markers m;
    auto track = m.clock.addTrack<double>(m.id, [](const double&) {});
    track->addKeyframe({1.0, 10.0, EasingFunction::linear()});
    // The marker at 1.0 meets the existing keyframe and the second at 2.0 meets the one just
    // added, so three markers add one keyframe.
    m.at({1.0, 2.0, 2.0});
    EXPECT_EQ(m.markers.createKeyframesFromMarkers(m.id, PT::rotation(), EasingFunction::linear()), 1);
    EXPECT_EQ(track->keyframeCount(), 2u);
}

TEST(AudioMarkerManager, ValuesAreUsedInMarkerOrderWhenThereAreEnough) {
    Markers m;
    auto track = m.clock.addTrack<double>(m.id, [](const double&) {});
    m.at({0.5, 1.0, 1.5});
    // Two values cannot cover three markers, so nothing is written, not even for the first two.
    EXPECT_EQ(m.markers.createKeyframesFromMarkersWithValues<double>(m.id, {1, 2}, EasingFunction::linear()),
              0);
    EXPECT_EQ(track->keyframeCount(), 0u);
    EXPECT_EQ(
        m.markers.createKeyframesFromMarkersWithValues<double>(m.id, {1, 2, 3, 4}, EasingFunction::linear()),
        3);
    // Values pair with markers by index: the third marker takes 3 and the surplus 4 is ignored.
    EXPECT_DOUBLE_EQ(track->keyframes()[2].value, 3.0);
    // Three points are enough for three markers, but the track under this id holds doubles.
    EXPECT_EQ(
        m.markers.createKeyframesFromMarkersWithValues<QPointF>(m.id, {{}, {}, {}}, EasingFunction::linear()),
        0);
}
