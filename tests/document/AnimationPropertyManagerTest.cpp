/*
 * Checks how selecting a canvas element creates or refreshes its animation tracks in a controller,
 * and how the callbacks of those tracks write animated values back. Selecting hands the manager a
 * copy of an element and a binding, and the binding is the route by which later edits reach the
 * shared list. Tests then look tracks up by element id plus property suffix, or move the
 * controller and compare the elements. The last test stands apart and covers equality and hashing
 * of the property description.
 */
#include "document/AnimationPropertyManager.h"
#include "animation/AnimationController.h"
#include "document/AnimatableProperty.h"
#include "document/JsonCoding.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace tavrello;

namespace {

class AnimationPropertyManagerTest : public ::testing::Test {
protected:
    // The binding captures the fixture rather than the list's contents, so a callback that fires
    // long after select() still edits the elements as they are then. Only edits that return true
    // are counted, which tells a real change from one that found nothing to do.
    ElementListBinding binding() {
        return [this](const std::function<bool(std::vector<CanvasElement>&)>& edit) {
            if (edit(elements))
                ++announcements;
        };
    }

    // The reference points into the vector, so a further add() may reallocate and leave it
    // dangling; finish with it first.
    CanvasElement& add(CanvasElement::ElementType type, QSizeF size = QSizeF(200, 100)) {
        elements.push_back(CanvasElement(type, QPointF(10, 20), size, QStringLiteral("E")));
        return elements.back();
    }

    // The manager gets a snapshot, so the list can change only through the binding. The manager
    // itself is a temporary, so the tracks and callbacks must go on working after it is gone.
    void select(std::size_t index) {
        const CanvasElement copy = elements[index];
        AnimationPropertyManager(controller).updateAnimationProperties(&copy, binding());
    }

    // Must match the id the manager builds: the uuid text followed directly by the suffix.
    QString trackId(const CanvasElement& e, const char* suffix) const {
        return json::uuidString(e.id) + QString::fromLatin1(suffix);
    }

    AnimationController controller;
    std::vector<CanvasElement> elements;
    int announcements = 0;
};

} // namespace

TEST_F(AnimationPropertyManagerTest, SelectingNothingDoesNothing) {
    AnimationPropertyManager(controller).updateAnimationProperties(nullptr, binding());
    EXPECT_EQ(controller.trackCount(), 0u);
}

TEST_F(AnimationPropertyManagerTest, FirstSelectionCreatesOneTrackPerPropertyWithTheCurrentValueAtZero) {
    CanvasElement& rect = add(CanvasElement::ElementType::rectangle);
    // Set before select(), because the snapshot taken there is what fills the keyframes.
    rect.rotation = 15;
    rect.opacity = 0.5;
    select(0);
    EXPECT_EQ(controller.trackCount(), 5u);
    const auto position = controller.getTrack<QPointF>(trackId(rect, "_position"));
    ASSERT_TRUE(position);
    ASSERT_EQ(position->keyframes().size(), 1u);
    EXPECT_EQ(position->keyframes()[0].time, 0.0);
    EXPECT_EQ(position->keyframes()[0].value, QPointF(10, 20));
    EXPECT_EQ(position->keyframes()[0].easingFunction, EasingFunction::linear());
    EXPECT_EQ(controller.getTrack<QSizeF>(trackId(rect, "_size"))->keyframes()[0].value, QSizeF(200, 100));
    EXPECT_EQ(controller.getTrack<double>(trackId(rect, "_rotation"))->keyframes()[0].value, 15.0);
    EXPECT_EQ(controller.getTrack<Color>(trackId(rect, "_color"))->keyframes()[0].value,
              CanvasElement::defaultColor());
    EXPECT_EQ(controller.getTrack<double>(trackId(rect, "_opacity"))->keyframes()[0].value, 0.5);
    for (const char* suffix : {"_position", "_size", "_rotation", "_color", "_opacity"})
        EXPECT_TRUE(controller.hasCallback(trackId(rect, suffix))) << suffix;
    // Font size belongs to text elements, so the rectangle has no such track.
    EXPECT_FALSE(controller.hasTrack(trackId(rect, "_fontSize")));
    EXPECT_EQ(announcements, 0); // the upkeep pushes nothing

    CanvasElement& text = add(CanvasElement::ElementType::text);
    text.fontSize = 30;
    select(1);
    // The rectangle's five tracks stay, and the text adds the same five plus font size: 5 + 6 =
    // 11.
    EXPECT_EQ(controller.trackCount(), 11u);
    EXPECT_EQ(controller.getTrack<CGFloat>(trackId(text, "_fontSize"))->keyframes()[0].value.value, 30.0);
}

TEST_F(AnimationPropertyManagerTest, ReselectingRefreshesTheZeroKeyframeKeepingItsEasing) {
    add(CanvasElement::ElementType::rectangle);
    const QString id = trackId(elements[0], "_position");
    // Adding the track by hand first puts select() on the path where a track of the right type
    // already exists.
    auto track = controller.addTrack<QPointF>(id, [](const QPointF&) {});
    track->addKeyframe({0, QPointF(1, 1), EasingFunction::bounce()});
    track->addKeyframe({2, QPointF(9, 9), EasingFunction::easeIn()});
    elements[0].position = QPointF(300, 400); // moved on the canvas
    select(0);
    ASSERT_EQ(track->keyframes().size(), 2u);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(300, 400));
    EXPECT_EQ(track->keyframes()[0].easingFunction, EasingFunction::bounce());
    EXPECT_EQ(track->keyframes()[1].value, QPointF(9, 9));
    EXPECT_EQ(controller.getTrack<QPointF>(id), track); // the same track, callback untouched
}

