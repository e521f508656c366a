/*
 * Converts a design to JSON text and back, turns the animation controller's tracks into storable
 * ones, and works out how large a design may become through editing. Typed keyframes leave the
 * controller as text in serializeTracks, and that text is what the JSON functions write and read.
 * The size calculation measures sample parts once with the same compact encoder, then adds them up
 * for each element and track without writing the whole design. It therefore depends on the
 * encoder's format, and the subtractions in partSizes must match the additions in
 * largestEditedSize.
 */
#include "ProjectData.h"

#include "JsonCoding.h"

#include "RecordLines.h"
#include "ValueText.h"
#include "animation/AnimationController.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace tavrello {

namespace {
// The QtInfoMsg threshold leaves info lines on by default and debug lines off.
Q_LOGGING_CATEGORY(lcProjectData, "com.app.Tavrello.ProjectData", QtInfoMsg)

Json keyframeJson(const KeyframeData& keyframe) {
    Json out = json::object(3);
    out["time"] = json::number(keyframe.time, "time");
    out["value"] = json::string(keyframe.value);
    out["easing"] = json::string(keyframe.easing);
    return out;
}

// Value and easing stay text here; they are not interpreted while reading. The braces evaluate
// from left to right, so a problem with the time is reported before one with the value.
KeyframeData keyframeFromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a keyframe"));
    return KeyframeData{json::readNumber(object, "time"), json::readString(object, "value"),
                        json::readString(object, "easing")};
}

Json trackJson(const TrackData& track) {
    Json out = json::object(3);
    out["id"] = json::string(track.id);
    out["valueType"] = json::string(track.valueType);
    out["keyframes"] = json::writeArray(track.keyframes, "keyframes", keyframeJson);
    return out;
}

// The value type is taken over as text, just as the keyframe values are, so this step does not
// depend on ValueKind.
TrackData trackFromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a track"));
    TrackData track;
    track.id = json::readString(object, "id");
    track.valueType = json::readString(object, "valueType");
    track.keyframes = json::readArray<KeyframeData>(object, "keyframes", keyframeFromJson);
    return track;
}

Json preferencesJson(const CanvasPreferences& p) {
    Json out = json::object(10);
    out["showGrid"] = p.showGrid;
    out["gridSize"] = json::number(p.gridSize, "gridSize");
    out["gridColorR"] = json::number(p.gridColorR, "gridColorR");
    out["gridColorG"] = json::number(p.gridColorG, "gridColorG");
    out["gridColorB"] = json::number(p.gridColorB, "gridColorB");
    out["gridColorA"] = json::number(p.gridColorA, "gridColorA");
    out["canvasBgColorR"] = json::number(p.canvasBgColorR, "canvasBgColorR");
    out["canvasBgColorG"] = json::number(p.canvasBgColorG, "canvasBgColorG");
    out["canvasBgColorB"] = json::number(p.canvasBgColorB, "canvasBgColorB");
    out["canvasBgColorA"] = json::number(p.canvasBgColorA, "canvasBgColorA");
    return out;
}

// All ten members are assigned, so after a successful read no default of CanvasPreferences is
// left.
CanvasPreferences preferencesFromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("canvas preferences"));
    CanvasPreferences p;
    p.showGrid = json::readBool(object, "showGrid");
    p.gridSize = json::readNumber(object, "gridSize");
    p.gridColorR = json::readNumber(object, "gridColorR");
    p.gridColorG = json::readNumber(object, "gridColorG");
    p.gridColorB = json::readNumber(object, "gridColorB");
    p.gridColorA = json::readNumber(object, "gridColorA");
    p.canvasBgColorR = json::readNumber(object, "canvasBgColorR");
    p.canvasBgColorG = json::readNumber(object, "canvasBgColorG");
    p.canvasBgColorB = json::readNumber(object, "canvasBgColorB");
    p.canvasBgColorA = json::readNumber(object, "canvasBgColorA");
    return p;
}

template <class T, class ToText>
std::vector<KeyframeData> keyframesOf(const AnyKeyframeTrack& track, ToText toText) {
    // This cast is not checked at run time: T must be the type that the track's valueKind stands
    // for. The switch in the overload below keeps that pairing, so a new kind needs its matching
    // type there.
    const auto& typed = static_cast<const KeyframeTrack<T>&>(track);
    std::vector<KeyframeData> out;
    out.reserve(typed.keyframes().size());
    for (const Keyframe<T>& k : typed.keyframes())
        out.push_back(KeyframeData{k.time, toText(k.value), easingText(k.easingFunction)});
    return out;
}

