#pragma once

#include "AudioPlayer.h"
#include "animation/AnimationController.h"
#include "document/AudioLayer.h"
#include "document/Project.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tavrello {

// The open project's audio layers while the editor is shown, each played through a player
// of its own: the only players of the layers, so that every control of a layer (the layer
// rows, the track controls) changes the one state that is heard, saved and exported. A
// layer is heard by the rule the export mixes by (AudioLayer::isAudible: unmuted, and solo
// while any layer is). It has no clock: whoever drives it calls play, pause and seek (the
// audio layers lane does so with every change of the animation clock). UI thread only.
class AudioLayerManager : public QObject {
    Q_OBJECT

public:
    explicit AudioLayerManager(AudioPlayerFactory factory = qtAudioPlayerFactory(),
                               QObject* parent = nullptr);
    // Stops every player before letting it go.
    ~AudioLayerManager() override;

    const std::vector<AudioLayer>& audioLayers() const { return audioLayers_; }
    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    AnimationController* animationController() const { return animationController_; }
    // The player of a layer, when it has one.
    AudioPlayer* player(const QUuid& layerId) const;
    std::size_t playerCount() const { return players_.size(); }

    // Called with an action name after a layer is removed or updated.
    std::function<void(const QString&)> onAudioLayerChanged;

    void setAnimationController(AnimationController* controller);
    // Appends the layer and makes its player unless it duplicates one (same file, starts
    // less than 0.1 s away).
    void addAudioLayer(const AudioLayer& layer);
    void removeAudioLayer(const QUuid& id);
    // Replaces the layer with the same id and applies the level of every layer (a solo change
    // silences or restores the others); playback is otherwise untouched: the next seek starts
    // or pauses the players the change concerns.
    void updateAudioLayer(const AudioLayer& layer);
    void removeAllAudioLayers();
    // addAudioLayer that also adds to the project and reports "Add Audio Layer"; false for
    // a duplicate, which changes nothing.
    bool addAudioLayerToTimeline(const AudioLayer& layer, Project* project,
                                 const std::function<void(const QString&)>& callback);
    void removeAudioLayerFromTimeline(const AudioLayer& layer, Project* project,
                                      const std::function<void(const QString&)>& callback);

    // Starts every layer heard at the manager's own time, from its local time.
    void play();
    void pause();
    // Moves to the time: the layers heard there are positioned (and started while playing),
    // the others paused.
    void seek(double time);
    // The layers heard at the time: active there and audible.
    std::vector<AudioLayer> activeAudioLayers(double time) const;
    // Pauses and drops every player; the layers stay.
    void cleanup();

    // How far a running player may be from the clock before a seek moves it.
    static constexpr double seekTolerance = 0.1;

    // The rules the manager plays by.
    static bool isDuplicate(const AudioLayer& a, const AudioLayer& b);
    static bool isActiveAt(const AudioLayer& layer, double time);
    static double localTimeAt(const AudioLayer& layer, double time);
    // The layer's level, 0 when it is not heard (soloInForce: some layer is solo).
    static float playerVolume(const AudioLayer& layer, bool soloInForce = false);

    // Used by the clock coupling below.
    void setCurrentTimeValue(double time);
    void setPlayingValue(bool playing);

signals:
    void audioLayersChanged();
    void isPlayingChanged(bool playing);
    void currentTimeChanged(double time);

private:
    void createPlayer(const AudioLayer& layer);
    // Positions, starts and pauses the players for the time, as seek describes.
    void follow(double time);
    // Every player takes its layer's level.
    void applyVolumes();
    bool isHeardAt(const AudioLayer& layer, double time, bool soloInForce) const;
    bool hasDuplicateOf(const AudioLayer& layer) const;

    AudioPlayerFactory factory_;
    std::vector<AudioLayer> audioLayers_;
    bool isPlaying_ = false;
    double currentTime_ = 0.0;
    std::map<QUuid, std::unique_ptr<AudioPlayer>> players_;
    QPointer<AnimationController> animationController_;
};

// Couplings of the animation clock and the audio layers, one call each.
void connectAudioLayerManager(AnimationController& controller, AudioLayerManager& manager);
void playWithAudio(AnimationController& controller, AudioLayerManager& manager);
void pauseWithAudio(AnimationController& controller, AudioLayerManager& manager);
// The clock goes to the time clamped to [0, duration]; the audio to the time as given.
void seekWithAudio(AnimationController& controller, double time, AudioLayerManager& manager);

} // namespace tavrello
