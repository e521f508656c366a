#include "canvas_views/VideoFrameProvider.h"

#include "document/MediaMetadataCache.h"
#include "document/NumberText.h"
#include "export/VideoFrameReader.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>
#include <atomic>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcVideoFrameProvider, "com.app.Tavrello.VideoFrameProvider")

namespace {

// Frames through the export engine's reader. A file without a picture stream still opens
// when its length can be read (an audio file), so that it behaves as a clip whose frames
// cannot be made.
class FfmpegVideoFrameSource final : public VideoFrameSource {
public:
    bool open(const QString& path, QString* error) override {
        // Two decoder threads: a single frame comes out quickly, and several clips on the
        // canvas do not crowd the machine.
        if (reader_.open(path, 2)) {
            hasVideo_ = true;
            duration_ = reader_.duration();
            if (!(duration_ > 0))
                duration_ = MediaMetadataCache::loadDuration(QUrl::fromLocalFile(path)).value_or(0.0);
            return true;
        }
        videoError_ = reader_.errorString();
        const std::optional<double> length = MediaMetadataCache::loadDuration(QUrl::fromLocalFile(path));
        if (!length) {
            *error = videoError_;
            return false;
        }
        duration_ = *length;
        return true;
    }

    double duration() const override { return duration_; }

    std::optional<double> frameRate() const override {
        if (!hasVideo_)
            return std::nullopt;
        return reader_.frameRate();
    }

    std::optional<QImage> frameAt(double seconds, QString* error) override {
        if (!hasVideo_) {
            *error = videoError_;
            return std::nullopt;
        }
        if (std::optional<QImage> frame = reader_.frameAt(seconds))
            return frame;
        // The reader answers nothing at or past the end of its stream; the end of a clip
        // shows its last frame.
        const double end = reader_.duration();
        if (end > 0 && seconds >= end)
            if (std::optional<QImage> last = reader_.frameAt(std::nextafter(end, 0.0)))
                return last;
        *error =
            reader_.errorString().isEmpty() ? QStringLiteral("No frame at this time") : reader_.errorString();
        return std::nullopt;
    }

private:
    VideoFrameReader reader_;
    bool hasVideo_ = false;
    double duration_ = 0.0;
    QString videoError_;
};

} // namespace

struct VideoFrameProvider::LoadResult {
    quint64 sequence = 0;
    double requestedTime = 0.0;
    bool opened = false;
    QString error; // why the clip did not open, or why its first frame could not be made
    double duration = 0.0;
    std::optional<double> frameRate;
    std::optional<QImage> frame;
};

struct VideoFrameProvider::FrameResult {
    quint64 sequence = 0;
    double requestedTime = 0.0;
    bool ignored = false; // the clip never opened: nothing to answer with
    QString error;
    std::optional<QImage> frame;
};

// One opened (or opening) clip. Requests queue here and a single pool task at a time works
// them off, so the clip's decoder is only ever used by one thread.
struct VideoFrameProvider::Clip {
    struct Request {
        quint64 sequence = 0;
        double time = 0.0;
    };

    // Set before the first task starts, then only read.
    QUrl url;
    VideoFrameSourceFactory factory;

    // The provider's thread only.
    QPointer<VideoFrameProvider> owner;
    bool isOpen = false;

    // The working task only.
    std::unique_ptr<VideoFrameSource> source;
    double duration = 0.0;

    // The queue, shared.
    QMutex mutex;
    std::optional<Request> pendingLoad;
    std::optional<Request> pendingFrame; // only the newest waiting frame request is kept
    bool running = false;
    std::atomic<bool> cancelled{false};
};

VideoFrameProvider::VideoFrameProvider(QObject* parent)
    : VideoFrameProvider(&VideoFrameProvider::makeFfmpegSource, parent) {}

VideoFrameProvider::VideoFrameProvider(VideoFrameSourceFactory factory, QObject* parent)
    : QObject(parent), factory_(std::move(factory)) {}

VideoFrameProvider::~VideoFrameProvider() {
    // Work already running finishes on its own; nothing waiting is started any more.
    for (const std::shared_ptr<Clip>& clip : {clip_, previousClip_}) {
        if (!clip)
            continue;
        clip->cancelled = true;
        QMutexLocker lock(&clip->mutex);
        clip->pendingLoad.reset();
        clip->pendingFrame.reset();
    }
}

std::unique_ptr<VideoFrameSource> VideoFrameProvider::makeFfmpegSource() {
    return std::make_unique<FfmpegVideoFrameSource>();
}

bool VideoFrameProvider::hasImageGenerator() const {
    return clip_ && clip_->isOpen;
}

double VideoFrameProvider::clampedFrameTime(double time, double duration) {
    if (std::isnan(time))
        return 0.0;
    const double end = std::isfinite(duration) ? duration : 0.0;
    return std::max(std::min(time, end), 0.0);
}

float VideoFrameProvider::effectiveFrameRate(double nominalRate) {
    return nominalRate > 0 ? static_cast<float>(nominalRate) : 30.0f;
}

void VideoFrameProvider::setLoading(bool loading) {
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    emit isLoadingChanged(loading);
}

void VideoFrameProvider::dropPendingFrame(Clip& clip) {
    QMutexLocker lock(&clip.mutex);
    if (clip.pendingFrame) {
        clip.pendingFrame.reset();
        --pendingRequests_;
    }
}