TEST_F(AnimationPropertyManagerTest, AKeyframeJustAfterZeroStays) {
    add(CanvasElement::ElementType::rectangle);
    auto track = controller.addTrack<double>(trackId(elements[0], "_opacity"), [](const double&) {});
    // A lookup with a tolerance would take 0.0005 for the zero keyframe and overwrite it. Only a
    // time of exactly 0 counts, so a linear keyframe is added in front.
    track->addKeyframe({0.0005, 0.2, EasingFunction::sine()});
    select(0);
    ASSERT_EQ(track->keyframes().size(), 2u);
    EXPECT_EQ(track->keyframes()[0].time, 0.0);
    EXPECT_EQ(track->keyframes()[0].easingFunction, EasingFunction::linear());
    EXPECT_EQ(track->keyframes()[1].time, 0.0005);
}

TEST_F(AnimationPropertyManagerTest, ATrackOfTheWrongTypeIsReplaced) {
    add(CanvasElement::ElementType::rectangle);
    const QString id = trackId(elements[0], "_rotation");
    // Rotation is animated as double, so a CGFloat track under the same id cannot serve it.
    auto wrong = controller.addTrack<CGFloat>(id, [](const CGFloat&) {});
    wrong->addKeyframe({1, CGFloat(5), {}});
    select(0);
    const auto replaced = controller.getTrack<double>(id);
    ASSERT_TRUE(replaced);
    // Only the fresh keyframe at zero is left; the one at time 1 went with the old track.
    EXPECT_EQ(replaced->keyframes().size(), 1u);
    EXPECT_FALSE(controller.getTrack<CGFloat>(id));
}

TEST_F(AnimationPropertyManagerTest, CallbacksWriteIntoTheElementKeepingTheAspectLock) {
    add(CanvasElement::ElementType::rectangle, QSizeF(200, 100));
    add(CanvasElement::ElementType::rectangle, QSizeF(200, 100)).isAspectRatioLocked = false;
    add(CanvasElement::ElementType::rectangle, QSizeF(0, 100));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        select(i);
        // The zero keyframe is swapped for a square size, leaving it as the single key, so the
        // update has to deliver 300 x 300 to each callback.
        controller.getTrack<QSizeF>(trackId(elements[i], "_size"))->removeKeyframe(0);
        controller.getTrack<QSizeF>(trackId(elements[i], "_size"))->addKeyframe({0, QSizeF(300, 300), {}});
    }
    controller.updateAnimatedProperties();
    // The locked element keeps its 200:100 proportion: width 300 gives height 300 * 100 / 200 =
    // 150. The unlocked one takes both numbers as they come.
    EXPECT_EQ(elements[0].size, QSizeF(300, 150));
    EXPECT_EQ(elements[1].size, QSizeF(300, 300));
    EXPECT_EQ(elements[2].size, QSizeF(300, 300)); // no proportion to keep at width 0
    EXPECT_GT(announcements, 0);
}

TEST_F(AnimationPropertyManagerTest, ACallbackForADeletedElementChangesNothing) {
    add(CanvasElement::ElementType::text);
    select(0);
    // The copy keeps the id, which is needed to find the track once the element has left the list.
    const CanvasElement removed = elements[0];
    elements.clear();
    add(CanvasElement::ElementType::rectangle);
    const std::vector<CanvasElement> before = elements;
    controller.getTrack<double>(trackId(removed, "_opacity"))->addKeyframe({1, 0.1, {}});
    // The time lies between the keyframes at 0 and 1. The new rectangle has its own id, so an edit
    // meant for the removed text must not land on it.
    controller.seek(0.5);
    EXPECT_EQ(elements, before);
    EXPECT_EQ(announcements, 0);
}

TEST(AnimatablePropertyTest, EqualityAndHashCoverAllFields) {
    const AnimatableProperty a{QStringLiteral("X_position"), QStringLiteral("Position"),
                               AnimatableProperty::PropertyType::position(),
                               QStringLiteral("arrow.up.and.down")};
    AnimatableProperty b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<AnimatableProperty>()(a), std::hash<AnimatableProperty>()(b));
    b.icon = QStringLiteral("other");
    EXPECT_NE(a, b);
    EXPECT_EQ(AnimatableProperty::PropertyType::custom(ValueKind::doubleValue),
              AnimatableProperty::PropertyType::custom(ValueKind::doubleValue));
    EXPECT_NE(AnimatableProperty::PropertyType::custom(ValueKind::doubleValue),
              AnimatableProperty::PropertyType::custom(ValueKind::cgFloat));
    EXPECT_NE(AnimatableProperty::PropertyType::scale(), AnimatableProperty::PropertyType::opacity());
    // Seven distinct hashes mean that no two of these types collide, the custom one included.
    std::unordered_set<std::size_t> hashes;
    for (auto type : {AnimatableProperty::PropertyType::position(), AnimatableProperty::PropertyType::size(),
                      AnimatableProperty::PropertyType::rotation(), AnimatableProperty::PropertyType::color(),
                      AnimatableProperty::PropertyType::opacity(), AnimatableProperty::PropertyType::scale(),
                      AnimatableProperty::PropertyType::custom(ValueKind::point)})
        hashes.insert(type.hash());
    EXPECT_EQ(hashes.size(), 7u);
}
