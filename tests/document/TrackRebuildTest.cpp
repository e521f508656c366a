/*
 * Checks how rebuildTracks turns stored tracks, whose values are text, into typed tracks inside an
 * AnimationController. A stored track id joins an element id and a property name with an
 * underscore, and the element must be among those passed in. The first test covers input that
 * reads completely; the second feeds one faulty track at a time and checks what survives, the
 * warning, and the line meant for the user.
 */
#include "document/TrackRebuild.h"
#include "animation/AnimationController.h"

#include <gtest/gtest.h>

using namespace tavrello;

namespace {

// Tests keep the returned element in a variable, because its id is needed both for the track ids
// and for the element list given to rebuildTracks.
CanvasElement box() {
    return CanvasElement(CanvasElement::ElementType::rectangle, QPointF(10, 10), QSizeF(100, 50), "Box");
}

TEST(TrackRebuild, EveryStoredValueTypeBecomesALiveTrackWithoutACallback) {
    const CanvasElement e = box();
    const QString id = uuidText(e.id);
    // One track per value type, each with its own text form: "{1.0,2.0}" for a point, "rgba(...)"
    // for a color. "+40" and "1e-05" pin that a leading plus and an exponent are accepted.
    const std::vector<TrackData> stored{
        {id + "_position", "CGPoint", {{0.0, "{1.0,2.0}", "linear"}, {1.0, "{3.0,4.0}", "bounce"}}},
        {id + "_size", "CGSize", {{0.0, "{100.0,50.0}", "linear"}}},
        {id + "_height", "CGFloat", {{0.0, "+40", "linear"}}},
        {id + "_rotation", "Double", {{0.0, "1e-05", "linear"}}},
        {id + "_color", "Color", {{0.0, "rgba(1.0,0.0,0.0,1.0)", "linear"}}},
        {id + "_text", "String", {{0.0, "Hello", "linear"}}},
    };
    AnimationController controller;
    const TrackRebuild rebuilt = rebuildTracks(controller, stored, {e});
    EXPECT_TRUE(rebuilt.warnings.isEmpty()) << rebuilt.warnings.join('\n').toStdString();
    // Stops the test before rebuilt.tracks is indexed below.
    ASSERT_EQ(rebuilt.tracks.size(), stored.size());
    // Results keep the order of the stored list, so index 1 is the size track.
    EXPECT_EQ(rebuilt.tracks[1].elementId, e.id);
    EXPECT_EQ(rebuilt.tracks[1].propertyName, "size");
    EXPECT_EQ(rebuilt.tracks[1].valueKind, ValueKind::size);
    EXPECT_EQ(controller.trackCount(), stored.size());
    // The rebuild connects no track to an element; a value reaches one only after a callback is
    // attached elsewhere.
    for (const TrackData& t : stored)
        EXPECT_FALSE(controller.hasCallback(t.id)) << t.id.toStdString();

    auto position = controller.getTrack<QPointF>(id + "_position");
    ASSERT_TRUE(position);
    EXPECT_EQ(position->keyframes()[1].value, QPointF(3, 4));
    // The stored easing name "bounce" has to come back as the matching function, not as a default.
    EXPECT_EQ(position->keyframes()[1].easingFunction, EasingFunction::bounce());
    // CGFloat is a type of its own, apart from double: the first value is the keyframe's, the
    // second the number inside it.
    EXPECT_EQ(controller.getTrack<CGFloat>(id + "_height")->keyframes()[0].value.value, 40.0);
    EXPECT_EQ(controller.getTrack<double>(id + "_rotation")->keyframes()[0].value, 1e-05);
    EXPECT_EQ(controller.getTrack<QString>(id + "_text")->keyframes()[0].value, "Hello");
}

// A fault in the id, element or value type loses the whole track, while an unreadable value loses
// just its keyframe. The opacity case shows this: " 5" fails on its leading space, "0.5" is kept,
// so one keyframe remains.
TEST(TrackRebuild, WhatCannotBeReadIsLeftOutWithItsWarning) {
    const CanvasElement e = box();
    const QString id = uuidText(e.id);
    const QString stranger = uuidText(QUuid::createUuid());
    const struct {
        TrackData track;
        // In both texts %1 stands for the box's id and %2 for an id that belongs to no element.
        const char* warning;
        std::size_t keyframes; // kept, when the track itself is rebuilt
        const char* told;      // the user's line of the first thing left out
    } cases[] = {
        {{"_opacity", "Double", {}},
         "Warning: Could not parse trackId _opacity into elementID and propertyName.",
         0,
         "track _opacity: its id names no element and property"},
        {{id + "_", "Double", {}},
         "Warning: Could not parse trackId %1_ into elementID and propertyName.",
         0,
         "track %1_: its id names no element and property"},
        {{"box_opacity", "Double", {}},
         "Warning: Could not parse trackId box_opacity into elementID and propertyName.",
         0,
         "track box_opacity: its id names no element and property"},
        {{stranger + "_opacity", "Double", {}},
         "Warning: Element with ID %2 not found for track %2_opacity.",
         0,
         "track %2_opacity: its element is not in the design"},
        {{id + "_path", "[CGPoint]", {{0.0, "[]", "linear"}}},
         "Warning: [CGPoint] track type not yet supported. CanvasElement needs a path property.",
         0,
         "track %1_path: tracks of point lists are not read"},
        {{id + "_blur", "Float", {}},
         "Warning: Unsupported track valueType 'Float' for track %1_blur during project load.",
         0,
         "track %1_blur: its value type \u201cFloat\u201d is not known"},
        {{id + "_opacity", "Double", {{0.0, " 5", "linear"}, {1.0, "0.5", "linear"}}},
         "Warning: Could not parse Double for keyframe value:  5",
         1,
         "the keyframe at 0.0 s of track %1_opacity: its value \u201c 5\u201d does not read"},
        {{id + "_fontSize", "CGFloat", {{0.0, "nan", "linear"}, {1.0, "inf", "linear"}}},
         "Warning: Could not parse CGFloat for keyframe value: nan",
         0,
         "the keyframe at 0.0 s of track %1_fontSize: its value \u201cnan\u201d does not read"},
        {{id + "_position", "CGPoint", {{0.0, "{1.0}", "linear"}}},
         "Warning: Could not parse CGPoint for keyframe value: {1.0}. Error: ",
         0,
         "the keyframe at 0.0 s of track %1_position: its value \u201c{1.0}\u201d does not read"},
        {{id + "_size", "CGSize", {{0.0, "100x50", "linear"}, {1.0, "{1.0,2.0}", "linear"}}},
         "Warning: Could not parse CGSize for keyframe value: 100x50. Error: ",
         1,
         "the keyframe at 0.0 s of track %1_size: its value \u201c100x50\u201d does not read"},
    };
    for (const auto& c : cases) {
        // New for each case, so the lookup by track id below cannot find a track from an earlier
        // one.
        AnimationController controller;
        const TrackRebuild rebuilt = rebuildTracks(controller, {c.track}, {e});
        const QString expected = QString::fromUtf8(c.warning).replace("%1", id).replace("%2", stranger);
        ASSERT_FALSE(rebuilt.warnings.isEmpty()) << c.track.id.toStdString();
        // Only the beginning is compared, since the point and size warnings go on after "Error: "
        // with further text. Later warnings may follow the first: the fontSize case rejects both
        // "nan" and "inf".
        EXPECT_TRUE(rebuilt.warnings.front().startsWith(expected))
            << rebuilt.warnings.front().toStdString() << "\n  expected " << expected.toStdString();
        const auto track = controller.track(c.track.id);
        // A track that was never built and one left without keyframes both count as 0 here.
        EXPECT_EQ(track ? track->keyframeCount() : 0u, c.keyframes) << c.track.id.toStdString();
        // Each thing left out is told to the user too, in a line of its own.
        EXPECT_EQ(rebuilt.leftOut.size(), rebuilt.warnings.size())
            << rebuilt.leftOut.join('\n').toStdString();
        const QString told = QString::fromUtf8(c.told).replace("%1", id).replace("%2", stranger);
        // Compared in full, unlike the warning. value(0) gives an empty string when the list is
        // empty, so that fails the check instead of reading out of range.
        EXPECT_EQ(rebuilt.leftOut.value(0), told);
    }
}

} // namespace
