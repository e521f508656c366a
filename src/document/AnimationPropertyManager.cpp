#include "AnimationPropertyManager.h"

#include "JsonCoding.h"
#include "animation/AnimationController.h"

#include <QLoggingCategory>
#include <algorithm>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcPropertyManager, "com.app.Tavrello.AnimationPropertyManager", QtInfoMsg)
}

AnimationPropertyManager::AnimationPropertyManager(AnimationController& controller)
    : controller_(controller) {}

void AnimationPropertyManager::updateAnimationProperties(const CanvasElement* element,
                                                         const ElementListBinding& elements) {
    if (!element)
        return;
    qCInfo(lcPropertyManager).noquote() << "Updating animation properties for: " + element->displayName;
    const QString uuid = json::uuidString(element->id);
    updatePositionTrack(*element, uuid, elements);
    updateSizeTrack(*element, uuid, elements);
    updateRotationTrack(*element, uuid, elements);
    updateColorTrack(*element, uuid, elements);
    updateOpacityTrack(*element, uuid, elements);
    updateFontSizeTrack(*element, uuid, elements);
}

template <class T>
void AnimationPropertyManager::updateTrack(const QString& id, const T& currentValue,
                                           std::function<void(CanvasElement&, const T&)> write,
                                           const QUuid& elementId, const ElementListBinding& elements) {
    if (auto track = controller_.getTrack<T>(id)) {
        EasingFunction easing = EasingFunction::linear();
        const auto& keyframes = track->keyframes();
        const auto atZero = std::find_if(keyframes.begin(), keyframes.end(),
                                         [](const Keyframe<T>& k) { return k.time == 0.0; });
        if (atZero != keyframes.end()) {
            easing = atZero->easingFunction;
            track->removeKeyframe(0.0);
        }
        track->addKeyframe(Keyframe<T>{0.0, currentValue, easing});
        return;
    }
    // No track, or a track of another value type: a new one replaces it.
    auto callback = [elements, elementId, write = std::move(write)](const T& value) {
        if (!elements)
            return;
        elements([&](std::vector<CanvasElement>& list) {
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&](const CanvasElement& e) { return e.id == elementId; });
            if (it == list.end())
                return false; // the element was deleted
            write(*it, value);
            return true;
        });
    };
    auto track = std::make_shared<KeyframeTrack<T>>(id);
    track->addKeyframe(Keyframe<T>{0.0, currentValue, EasingFunction::linear()});
    controller_.setTrack(id, track);
    controller_.setCallback(id, makeCallbackAdapter<T>(std::move(callback)));
}

void AnimationPropertyManager::updatePositionTrack(const CanvasElement& element, const QString& uuid,
                                                   const ElementListBinding& elements) {
    updateTrack<QPointF>(
        uuid + QStringLiteral("_position"), element.position,
        [](CanvasElement& e, const QPointF& v) { e.position = v; }, element.id, elements);
}

void AnimationPropertyManager::updateSizeTrack(const CanvasElement& element, const QString& uuid,
                                               const ElementListBinding& elements) {
    updateTrack<QSizeF>(
        uuid + QStringLiteral("_size"), element.size,
        [](CanvasElement& e, const QSizeF& v) { e.size = adjustedSize(e, v); }, element.id, elements);
}

void AnimationPropertyManager::updateRotationTrack(const CanvasElement& element, const QString& uuid,
                                                   const ElementListBinding& elements) {
    updateTrack<double>(
        uuid + QStringLiteral("_rotation"), element.rotation,
        [](CanvasElement& e, const double& v) { e.rotation = v; }, element.id, elements);
}

void AnimationPropertyManager::updateColorTrack(const CanvasElement& element, const QString& uuid,
                                                const ElementListBinding& elements) {
    updateTrack<Color>(
        uuid + QStringLiteral("_color"), element.color, [](CanvasElement& e, const Color& v) { e.color = v; },
        element.id, elements);
}

void AnimationPropertyManager::updateOpacityTrack(const CanvasElement& element, const QString& uuid,
                                                  const ElementListBinding& elements) {
    updateTrack<double>(
        uuid + QStringLiteral("_opacity"), element.opacity,
        [](CanvasElement& e, const double& v) { e.opacity = v; }, element.id, elements);
}

void AnimationPropertyManager::updateFontSizeTrack(const CanvasElement& element, const QString& uuid,
                                                   const ElementListBinding& elements) {
    if (element.type != CanvasElement::ElementType::text)
        return;
    updateTrack<CGFloat>(
        uuid + QStringLiteral("_fontSize"), CGFloat(element.fontSize),
        [](CanvasElement& e, const CGFloat& v) { e.fontSize = clampedFontSize(v.value); }, element.id,
        elements);
}

QSizeF AnimationPropertyManager::adjustedSize(const CanvasElement& element, QSizeF value) {
    if (!element.isAspectRatioLocked || !(element.size.width() > 0.0))
        return value;
    return QSizeF(value.width(), value.width() * element.size.height() / element.size.width());
}

CanvasElement AnimationPropertyManager::restingElement(const CanvasElement& element,
                                                       const AnimationController& controller) {
    CanvasElement rest = element;
    const double t = controller.currentTime();
    if (t == 0.0)
        return rest;
    const QString uuid = json::uuidString(element.id);
    auto rested = [&](const QString& suffix, auto& field, auto tag) {
        using T = decltype(tag);
        if (auto track = controller.getTrack<T>(uuid + suffix)) {
            const std::optional<T> now = track->valueAt(t);
            const std::optional<T> atZero = track->valueAt(0.0);
            if (now && atZero && sameValue(AnimatableValue(*now), AnimatableValue(T(field))))
                field = *atZero;
        }
    };
    rested(QStringLiteral("_position"), rest.position, QPointF());
    rested(QStringLiteral("_size"), rest.size, QSizeF());
    rested(QStringLiteral("_rotation"), rest.rotation, double());
    rested(QStringLiteral("_color"), rest.color, Color());
    rested(QStringLiteral("_opacity"), rest.opacity, double());
    CGFloat fontSize(rest.fontSize);
    rested(QStringLiteral("_fontSize"), fontSize, CGFloat());
    rest.fontSize = fontSize.value;
    return rest;
}

double AnimationPropertyManager::clampedFontSize(double value) {
    return std::max(std::min(value, maximumFontSize), minimumFontSize);
}

} // namespace tavrello