std::vector<KeyframeData> keyframesOf(const AnyKeyframeTrack& track) {
    switch (track.valueKind()) {
    case ValueKind::point:
        return keyframesOf<QPointF>(track, pointValueText);
    case ValueKind::doubleValue:
        return keyframesOf<double>(track, numberValueText);
    case ValueKind::cgFloat:
        // CGFloat wraps its number, and the text comes out as it would for a double. What tells
        // the two kinds apart in a stored track is its valueType.
        return keyframesOf<CGFloat>(track, [](CGFloat v) { return numberValueText(v.value); });
    case ValueKind::color:
        return keyframesOf<Color>(track, colorValueText);
    case ValueKind::size:
        return keyframesOf<QSizeF>(track, sizeValueText);
    case ValueKind::string:
        return keyframesOf<QString>(track, [](const QString& s) { return s; });
    case ValueKind::pointArray:
        return keyframesOf<PointArray>(track, pointArrayValueText);
    }
    // Reached when the kind is none of those listed above; the track then gives no keyframes.
    return {};
}
} // namespace

// The compact form in encode relies on elements and tracks being the first two members, in this
// order. Moving them, or putting a member before them, sends every compact write down its slower
// fallback.
Json ProjectData::toJson() const {
    Json out = json::object(8);
    out["elements"] =
        json::writeArray(elements, "elements", [](const CanvasElement& e) { return e.toJson(); });
    out["tracks"] = json::writeArray(tracks, "tracks", trackJson);
    out["duration"] = json::number(duration, "duration");
    out["canvasWidth"] = json::number(canvasWidth, "canvasWidth");
    out["canvasHeight"] = json::number(canvasHeight, "canvasHeight");
    out["mediaAssets"] =
        json::writeArray(mediaAssets, "mediaAssets", [](const MediaAsset& a) { return a.toJson(); });
    out["audioLayers"] =
        json::writeArray(audioLayers, "audioLayers", [](const AudioLayer& l) { return l.toJson(); });
    if (canvasPreferences)
        out["canvasPreferences"] =
            json::writeNested("canvasPreferences", [&] { return preferencesJson(*canvasPreferences); });
    return out;
}

QByteArray ProjectData::encode(Format format) const {
    if (format == Format::pretty) {
        // The readable form builds the whole design as one tree and indents it by two spaces.
        const std::string text = toJson().dump(2);
        return QByteArray(text.data(), qsizetype(text.size()));
    }
    // Compact text is written an element and a track at a time, to the same bytes: the whole
    // design as one tree took longer to build and free than to write (an undo snapshot of a
    // large design is written at every edit and every undo), and some 100 MB at 87,000 elements.
    std::string text = "{\"elements\":";
    json::appendCompactArray(text, elements, "elements", [](const CanvasElement& e) { return e.toJson(); });
    text += ",\"tracks\":";
    json::appendCompactArray(text, tracks, "tracks", trackJson);
    // Holds everything but elements and tracks, which stay empty here. A member added to
    // ProjectData must be copied here too, or compact text would carry its default instead of its
    // value.
    ProjectData rest;
    rest.duration = duration;
    rest.canvasWidth = canvasWidth;
    rest.canvasHeight = canvasHeight;
    rest.mediaAssets = mediaAssets;
    rest.audioLayers = audioLayers;
    rest.canvasPreferences = canvasPreferences;
    // The rest as toJson writes it after its two empty arrays.
    const std::string tail = rest.toJson().dump();
    constexpr std::string_view emptyArrays = R"({"elements":[],"tracks":[])";
    // The tail can be cut only if it starts with exactly these 26 characters. If toJson writes
    // anything else first, the whole tree is written instead, so the bytes still agree with toJson
    // and only the speed is lost.
    if (tail.compare(0, emptyArrays.size(), emptyArrays) != 0) {
        text = toJson().dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    }
    // Appends from just behind the two empty arrays, so what follows the real tracks starts with
    // the comma before "duration" and ends with the brace that closes the object.
    text.append(tail, emptyArrays.size());
    return QByteArray(text.data(), qsizetype(text.size()));
}

