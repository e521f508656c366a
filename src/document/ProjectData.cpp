#include "ProjectData.h"

#include "JsonCoding.h"

#include "ValueText.h"
#include "animation/AnimationController.h"

#include <QLoggingCategory>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcProjectData, "com.app.Tavrello.ProjectData", QtInfoMsg)

Json keyframeJson(const KeyframeData& keyframe) {
    Json out = json::object(3);
    out["time"] = json::number(keyframe.time, "time");
    out["value"] = json::string(keyframe.value);
    out["easing"] = json::string(keyframe.easing);
    return out;
}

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
    return {};
}
} // namespace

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
    const std::string text = toJson().dump(format == Format::pretty ? 2 : -1);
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
    if (const Json* preferences = json::optionalMember(object, "canvasPreferences")) {
        try {
            data.canvasPreferences = preferencesFromJson(*preferences);
        } catch (DecodingError& error) {
            error.prependPath(QStringLiteral("canvasPreferences"));
            throw;
        }
    }
    return data;
}

ProjectData ProjectData::decode(const QByteArray& bytes) {
    return fromJson(json::parse(bytes));
}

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
        qCInfo(lcProjectData).noquote() << QStringLiteral("Added track %1 with %2 keyframes of type %3")
                                               .arg(id)
                                               .arg(data.keyframes.size())
                                               .arg(data.valueType);
        tracks.push_back(std::move(data));
    }
    return tracks;
}

} // namespace tavrello
