#pragma once

#include "audio/AudioPlayer.h"
#include "document/AudioLayer.h"
#include "document/MediaAsset.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace tavrello::test {

// A layer of a file under /media (never opened: the players are fakes).
inline AudioLayer testLayer(const QString& file, double start, double duration, bool muted = false,
                            double volume = 1.0) {
    AudioLayer l;
    l.id = QUuid::createUuid();
    l.name = file;
    l.assetURL = QUrl::fromLocalFile(QStringLiteral("/media/") + file);
    l.startTime = start;
    l.duration = duration;
    l.isMuted = muted;
    l.volume = volume;
    return l;
}

inline MediaAsset testAsset(const QString& name, MediaAsset::MediaType type = MediaAsset::MediaType::audio,
                            std::optional<double> duration = {}) {
    MediaAsset a;
    a.id = QUuid::createUuid();
    a.name = name;
    a.type = type;
    a.url = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
    a.duration = duration;
    return a;
}

// A player that records what it is told. Each fake also lands in a shared list so that a
// test can reach the players a manager made.
class FakeAudioPlayer : public AudioPlayer {
public:
    explicit FakeAudioPlayer(QUrl u) : url(std::move(u)) {}

    void play() override {
        playing = true;
        calls << QStringLiteral("play");
        if (journal)
            *journal << QStringLiteral("play ") + url.fileName();
    }
    void pause() override {
        playing = false;
        calls << QStringLiteral("pause");
        if (journal)
            *journal << QStringLiteral("pause ") + url.fileName();
    }
    void seek(MediaTime time) override {
        lastSeek = time;
        ++seekCount;
        calls << QStringLiteral("seek %1").arg(time.seconds());
    }
    void setVolume(float v) override { volumeValue = v; }
    float volume() const override { return volumeValue; }
    bool isPlaying() const override { return playing; }
    double position() const override { return lastSeek.seconds(); }
    Status status() const override { return statusValue; }

    void becomeReady() {
        statusValue = Status::readyToPlay;
        emit statusChanged(statusValue);
    }
    void report(double seconds) { emit timeReported(seconds); }

    QUrl url;
    bool playing = false;
    float volumeValue = -1.0f;
    MediaTime lastSeek{-1};
    int seekCount = 0;
    Status statusValue = Status::unknown;
    QStringList calls;
    // Outlives the player: what it was told, in order, by file name.
    std::shared_ptr<QStringList> journal;
};

struct FakePlayers {
    std::vector<FakeAudioPlayer*> made;
    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();

    AudioPlayerFactory factory() {
        return [this](const QUrl& url) -> std::unique_ptr<AudioPlayer> {
            auto p = std::make_unique<FakeAudioPlayer>(url);
            p->journal = journal;
            made.push_back(p.get());
            return p;
        };
    }
};

} // namespace tavrello::test