void VideoFrameProvider::loadVideo(const QUrl& url, double time) {
    setLoading(true);
    // Frames still waiting for the clip shown so far are of no use any more.
    if (clip_)
        dropPendingFrame(*clip_);
    if (previousClip_)
        dropPendingFrame(*previousClip_);
    // Loading the same file again keeps its opened clip in reserve, should the new open
    // fail; a different file makes the earlier clip's frames wrong for this element.
    previousClip_ = (clip_ && clip_->isOpen && url == asset_) ? clip_ : nullptr;
    if (url != asset_ && !currentFrame_.isNull()) {
        currentFrame_ = QImage();
        emit currentFrameChanged();
    }
    asset_ = url;

    auto clip = std::make_shared<Clip>();
    clip->url = url;
    clip->factory = factory_;
    clip->owner = this;
    clip->pendingLoad = Clip::Request{++nextSequence_, time};
    clip->running = true;
    clip_ = clip;
    ++pendingRequests_;
    QThreadPool::globalInstance()->start([clip] { runClip(clip); });
}

void VideoFrameProvider::generateFrame(double time) {
    if (!clip_ || (!clip_->isOpen && !isLoading_))
        return; // no clip open (never loaded, or its load failed)
    bool replaced = false;
    bool start = false;
    {
        QMutexLocker lock(&clip_->mutex);
        replaced = clip_->pendingFrame.has_value();
        clip_->pendingFrame = Clip::Request{++nextSequence_, time};
        start = !clip_->running;
        clip_->running = true;
    }
    if (!replaced)
        ++pendingRequests_;
    if (start) {
        std::shared_ptr<Clip> clip = clip_;
        QThreadPool::globalInstance()->start([clip] { runClip(clip); });
    }
}

void VideoFrameProvider::post(const std::shared_ptr<Clip>& clip,
                              std::function<void(VideoFrameProvider&)> deliver) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || clip->cancelled)
        return;
    // Runs on the UI thread, where the provider lives; a provider gone by then gets nothing.
    QMetaObject::invokeMethod(
        app,
        [clip, deliver = std::move(deliver)] {
            if (VideoFrameProvider* provider = clip->owner.data())
                deliver(*provider);
        },
        Qt::QueuedConnection);
}

void VideoFrameProvider::runClip(std::shared_ptr<Clip> clip) {
    const auto render = [&clip](double requested, QString* error) {
        return clip->source->frameAt(clampedFrameTime(requested, clip->duration), error);
    };
    while (true) {
        std::optional<Clip::Request> load;
        std::optional<Clip::Request> frame;
        {
            QMutexLocker lock(&clip->mutex);
            if (clip->cancelled) {
                clip->pendingLoad.reset();
                clip->pendingFrame.reset();
            }
            if (clip->pendingLoad)
                std::swap(load, clip->pendingLoad);
            else if (clip->pendingFrame)
                std::swap(frame, clip->pendingFrame);
            else {
                clip->running = false;
                return;
            }
        }
        if (load) {
            LoadResult result;
            result.sequence = load->sequence;
            result.requestedTime = load->time;
            std::unique_ptr<VideoFrameSource> source = clip->factory ? clip->factory() : nullptr;
            if (!clip->url.isLocalFile()) {
                result.error = QStringLiteral("Not a local file: ") + clip->url.toString();
            } else if (!source) {
                result.error = QStringLiteral("No decoder available");
            } else if (source->open(clip->url.toLocalFile(), &result.error)) {
                result.opened = true;
                clip->source = std::move(source);
                clip->duration = clip->source->duration();
                result.duration = clip->duration;
                result.frameRate = clip->source->frameRate();
                result.error.clear();
                result.frame = render(load->time, &result.error);
            }
            post(clip, [clip, result](VideoFrameProvider& provider) { provider.applyLoad(clip, result); });
        } else {
            FrameResult result;
            result.sequence = frame->sequence;
            result.requestedTime = frame->time;
            if (!clip->source)
                result.ignored = true;
            else
                result.frame = render(frame->time, &result.error);
            post(clip, [clip, result](VideoFrameProvider& provider) { provider.applyFrame(clip, result); });
        }
    }
}

void VideoFrameProvider::applyLoad(const std::shared_ptr<Clip>& clip, const LoadResult& result) {
    --pendingRequests_;
    if (!result.opened)
        qCInfo(lcVideoFrameProvider).noquote() << QStringLiteral("Failed to load video: ") + result.error;
    if (clip != clip_)
        return; // a newer load took over
    if (!result.opened) {
        if (previousClip_)
            clip_ = previousClip_;
        previousClip_.reset();
        setLoading(false);
        return;
    }
    previousClip_.reset();
    clip->isOpen = true;
    videoDuration_ = result.duration;
    if (result.frameRate)
        videoFrameRate_ = effectiveFrameRate(*result.frameRate);
    FrameResult first;
    first.sequence = result.sequence;
    first.requestedTime = result.requestedTime;
    first.error = result.error;
    first.frame = result.frame;
    ++pendingRequests_; // answered right here
    applyFrame(clip, first);
    setLoading(false);
}

void VideoFrameProvider::applyFrame(const std::shared_ptr<Clip>& clip, const FrameResult& result) {
    --pendingRequests_;
    if (result.ignored)
        return;
    if (!result.frame) {
        qCInfo(lcVideoFrameProvider).noquote() << QStringLiteral("Failed to generate frame at time ") +
                                                      numberQString(result.requestedTime) +
                                                      QStringLiteral(": ") + result.error;
        return;
    }
    // A frame of an older clip, or of a request older than the one shown, is stale.
    if (clip != clip_ || result.sequence <= shownSequence_)
        return;
    shownSequence_ = result.sequence;
    currentFrame_ = *result.frame;
    emit currentFrameChanged();
}

} // namespace tavrello
