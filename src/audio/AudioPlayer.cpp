/*
 * Supplies the volume clamp and the default factory, which builds a DecodedAudioPlayer per call.
 */
#include "AudioPlayer.h"

#include "DecodedAudioPlayer.h"

namespace tavrello {

float AudioPlayer::clampedVolume(double volume) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(volume > 0.0))
        return 0.0f;
    return volume >= 1.0 ? 1.0f : float(volume);
}

AudioPlayerFactory qtAudioPlayerFactory() {
    return [](const QUrl& url) -> std::unique_ptr<AudioPlayer> {
        return std::make_unique<DecodedAudioPlayer>(url);
    };
}

} // namespace tavrello
