#pragma once

#include "animation/AnimationController.h"
#include "document/AudioLayer.h"
#include "document/Project.h"

#include <QPointer>
#include <functional>
#include <vector>

namespace tavrello {

// The editor's holder of audio layers until the audio subsystem's player manager replaces
// it: keeps the layers in insertion order, skips duplicates and relays removals, but plays
// nothing.
class InterimAudioLayerManager {
public:
    std::vector<AudioLayer> audioLayers;
    QPointer<AnimationController> animationController;
    std::function<void(const QString&)> onAudioLayerChanged;

    void removeAllAudioLayers() { audioLayers.clear(); }
    // Appends the layer unless one with the same asset URL starts less than 0.1 s away.
    void addAudioLayer(const AudioLayer& layer);
    // Adds the layer to the list and to the project (when one is given) unless one with the
    // same asset URL starts less than 0.1 s away, then reports "Add Audio Layer"; false
    // for a skipped duplicate, which reports nothing.
    bool addAudioLayerToTimeline(const AudioLayer& layer, Project* project,
                                 const std::function<void(const QString&)>& changed);
    // Removes the layer from the list and from the project, then reports the change.
    void removeAudioLayerFromTimeline(const AudioLayer& layer, Project* project,
                                      const std::function<void(const QString&)>& changed);
};

} // namespace tavrello
