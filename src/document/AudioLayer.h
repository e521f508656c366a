#pragma once

#include "CodableColor.h"
#include "JsonTypes.h"
#include "MediaAsset.h"
#include "animation/Color.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

namespace tavrello {

// An audio clip laid under the animation. Equal and hashed by id alone.
struct AudioLayer {
    QUuid id;
    QString name;
    QUrl assetURL;
    double startTime = 0.0; // seconds on the timeline
    double duration = 0.0;  // seconds
    double volume = 1.0;
    bool isMuted = false;
    // Heard alone with the other solo layers. Stored only when set, so that files without it
    // read and write as before.
    bool isSolo = false;
    bool isVisible = true;
    Color waveformColor = standardBlue();

    // The platform's standard blue, the waveform colour of new layers.
    static constexpr Color standardBlue() { return Color{0.0, 122.0 / 255.0, 1.0, 1.0}; }

    // A new layer for an audio asset placed at startTime; nothing for any other kind.
    static std::optional<AudioLayer> fromMediaAsset(const MediaAsset& asset, double startTime);

    // Whether the layer sounds at timeline time t (both ends included; never when muted).
    bool isActive(double time) const;
    // The time inside the clip for timeline time t (0 before the start).
    double localTime(double time) const;

    // The one rule of what is heard, kept by playback and the export alike: a layer sounds
    // when it is unmuted and, while any layer of the project is solo, solo itself.
    static bool anySolo(const std::vector<AudioLayer>& layers);
    bool isAudible(bool soloInForce) const { return !isMuted && (isSolo || !soloInForce); }

    // Throws EncodingError / DecodingError.
    Json toJson() const;
    static AudioLayer fromJson(const Json& object);

    friend bool operator==(const AudioLayer& a, const AudioLayer& b) { return a.id == b.id; }
};

inline size_t qHash(const AudioLayer& layer, size_t seed = 0) {
    return qHash(layer.id, seed);
}

} // namespace tavrello

template <> struct std::hash<tavrello::AudioLayer> {
    std::size_t operator()(const tavrello::AudioLayer& layer) const noexcept { return qHash(layer.id); }
};
