/*
 * Makes a set of small media files with ffmpeg in a temporary folder and offers helpers to inspect
 * results. The files are made at the first call of shared(), and every later caller gets the same
 * set, so tests should read them and not change them. A caller checks ready() first, since the
 * paths are returned even when making the files failed.
 */
#pragma once

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tavrello::test {

// Small media made with ffmpeg once per test program: 320x240 pictures, one second long.
class MediaFixtures {
public:
    // The local static is built on the first call and destroyed at program exit, which also
    // removes the temporary folder.
    static MediaFixtures& shared() {
        static MediaFixtures fixtures;
        return fixtures;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // A clip with sound (AAC), its twin with uncompressed sound, one without sound, one with
    // a display rotation of a quarter turn, a PNG and an MP3.
    QString clipWithSound() const { return path(QStringLiteral("clip.mp4")); }
    QString clipWithPcmSound() const { return path(QStringLiteral("clip-pcm.mov")); }
    QString silentClip() const { return path(QStringLiteral("silent.mp4")); }
    QString rotatedClip() const { return path(QStringLiteral("rotated.mp4")); }
    QString picture() const { return path(QStringLiteral("picture.png")); }
    QString song() const { return path(QStringLiteral("song.mp3")); }
    bool ready() const { return ready_; }

private:
    MediaFixtures() {
        const QStringList frames{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1"};
        const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=44100"};
        const QStringList h264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
        // The chain stops at the first command that fails. The rotated clip copies the streams of
        // the silent one and only adds the rotation, so the silent clip has to come before it.
        ready_ =
            runFfmpeg(frames + sound + h264 + QStringList{"-c:a", "aac", "-shortest", clipWithSound()}) &&
            runFfmpeg(frames + sound + h264 +
                      QStringList{"-c:a", "pcm_s16le", "-shortest", clipWithPcmSound()}) &&
            runFfmpeg(frames + h264 + QStringList{silentClip()}) &&
            runFfmpeg(QStringList{"-i", silentClip(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                  rotatedClip()}) &&
            runFfmpeg(sound + QStringList{"-c:a", "libmp3lame", song()});
        // The PNG is made by Qt and is smaller than the clips, 64 by 48.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ready_ = ready_ && image.save(picture());
    }

    // Declared before the flag and ready before the constructor body runs, which needs it for the
    // paths.
    QTemporaryDir dir_;
    bool ready_ = false;
};

// What ffprobe tells of a media file's streams and length.
struct ProbedStream {
    QString codecType;
    QString codecName;
};
struct ProbedMedia {
    std::vector<ProbedStream> streams;
    double duration = 0;
};
inline ProbedMedia probeWithFfprobe(const QString& file) {
    const MediaToolRun run = runMediaTool(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json",
                                                                      "-show_streams", "-show_format", file});
    // A failed run is recorded but does not stop here: without usable output the result has no
    // streams and a duration of 0.
    EXPECT_TRUE(run.ok) << run.errors.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(run.output).object();
    ProbedMedia media;
    for (const QJsonValue stream : root.value(QStringLiteral("streams")).toArray())
        media.streams.push_back({stream[QStringLiteral("codec_type")].toString(),
                                 stream[QStringLiteral("codec_name")].toString()});
    media.duration = root[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble();
    return media;
}

// The names of the files in a folder.
inline QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace tavrello::test
