#include "AudioLayer.h"

#include "JsonCoding.h"

#include <algorithm>

namespace tavrello {

std::optional<AudioLayer> AudioLayer::fromMediaAsset(const MediaAsset& asset, double startTime) {
    if (asset.type != MediaAsset::MediaType::audio)
        return std::nullopt;
    AudioLayer layer;
    layer.id = QUuid::createUuid();
    layer.name = asset.name;
    layer.assetURL = asset.url;
    layer.startTime = startTime;
    layer.duration = asset.duration.value_or(0.0);
    layer.volume = 1.0;
    layer.isMuted = false;
    layer.isVisible = true;
    layer.waveformColor = standardBlue();
    return layer;
}

bool AudioLayer::isActive(double time) const {
    if (isMuted)
        return false;
    return startTime <= time && time <= startTime + duration;
}

bool AudioLayer::anySolo(const std::vector<AudioLayer>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const AudioLayer& l) { return l.isSolo; });
}

double AudioLayer::localTime(double time) const {
    const double local = time - startTime;
    return local >= 0.0 ? local : 0.0;
}

Json AudioLayer::toJson() const {
    Json out = json::object(10);
    out["id"] = json::uuid(id);
    out["name"] = json::string(name);
    out["assetURL"] = json::string(json::urlString(assetURL));
    out["startTime"] = json::number(startTime, "startTime");
    out["duration"] = json::number(duration, "duration");
    out["volume"] = json::number(volume, "volume");
    out["isMuted"] = isMuted;
    if (isSolo)
        out["isSolo"] = true;
    out["isVisible"] = isVisible;
    out["waveformColor"] =
        json::writeNested("waveformColor", [&] { return CodableColor(waveformColor).toJson(); });
    return out;
}

AudioLayer AudioLayer::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("an audio layer"));
    AudioLayer layer;
    layer.id = json::readUuid(object, "id");
    layer.name = json::readString(object, "name");
    layer.assetURL = json::readUrl(object, "assetURL");
    layer.startTime = json::readNumber(object, "startTime");
    layer.duration = json::readNumber(object, "duration");
    layer.volume = json::readNumber(object, "volume");
    layer.isMuted = json::readBool(object, "isMuted");
    if (const Json* solo = json::optionalMember(object, "isSolo"))
        layer.isSolo = json::toBool(*solo, "isSolo");
    layer.isVisible = json::readBool(object, "isVisible");
    try {
        layer.waveformColor = CodableColor::fromJson(json::member(object, "waveformColor")).color();
    } catch (DecodingError& error) {
        error.prependPath(QStringLiteral("waveformColor"));
        throw;
    }
    return layer;
}

} // namespace tavrello
