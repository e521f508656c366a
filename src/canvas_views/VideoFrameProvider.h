#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tavrello {

// What the frame provider needs of a decoder: one clip opened, then single frames on
// request. Used from one worker thread at a time; never touched by the UI thread.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    // Opens the clip and reads its length. False with a description when it cannot be
    // opened or its length cannot be read. A file without pictures (audio) opens.
    virtual bool open(const QString& path, QString* error) = 0;
    // Seconds.
    virtual double duration() const = 0;
    // The nominal frame rate of the first video track; nothing when the clip has none.
    virtual std::optional<double> frameRate() const = 0;
    // The frame shown at seconds (0 up to the duration, which shows the last frame).
    // Nothing with a description when it cannot be made.
    virtual std::optional<QImage> frameAt(double seconds, QString* error) = 0;
};

using VideoFrameSourceFactory = std::function<std::unique_ptr<VideoFrameSource>()>;

// Opens one video clip and renders single frames of it on request, decoding on a worker
// thread of the global thread pool so that the window never waits for a decoder. Lives on
// the UI thread: results come back there through queued calls, and each carries the
// sequence number of its request: the newest request wins, and a result never replaces
// the frame of a newer request or of a newer clip.
class VideoFrameProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(QImage currentFrame READ currentFrame NOTIFY currentFrameChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    // Decodes with FFmpeg.
    explicit VideoFrameProvider(QObject* parent = nullptr);
    // Decodes with sources made by the factory (one per loaded clip).
    explicit VideoFrameProvider(VideoFrameSourceFactory factory, QObject* parent = nullptr);
    ~VideoFrameProvider() override;

    // The last frame rendered (a null image before the first one).
    const QImage& currentFrame() const { return currentFrame_; }
    // True from the start of a load until it ends, either way.
    bool isLoading() const { return isLoading_; }
    // The clip of the most recent load.
    QUrl asset() const { return asset_; }
    // Whether frames can be asked for: a load got as far as opening its clip.
    bool hasImageGenerator() const;
    // Seconds; frame times are clamped to it.
    double videoDuration() const { return videoDuration_; }
    // The clip's nominal frame rate; 30 when its track states none.
    float videoFrameRate() const { return videoFrameRate_; }

    // Opens the clip at url (a local file) and renders the frame at time. Failures are
    // logged, never reported to the caller.
    void loadVideo(const QUrl& url, double time = 0.0);
    // Renders the frame at time (clamped to the clip) and publishes it as currentFrame.
    // Ignored while no clip has been opened; a request made while a clip opens is answered
    // once it is open.
    void generateFrame(double time);

    // Requests not answered yet (the answer to a stale request counts when it arrives,
    // even though it is dropped).
    int pendingRequestCount() const { return pendingRequests_; }

    // The time a frame is rendered at: within 0 and the duration; not a number gives 0.
    static double clampedFrameTime(double time, double duration);
    // The frame rate kept for a track's nominal rate: 30 when it is 0 or less.
    static float effectiveFrameRate(double nominalRate);
    // The decoder used when none is given: FFmpeg through the export engine's reader.
    static std::unique_ptr<VideoFrameSource> makeFfmpegSource();

signals:
    void currentFrameChanged();
    void isLoadingChanged(bool isLoading);

private:
    struct Clip;
    struct LoadResult;
    struct FrameResult;

    static void runClip(std::shared_ptr<Clip> clip);
    static void post(const std::shared_ptr<Clip>& clip, std::function<void(VideoFrameProvider&)> deliver);
    void applyLoad(const std::shared_ptr<Clip>& clip, const LoadResult& result);
    void applyFrame(const std::shared_ptr<Clip>& clip, const FrameResult& result);
    void setLoading(bool loading);
    void dropPendingFrame(Clip& clip);

    VideoFrameSourceFactory factory_;
    QImage currentFrame_;
    bool isLoading_ = false;
    QUrl asset_;
    double videoDuration_ = 0.0;
    float videoFrameRate_ = 30.0f;
    // The clip requests go to, and the earlier clip of the same file while it loads again.
    std::shared_ptr<Clip> clip_;
    std::shared_ptr<Clip> previousClip_;
    quint64 nextSequence_ = 0;
    // Sequence number of the request whose frame is shown.
    quint64 shownSequence_ = 0;
    int pendingRequests_ = 0;
};

} // namespace tavrello