ProjectData ProjectData::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a project data"));
    ProjectData data;
    data.elements = json::readArray<CanvasElement>(object, "elements", CanvasElement::fromJson);
    data.tracks = json::readArray<TrackData>(object, "tracks", trackFromJson);
    data.duration = json::readNumber(object, "duration");
    data.canvasWidth = json::readNumber(object, "canvasWidth");
    data.canvasHeight = json::readNumber(object, "canvasHeight");
    data.mediaAssets = json::readArray<MediaAsset>(object, "mediaAssets", MediaAsset::fromJson);
    data.audioLayers = json::readArray<AudioLayer>(object, "audioLayers", AudioLayer::fromJson);
    // Preferences are optional: without the member, canvasPreferences stays unset. When it is
    // there, it has to read completely.
    if (const Json* preferences = json::optionalMember(object, "canvasPreferences")) {
        try {
            data.canvasPreferences = preferencesFromJson(*preferences);
        } catch (DecodingError& error) {
            // The inner reader knows just its own member's name. Catching by reference and
            // rethrowing with a bare throw passes on the same error with the outer name put in
            // front.
            error.prependPath(QStringLiteral("canvasPreferences"));
            throw;
        }
    }
    return data;
}

// Nothing is caught here: unlike a project list, a design with one bad element or track fails as a
// whole, and the error goes to the caller.
ProjectData ProjectData::decode(const QByteArray& bytes) {
    return fromJson(json::parse(bytes));
}

namespace {

// The longest text a double takes as the writer spells it: 17 digits, a sign, a point and a
// three-digit exponent ("-2.2250738585072014e-308").
constexpr double longestNumber = -2.2250738585072014e-308;

// Writes the whole text just to count it, so it is used on designs with at most one element or
// track.
qint64 encodedSize(const ProjectData& data) {
    return data.encode(ProjectData::Format::compact).size();
}

// The bytes a text takes written, quotes and escapes included. ASCII is counted here, as the
// writer escapes it; other texts are written to be measured.
qint64 writtenSize(const QString& text) {
    // Starts with the two quotes. The three characters a"b come to 2 + 1 + 2 + 1 = 6 bytes, and a
    // control character without a short escape adds 6 by itself.
    qint64 size = 2;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Beyond ASCII a character no longer takes one byte, so the count so far is dropped and
        // the whole text is written and measured.
        if (u >= 0x80)
            return qint64(json::string(text).dump().size());
        if (u == '"' || u == '\\' || u == '\b' || u == '\f' || u == '\n' || u == '\r' || u == '\t')
            size += 2;
        else if (u < 0x20)
            size += 6; // \u00XX
        else
            size += 1;
    }
    return size;
}

// The animated fields the editor gives an element a time-0 track for, with the kind of their
// values; the font size for texts only.
struct FieldTrack {
    // What follows the element's 36-character id in the id of its track.
    const char* suffix;
    ValueKind kind;
    bool textsOnly;
};
// Used twice: partSizes measures one track per row, and largestEditedSize recognises stored tracks
// by the same rows. A row added here takes effect in both.
constexpr FieldTrack fieldTracks[] = {
    {"_position", ValueKind::point, false},       {"_size", ValueKind::size, false},
    {"_rotation", ValueKind::doubleValue, false}, {"_color", ValueKind::color, false},
    {"_opacity", ValueKind::doubleValue, false},  {"_fontSize", ValueKind::cgFloat, true},
};

QString longestValueText(ValueKind kind) {
    const Color longest{longestNumber, longestNumber, longestNumber, longestNumber};
    switch (kind) {
    case ValueKind::point:
        return pointValueText(QPointF(longestNumber, longestNumber));
    case ValueKind::size:
        return sizeValueText(QSizeF(longestNumber, longestNumber));
    case ValueKind::color:
        return colorValueText(longest);
    case ValueKind::doubleValue:
    case ValueKind::cgFloat:
        return numberValueText(longestNumber);
    // These kinds have no longest value, so they give an empty text. Neither occurs in
    // fieldTracks, and largestEditedSize counts string values by their own length.
    case ValueKind::string:
    case ValueKind::pointArray:
        break;
    }
    return QString();
}

// What each part of a design takes at most, measured once by writing it.
struct PartSizes {
    qint64 design = 0;                            // no elements, tracks, media or layers
    qint64 element = 0;                           // with empty texts, no file, without tracks
    qint64 elementTracks[2] = {0, 0};             // its time-0 tracks: other elements, texts
    qint64 track = 0;                             // an empty id and no keyframes
    qint64 keyframe = 0;                          // any kind but texts, with its comma
    qint64 assetKey = 0;                          // "assetURL": and its comma, without the value
    static constexpr qint64 colorSpaceSlack = 64; // the longest colour space name written
};

