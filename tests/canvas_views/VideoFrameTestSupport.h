#pragma once

// Fixtures for the video frame tests: small clips made with the ffmpeg tool whose frames
// tell their index by colour, a scriptable fake decoder that can hold a request until the
// test lets it go, and a capture of the frame provider's log.

#include "canvas_views/VideoFrameProvider.h"
#include "support/TestEnvironment.h"

#include <QColor>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QMutex>

#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWaitCondition>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>

namespace tavrello::test {

// ---- Clips made with ffmpeg ----

// Frames per second and frame count of the generated clips (2 seconds).
constexpr int clipRate = 10;
constexpr int clipFrames = 20;

inline QDir clipFolder() {
    static QTemporaryDir dir;
    return QDir(dir.path());
}

// 320x240, 10 fps, 20 frames; frame N is the colour (12 N, 240 - 12 N, blue). Lossless
// H.264 with B-frames and a key frame every 5 frames, so that decoding seeks for real.
inline QString colourClip(int blue) {
    const QString path = clipFolder().filePath(QStringLiteral("colours_%1.mp4").arg(blue));
    if (QFile::exists(path))
        return path;
    const QString filter =
        QStringLiteral("format=gbrp,geq=r='12*N':g='240-12*N':b='%1',format=yuv420p").arg(blue);
    const bool ok = runFfmpeg({"-f",
                               "lavfi",
                               "-i",
                               QStringLiteral("color=c=black:s=320x240:r=%1").arg(clipRate),
                               "-frames:v",
                               QString::number(clipFrames),
                               "-vf",
                               filter,
                               "-c:v",
                               "libx264",
                               "-preset",
                               "ultrafast",
                               "-qp",
                               "0",
                               "-g",
                               "5",
                               "-bf",
                               "2",
                               "-colorspace",
                               "bt470bg",
                               "-color_range",
                               "tv",
                               path});
    return ok ? path : QString();
}

// One second of a sine tone and no pictures.
inline QString audioOnlyFile() {
    const QString path = clipFolder().filePath(QStringLiteral("tone.wav"));
    if (QFile::exists(path))
        return path;
    const bool ok =
        runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "pcm_s16le", path});
    return ok ? path : QString();
}

// The index of the clip frame with this colour, or -1 when it is no frame of a clip made
// with this blue.
inline int frameIndexOf(QColor colour, int blue) {
    const int n = int(std::lround(colour.red() / 12.0));
    if (n < 0 || n >= clipFrames || std::abs(colour.green() - (240 - 12 * n)) > 6 ||
        std::abs(colour.blue() - blue) > 6 || colour.alpha() < 250)
        return -1;
    return n;
}

// ---- A fake decoder ----

// Clips known by path. Each frame is a small image whose red tells the clip and whose green
// tells the time it was made for (20 per second). Requests can be held at a gate.
class FakeFrames : public std::enable_shared_from_this<FakeFrames> {
public:
    struct Clip {
        int id = 1;
        double duration = 2.0;
        std::optional<double> frameRate = 25.0;
        bool opens = true;
        bool framesFail = false;
    };

    static QColor colourFor(int id, double time) { return QColor(id, int(std::lround(time * 20)), 0); }
    static QUrl url(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/fake/") + name); }

    void add(const QString& name, Clip clip) {
        QMutexLocker lock(&mutex_);
        clips_.insert(url(name).toLocalFile(), clip);
    }
    void setFramesFail(const QString& name, bool fail) {
        QMutexLocker lock(&mutex_);
        clips_[url(name).toLocalFile()].framesFail = fail;
    }
    // The next open of this clip, or its next frame at this (clamped) time, waits for release().
    void holdOpen(const QString& name) {
        QMutexLocker lock(&mutex_);
        heldOpens_.insert(url(name).toLocalFile());
    }
    void holdFrame(const QString& name, double time) {
        QMutexLocker lock(&mutex_);
        heldFrames_.insert(url(name).toLocalFile() + '@' + QString::number(time));
    }
    void release() {
        QMutexLocker lock(&mutex_);
        heldOpens_.clear();
        heldFrames_.clear();
        released_.wakeAll();
    }
    // Whether a request is waiting at a hold.
    bool isHolding() const { return holding_ > 0; }
    // Frame times asked of a clip (after clamping), in order.
    QList<double> frameCalls(const QString& name) const {
        QMutexLocker lock(&mutex_);
        return calls_.value(url(name).toLocalFile());
    }

    VideoFrameSourceFactory factory();

private:
    friend class FakeSource;
    void wait(QSet<QString>& holds, const QString& key) {
        QMutexLocker lock(&mutex_);
        if (!holds.contains(key))
            return;
        ++holding_;
        while (holds.contains(key))
            released_.wait(&mutex_);
        --holding_;
    }

    mutable QMutex mutex_;
    QWaitCondition released_;
    QHash<QString, Clip> clips_;
    QSet<QString> heldOpens_;
    QSet<QString> heldFrames_;
    QHash<QString, QList<double>> calls_;
    std::atomic<int> holding_{0};
};

class FakeSource final : public VideoFrameSource {
public:
    explicit FakeSource(std::shared_ptr<FakeFrames> frames) : frames_(std::move(frames)) {}

    bool open(const QString& path, QString* error) override {
        frames_->wait(frames_->heldOpens_, path);
        QMutexLocker lock(&frames_->mutex_);
        if (!frames_->clips_.contains(path) || !frames_->clips_.value(path).opens) {
            *error = QStringLiteral("fake cannot open");
            return false;
        }
        path_ = path;
        clip_ = frames_->clips_.value(path);
        return true;
    }
    double duration() const override { return clip_.duration; }
    std::optional<double> frameRate() const override { return clip_.frameRate; }
    std::optional<QImage> frameAt(double seconds, QString* error) override {
        {
            QMutexLocker lock(&frames_->mutex_);
            frames_->calls_[path_].push_back(seconds);
        }
        frames_->wait(frames_->heldFrames_, path_ + '@' + QString::number(seconds));
        QMutexLocker lock(&frames_->mutex_);
        if (frames_->clips_.value(path_).framesFail) {
            *error = QStringLiteral("fake frame failure");
            return std::nullopt;
        }
        QImage image(8, 6, QImage::Format_ARGB32_Premultiplied);
        image.fill(FakeFrames::colourFor(clip_.id, seconds));
        return image;
    }

private:
    std::shared_ptr<FakeFrames> frames_;
    QString path_;
    FakeFrames::Clip clip_;
};

inline VideoFrameSourceFactory FakeFrames::factory() {
    std::shared_ptr<FakeFrames> self = shared_from_this();
    return [self] { return std::make_unique<FakeSource>(self); };
}

// ---- The provider's log ----

// Collects the lines of the frame provider's log category while it lives.
class ProviderLog {
public:
    ProviderLog() {
        lines().clear();
        previous_ = qInstallMessageHandler(&ProviderLog::handle);
    }
    ~ProviderLog() { qInstallMessageHandler(previous_); }
    QStringList captured() const {
        QMutexLocker lock(&mutex());
        return lines();
    }
    bool contains(const QString& prefix) const {
        for (const QString& line : captured())
            if (line.startsWith(prefix))
                return true;
        return false;
    }

private:
    static QStringList& lines() {
        static QStringList list;
        return list;
    }
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QByteArray(context.category) == "com.app.Tavrello.VideoFrameProvider") {
            QMutexLocker lock(&mutex());
            lines().push_back(message);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace tavrello::test
