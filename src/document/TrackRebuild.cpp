/*
 * Checks a stored track's id, then its element, then its value type, and hands a track that passes
 * to a template for that type, which parses the keyframe texts and puts the finished track into
 * the controller. One TrackRebuild is passed through all of it, so messages about keyframes and
 * about whole tracks land in the same two lists in the order they are met. A text that does not
 * read never ends the load: a bad keyframe or a bad track costs only itself.
 */
#include "TrackRebuild.h"

#include "NumberText.h"
#include "QuotedValue.h"
#include "ValueText.h"
#include "animation/AnimationController.h"

#include <QSet>
#include <algorithm>
#include <exception>
#include <memory>

namespace tavrello {

namespace {

// Reads one keyframe value text as T; nothing (and a warning line) when it does not read.
template <class T> std::optional<T> readValue(const QString& text, QStringList& warnings);

// The type name only words the warning, so Double and CGFloat keyframes share one number reader
// and accept the same texts.
std::optional<double> readNumber(const QString& text, const char* typeName, QStringList& warnings) {
    const std::optional<double> value = parseNumber(QStringView(text));
    if (!value)
        warnings << QStringLiteral("Warning: Could not parse %1 for keyframe value: ")
                            .arg(QLatin1String(typeName)) +
                        valueExcerpt(text);
    return value;
}

// The pair parsers report a bad text by throwing. This turns the exception into a warning and an
// empty result; otherwise one bad keyframe would unwind the whole load.
template <class Parse>
auto readPair(const QString& text, const char* typeName, QStringList& warnings, Parse parse)
    -> std::optional<decltype(parse(text))> {
    try {
        return parse(text);
    } catch (const std::exception& error) {
        warnings << QStringLiteral("Warning: Could not parse %1 for keyframe value: ")
                            .arg(QLatin1String(typeName)) +
                        valueExcerpt(text) + QStringLiteral(". Error: ") +
                        valueExcerpt(std::string_view(error.what()));
        return std::nullopt;
    }
}

template <> std::optional<double> readValue<double>(const QString& text, QStringList& warnings) {
    return readNumber(text, "Double", warnings);
}
template <> std::optional<CGFloat> readValue<CGFloat>(const QString& text, QStringList& warnings) {
    if (const std::optional<double> value = readNumber(text, "CGFloat", warnings))
        return CGFloat(*value);
    return std::nullopt;
}
template <> std::optional<QPointF> readValue<QPointF>(const QString& text, QStringList& warnings) {
    return readPair(text, "CGPoint", warnings, &CanvasElement::parsePoint);
}
template <> std::optional<QSizeF> readValue<QSizeF>(const QString& text, QStringList& warnings) {
    return readPair(text, "CGSize", warnings, &CanvasElement::parseSize);
}
template <> std::optional<Color> readValue<Color>(const QString& text, QStringList&) {
    return parseColor(text); // never fails: malformed texts give white
}
// The text is the value itself, so even an empty text makes a keyframe.
template <> std::optional<QString> readValue<QString>(const QString& text, QStringList&) {
    return text;
}

// The track is filled before the controller gets it, so it arrives with all its readable keyframes
// in one step. When none of them reads, the track is still set, without keyframes, and still
// counts as rebuilt.
template <class T>
void rebuild(AnimationController& controller, const TrackData& stored, TrackRebuild& result) {
    auto track = std::make_shared<KeyframeTrack<T>>(stored.id);
    for (const KeyframeData& k : stored.keyframes) {
        // A failed read has already added its warning; the other branch adds the matching line for
        // the user.
        if (std::optional<T> value = readValue<T>(k.value, result.warnings))
            track->addKeyframe(Keyframe<T>{k.time, *value, parseEasingFunction(k.easing)});
        else
            result.leftOut << QStringLiteral(
                                  "the keyframe at %1 s of track %2: its value \u201c%3\u201d does not read")
                                  .arg(numberQString(k.time), valueExcerpt(stored.id), valueExcerpt(k.value));
    }
    controller.setTrack(stored.id, std::move(track));
}

} // namespace

TrackRebuild rebuildTracks(AnimationController& controller, const std::vector<TrackData>& stored,
                           const std::vector<CanvasElement>& elements) {
    TrackRebuild result;
    QStringList& warnings = result.warnings;
    // Looked up once per track: a search of the elements for each track took minutes for a
    // design of tens of thousands of elements with a few tracks each.
    QSet<QUuid> elementIds;
    elementIds.reserve(qsizetype(elements.size()));
    for (const CanvasElement& element : elements)
        elementIds.insert(element.id);
    for (const TrackData& track : stored) {
        const QString& id = track.id;
        // Only the first underscore splits. A UUID text holds none, so a property name may have
        // more of them: "<uuid>_a_b" names the property "a_b".
        const qsizetype split = id.indexOf(QLatin1Char('_'));
        const QUuid elementId = QUuid::fromString(split < 0 ? id : id.left(split));
        const QString property = split < 0 ? QString() : id.mid(split + 1);
        // A split of -1 means no underscore and 0 an empty UUID part. QUuid::fromString gives the
        // null id for a text it cannot read, which is how a malformed UUID is noticed here.
        if (split <= 0 || property.isEmpty() || elementId.isNull()) {
            warnings << QStringLiteral("Warning: Could not parse trackId %1 into elementID and propertyName.")
                            .arg(valueExcerpt(id));
            result.leftOut
                << QStringLiteral("track %1: its id names no element and property").arg(valueExcerpt(id));
            continue;
        }
        if (!elementIds.contains(elementId)) {
            warnings << QStringLiteral("Warning: Element with ID %1 not found for track %2.")
                            .arg(uuidText(elementId), valueExcerpt(id));
            result.leftOut
                << QStringLiteral("track %1: its element is not in the design").arg(valueExcerpt(id));
            continue;
        }
        // Settled before any keyframe is read, so an unknown type costs one line in each list, not
        // one for each keyframe.
        const std::optional<ValueKind> kind = valueKindFromTypeName(track.valueType);
        if (!kind) {
            warnings << QStringLiteral(
                            "Warning: Unsupported track valueType %1 for track %2 during project load.")
                            .arg(quotedValue(track.valueType), valueExcerpt(id));
            result.leftOut << QStringLiteral("track %1: its value type \u201c%2\u201d is not known")
                                  .arg(valueExcerpt(id), valueExcerpt(track.valueType));
            continue;
        }
        switch (*kind) {
        case ValueKind::doubleValue:
            rebuild<double>(controller, track, result);
            break;
        case ValueKind::cgFloat:
            rebuild<CGFloat>(controller, track, result);
            break;
        case ValueKind::point:
            rebuild<QPointF>(controller, track, result);
            break;
        case ValueKind::size:
            rebuild<QSizeF>(controller, track, result);
            break;
        case ValueKind::color:
            rebuild<Color>(controller, track, result);
            break;
        case ValueKind::string:
            rebuild<QString>(controller, track, result);
            break;
        case ValueKind::pointArray:
            warnings << QStringLiteral(
                "Warning: [CGPoint] track type not yet supported. CanvasElement needs a "
                "path property.");
            result.leftOut
                << QStringLiteral("track %1: tracks of point lists are not read").arg(valueExcerpt(id));
            // Inside the switch this goes on with the next stored track and so skips the entry
            // below, which the cases that end in break do reach.
            continue;
        }
        // Reached only after the track was set in the controller, so an entry here stands for a
        // track it was given.
        result.tracks.push_back(RebuiltTrack{id, elementId, property, *kind});
    }
    return result;
}

} // namespace tavrello
