#pragma once

#include "animation/Interpolatable.h"

#include <QHash>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

namespace tavrello {

// Names one animatable property of the selected element for the keyframe editors.
// Identified by id (the track id); equal when all four fields are equal.
struct AnimatableProperty {
    enum class Kind { position, size, rotation, color, opacity, custom, scale };

    // What kind of value the property's track holds; custom names its value type. The
    // font size of a text element is described as scale.
    struct PropertyType {
        Kind kind = Kind::position;
        std::optional<ValueKind> valueType; // only for custom

        static PropertyType position() { return {Kind::position, std::nullopt}; }
        static PropertyType size() { return {Kind::size, std::nullopt}; }
        static PropertyType rotation() { return {Kind::rotation, std::nullopt}; }
        static PropertyType color() { return {Kind::color, std::nullopt}; }
        static PropertyType opacity() { return {Kind::opacity, std::nullopt}; }
        static PropertyType custom(ValueKind valueType) { return {Kind::custom, valueType}; }
        static PropertyType scale() { return {Kind::scale, std::nullopt}; }

        // Same case and, for custom, the same value type.
        friend bool operator==(const PropertyType& a, const PropertyType& b) {
            return a.kind == b.kind && (a.kind != Kind::custom || a.valueType == b.valueType);
        }
        // Feeds 0 … 6 by case, custom followed by its value type.
        std::size_t hash(std::size_t seed = 0) const;
    };

    QString id;
    QString name;
    PropertyType type;
    QString icon;

    friend bool operator==(const AnimatableProperty&, const AnimatableProperty&) = default;
    // Combines id, name, type and icon in this order.
    std::size_t hash(std::size_t seed = 0) const;
};

inline size_t qHash(const AnimatableProperty& property, size_t seed = 0) {
    return property.hash(seed);
}

} // namespace tavrello

template <> struct std::hash<tavrello::AnimatableProperty> {
    std::size_t operator()(const tavrello::AnimatableProperty& p) const noexcept { return p.hash(); }
};