// Measured on the first call and kept for the life of the program. Each size is a difference
// between two encoded designs, one with the part and one without it, so what surrounds the part
// cancels out.
const PartSizes& partSizes() {
    static const PartSizes sizes = [] {
        PartSizes out;
        ProjectData design;
        design.duration = design.canvasWidth = design.canvasHeight = longestNumber;
        // showGrid is false because that word is one byte longer than true.
        design.canvasPreferences =
            CanvasPreferences{false,         longestNumber, longestNumber, longestNumber, longestNumber,
                              longestNumber, longestNumber, longestNumber, longestNumber, longestNumber};
        out.design = encodedSize(design);
        // Works on a copy, so each measurement starts from the same design without elements.
        const auto withElement = [&](CanvasElement element) {
            ProjectData one = design;
            one.elements.push_back(std::move(element));
            return encodedSize(one);
        };
        // The types may differ in what they write, so the largest of them stands for every
        // element.
        for (const CanvasElement::ElementType type : CanvasElement::allElementTypes) {
            CanvasElement element(type, QPointF(longestNumber, longestNumber),
                                  QSizeF(longestNumber, longestNumber), QString());
            element.text.clear();
            element.rotation = element.opacity = element.scale = element.fontSize = longestNumber;
            element.color = Color{longestNumber, longestNumber, longestNumber, longestNumber};
            element.textAlignment = TextAlignment::trailing;
            // The 1 is the comma between elements, which a single element does not show. Two empty
            // texts, 4 bytes of quotes, are taken off because largestEditedSize adds the text and
            // the display name with their own quotes.
            out.element = std::max(out.element, withElement(element) - out.design + 1 - 2 * writtenSize({}));
            if (type == CanvasElement::ElementType::image) {
                element.assetURL = QUrl(QStringLiteral("file:///"));
                // Comparing the same element with and without its URL, then taking off the written
                // URL, leaves the key and its comma. This comes after the maximum is taken, so the
                // URL is not counted in this element's size.
                out.assetKey = withElement(element) - withElement([&] {
                                   CanvasElement without = element;
                                   without.assetURL.reset();
                                   return without;
                               }()) -
                               writtenSize(QStringLiteral("file:///"));
            }
        }
        // Only the length of this id matters, so a random one will do.
        const QString id = uuidText(QUuid::createUuid());
        const auto trackSize = [&](TrackData track) {
            ProjectData one = design;
            one.tracks.push_back(std::move(track));
            // As for elements, 1 is added for the comma that a lone track lacks.
            return encodedSize(one) - out.design + 1;
        };
        for (const FieldTrack& field : fieldTracks) {
            const qint64 size = trackSize(TrackData{
                id + QLatin1String(field.suffix),
                valueTypeName(field.kind),
                {KeyframeData{0.0, longestValueText(field.kind), easingText(EasingFunction::linear())}}});
            // Texts get the sum of all six tracks, other elements the sum of the five that are not
            // for texts only.
            out.elementTracks[1] += size;
            if (!field.textsOnly)
                out.elementTracks[0] += size;
        }
        QString longestType;
        for (const ValueKind kind :
             {ValueKind::point, ValueKind::doubleValue, ValueKind::cgFloat, ValueKind::color, ValueKind::size,
              ValueKind::string, ValueKind::pointArray})
            longestType = std::max(longestType, valueTypeName(kind),
                                   [](const QString& a, const QString& b) { return a.size() < b.size(); });
        // The quotes of the empty id are taken off, as largestEditedSize adds each track's id with
        // its quotes.
        out.track = trackSize(TrackData{QString(), longestType, {}}) - writtenSize({});
        // A colour is the longest of the kinds with a bounded length: it holds four numbers, where
        // a point or a size holds two. The custom curve brings four more numbers.
        const KeyframeData longestKeyframe{longestNumber, longestValueText(ValueKind::color),
                                           easingText(EasingFunction::customCubicBezier(
                                               longestNumber, longestNumber, longestNumber, longestNumber))};
        // The second keyframe brings its separating comma with it, so the difference between two
        // keyframes and one is exactly what each further keyframe adds.
        out.keyframe = trackSize(TrackData{QString(), longestType, {longestKeyframe, longestKeyframe}}) -
                       trackSize(TrackData{QString(), longestType, {longestKeyframe}});
        return out;
    }();
    return sizes;
}

} // namespace

