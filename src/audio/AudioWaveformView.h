#pragma once

#include "AudioLaneGeometry.h"
#include "AudioPlayer.h"
#include "Waveform.h"

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace tavrello {

// The waveform of one audio file: read on a worker thread when first shown, drawn as a
// mirrored outline, with an optional tick ruler and an optional play/reset capsule that
// plays the file through a player of its own (independent of the animation clock).
class AudioWaveformView : public QWidget {
    Q_OBJECT

public:
    AudioWaveformView(const QUrl& audioURL, const QColor& waveformColor, const QColor& backgroundColor,
                      double lineWidth, bool showRuler, bool showPlaybackControls,
                      AudioPlayerFactory playerFactory = qtAudioPlayerFactory(), QWidget* parent = nullptr);
    ~AudioWaveformView() override;

    const std::vector<float>& samples() const { return samples_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<AppError>& error() const { return error_; }
    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double audioDuration() const { return audioDuration_; }
    AudioPlayer* player() const { return player_.get(); }

    // Places the waveform on a lane's time scale: the file's time t lies at the x the mapping
    // gives the timeline time t (the file starts at 0), so that a sound is drawn under the
    // playhead and the markers drawn with the same mapping; what falls outside the view is
    // not drawn. Without a mapping the outline spans the view.
    void setTimeMapping(std::function<AudioLaneMapping()> mapping);

    // Shows the play/reset capsule only while the pointer is over the view or its player
    // plays, so that at rest nothing floats over the waveform (a lane with controls of its
    // own). Off at first: the capsule shows once the file is read.
    void setControlsOnHover(bool onHover);
    bool controlsOnHover() const { return controlsOnHover_; }

    // Starts reading the file (done by the first show).
    void loadWaveform();
    void togglePlayback();
    void resetPlayback();
    void cleanup();
    // A time report of the view's player.
    void handleTimeReport(double seconds);

    // The outline: the upper edge left to right, the mirrored lower edge back.
    static QPainterPath waveformPath(const std::vector<float>& samples, const QRectF& rect);
    // The same outline on a lane's time scale: sample i of n stands for the file's time
    // i · duration / n. Only the samples inside the rectangle's width and one beyond either
    // side are taken (the painter's clip cuts the rest); empty when the mapping or the
    // duration places nothing.
    static QPainterPath waveformPath(const std::vector<float>& samples, double duration,
                                     const AudioLaneMapping& mapping, const QRectF& rect);
    // tickCount + 1 ticks over width; every fifth at full height, the others at half.
    static QPainterPath rulerPath(double width, int tickCount, const QRectF& rect);

    // How many times the outline (and ruler) has been drawn into the image the paints copy: once
    // per size, time scale, file and colour, never for a repaint of the same view.
    int outlineDraws() const { return outlineDraws_; }

signals:
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishLoad(const WaveformResult& result);
    void setupAudioPlayer();
    void syncControls();
    // What the kept outline image shows.
    struct OutlineInputs {
        QSize pixels;
        qreal ratio = 1;
        std::optional<AudioLaneMapping> mapping;
        quint64 samples = 0;
        QColor colour;
        double lineWidth = 0;
        QColor ruler;
        friend bool operator==(const OutlineInputs&, const OutlineInputs&) = default;
    };
    OutlineInputs outlineInputs() const;
    void drawOutline(const OutlineInputs& inputs);

    QUrl audioURL_;
    QColor waveformColor_;
    QColor backgroundColor_;
    double lineWidth_;
    bool showRuler_;
    bool showPlaybackControls_;
    AudioPlayerFactory playerFactory_;
    std::function<AudioLaneMapping()> timeMapping_;
    bool controlsOnHover_ = false;
    bool hovered_ = false;

    std::vector<float> samples_;
    bool isLoading_ = true;
    bool loadStarted_ = false;
    double loadProgress_ = 0.0;
    std::optional<AppError> error_;
    bool isPlaying_ = false;
    std::unique_ptr<AudioPlayer> player_;
    double currentTime_ = 0.0;
    double audioDuration_ = 0.0;

    // The outline drawn once for what it shows (outlineInputs_): a paint copies the part it
    // repaints. A path of every peak drawn at each paint took most of a core during playback,
    // which repaints the lane under the moving playhead every frame.
    QImage outline_;
    OutlineInputs outlineInputs_;
    quint64 samplesRevision_ = 0;
    int outlineDraws_ = 0;

    WaveformLoader* loader_ = nullptr;
    QWidget* capsule_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QToolButton* resetButton_ = nullptr;
};

} // namespace tavrello
