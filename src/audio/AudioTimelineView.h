#pragma once

#include "AudioLaneGeometry.h"
#include "AudioPlayer.h"
#include "KeyframeGenerationOptions.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace tavrello {

class AudioWaveformView;
class MarkerOverlay;

// The lane of one audio file on the animation's timeline: the file's waveform, its beat
// markers and the playhead, with buttons for beat-marker mode, keyframes from markers, and
// the lane's own playback, which writes the player's position into the clock's time.
// A press or drag moves the time; in beat-marker mode a click drops a marker instead. The
// file may start later than the timeline's 0 (a layer placed later): setFileStart.
class AudioTimelineView : public QWidget {
    Q_OBJECT

public:
    AudioTimelineView(AnimationController& controller, const QUrl& audioURL, QString audioTrackId,
                      double scale, double offset, AudioMarkerManager* markers = nullptr,
                      AudioPlayerFactory factory = qtAudioPlayerFactory(), QWidget* parent = nullptr);
    ~AudioTimelineView() override;

    const QUrl& audioURL() const { return audioURL_; }
    // The name in the lane's header (at first the file's name; the editor gives the layer's).
    void setTitle(const QString& title);
    AudioLaneMapping mapping() const;
    double positionForTime(double t, double width) const;
    double timeForPosition(double x, double width) const;
    void handleDrag(double x, double width);
    void addMarkerAtCurrentTime();
    void togglePlayback();
    void resetPlayback();
    void cleanup();
    // A time report of the lane's player: seconds into the file.
    void handleTimeReport(double seconds);
    // Where the file starts on the timeline: its waveform is drawn from there, and the lane's
    // playback plays the file's time t − start at the timeline's time t (from the file's
    // start when t lies before it). 0 at first; not a number or below 0 counts as 0.
    void setFileStart(double seconds);
    double fileStart() const { return fileStart_; }

    bool isPlaying() const { return isPlaying_; }
    bool isAddingMarkers() const { return isAddingMarkers_; }
    void setAddingMarkers(bool adding);
    AudioMarkerManager& markerManager() { return *markers_; }
    AudioPlayer* player() const { return player_.get(); }
    const KeyframeGenerationChoice& choice() const { return choice_; }
    QWidget* lane() const { return lane_; }
    // Opens the keyframes-from-markers form in a popup under its button.
    KeyframeGenerationOptions* showMarkerOptions();
    KeyframeGenerationOptions* markerOptions() const { return options_; }

    std::function<void(int)> onKeyframesCreated;
    // Handed to the keyframes-from-markers form (see KeyframeGenerationOptions::runEdit).
    std::function<void(const QString& trackId, const std::function<void()>& create)> runKeyframeEdit;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupAudioPlayer();
    void syncButtons();
    // The file's time at the timeline's time t.
    double fileTime(double t) const;

    QPointer<AnimationController> controller_;
    QUrl audioURL_;
    QString audioTrackId_;
    double scale_;
    double offset_;
    double fileStart_ = 0.0;
    QLabel* title_ = nullptr;
    QPointer<AudioMarkerManager> markers_;
    AudioPlayerFactory factory_;
    std::unique_ptr<AudioPlayer> player_;
    bool isPlaying_ = false;
    bool isAddingMarkers_ = false;
    KeyframeGenerationChoice choice_;

    QToolButton* markerModeButton_ = nullptr;
    QToolButton* keyframesButton_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
    QWidget* lane_ = nullptr;
    MarkerOverlay* overlay_ = nullptr;
    AudioWaveformView* waveform_ = nullptr;
    QPointer<QWidget> popup_;
    QPointer<KeyframeGenerationOptions> options_;
};

} // namespace tavrello