// Starts from the fixed parts at their longest, then adds media, elements and tracks. Numbers
// count at their longest spelling whatever they are now, while texts, URLs and track ids count at
// their present length.
qint64 ProjectData::largestEditedSize() const {
    const PartSizes& parts = partSizes();
    ProjectData rest;
    rest.mediaAssets = mediaAssets;
    rest.audioLayers = audioLayers;
    // Subtracting an empty design leaves just the bytes of the media assets and audio layers, at
    // their present values. With neither, the difference is 0. The members around them are already
    // part of parts.design.
    qint64 total = parts.design + encodedSize(rest) - encodedSize(ProjectData{});
    // Each element with the time-0 tracks the editor may give it; a stored track that is one
    // of them counts only for the keyframes it holds beyond its first.
    QHash<QUuid, bool> isText; // of each element
    isText.reserve(qsizetype(elements.size()));
    for (const CanvasElement& element : elements) {
        const bool text = element.type == CanvasElement::ElementType::text;
        isText.insert(element.id, text);
        // The display name and text bring the quotes that partSizes took off: the text "Hi" adds 4
        // bytes. The tracks are added whether or not the design stores them yet.
        total += parts.element + PartSizes::colorSpaceSlack + writtenSize(element.text) +
                 writtenSize(element.displayName) + parts.elementTracks[text ? 1 : 0];
        if (element.assetURL)
            total += parts.assetKey + writtenSize(json::urlString(*element.assetURL));
    }
    // Tells whether a track is already paid for by its element. The id must be an element's UUID
    // followed by one of the field suffixes and nothing else.
    const auto isElementTrack = [&](const QString& id) {
        const auto element = isText.constFind(QUuid::fromString(QStringView(id).left(36)));
        // QUuid also parses other spellings, such as another letter case, so the text itself is
        // compared too. An id spelled differently is a separate track and is charged as one.
        if (element == isText.cend() || uuidText(element.key()) != QStringView(id).left(36))
            return false;
        // A font size track matches for text elements only, because the sum for other elements
        // leaves it out.
        for (const FieldTrack& field : fieldTracks)
            if (QStringView(id).mid(36) == QLatin1String(field.suffix))
                return *element || !field.textsOnly;
        return false;
    };
    QSet<QString> counted; // an element's track counts with it once only
    for (const TrackData& track : tracks) {
        qint64 keyframes = qint64(track.keyframes.size());
        if (isElementTrack(track.id) && !counted.contains(track.id)) {
            counted.insert(track.id);
            // The first keyframe came with the element: a track of 3 adds 2 more, and one without
            // keyframes adds 0 rather than taking a keyframe off the total. Any other track of 3
            // adds its own frame, its id and all 3.
            keyframes = std::max<qint64>(keyframes - 1, 0);
        } else {
            total += parts.track + writtenSize(track.id);
        }
        total += keyframes * parts.keyframe;
        // The fixed keyframe size cannot foresee how long a text is, so each string value adds its
        // own written length on top.
        if (track.valueType == valueTypeName(ValueKind::string))
            for (const KeyframeData& keyframe : track.keyframes)
                total += writtenSize(keyframe.value);
    }
    return total;
}

// Copies the controller's tracks into their stored form, in the order in which it lists their ids.
// The result can be shorter than the number logged first, since tracks without keyframes are left
// out.
std::vector<TrackData> serializeTracks(const AnimationController& controller) {
    const QStringList ids = controller.allTrackIds();
    qCInfo(lcProjectData).noquote() << QStringLiteral("Found %1 animation tracks to save").arg(ids.size());
    std::vector<TrackData> tracks;
    tracks.reserve(std::size_t(ids.size()));
    for (const QString& id : ids) {
        const auto track = controller.track(id);
        if (!track || track->keyframeCount() == 0)
            continue;
        TrackData data{id, valueTypeName(track->valueKind()), keyframesOf(*track)};
        // Asked before the line is put together, so a design with many tracks does not pay for
        // messages that are not printed.
        if (recordLinesPrinted())
            qCInfo(lcProjectData).noquote() << QStringLiteral("Added track %1 with %2 keyframes of type %3")
                                                   .arg(id)
                                                   .arg(data.keyframes.size())
                                                   .arg(data.valueType);
        // The move comes last because the message above still reads the keyframes and the type
        // from data.
        tracks.push_back(std::move(data));
    }
    return tracks;
}

} // namespace tavrello
