// The Qt Multimedia player against a private PulseAudio daemon whose only output is a null
// sink: real decoding and playback, heard by nobody.
#include "audio/QtAudioPlayer.h"
#include "support/TestEnvironment.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {
QString tone(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    EXPECT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=48000:d=3"), path}));
    return path;
}
} // namespace

TEST(QtAudioPlayer, PlaysSeeksAndReportsTimeThroughANullSink) {
    PulseNullSink pulse;
    ASSERT_TRUE(pulse.isRunning()) << pulse.error().toStdString();
    QTemporaryDir dir;
    QtAudioPlayer player(QUrl::fromLocalFile(tone(dir)));
    EXPECT_TRUE(player.hasAudioOutput()) << "the null sink is an output";
    QTRY_VERIFY_WITH_TIMEOUT(player.status() == AudioPlayer::Status::readyToPlay, 15000);
    player.setVolume(0.5f);
    EXPECT_FLOAT_EQ(player.volume(), 0.5f);
    player.setVolume(4.0f);
    EXPECT_FLOAT_EQ(player.volume(), 1.0f);

    player.seek(MediaTime::fromSeconds(1.0));
    QSignalSpy reports(&player, &AudioPlayer::timeReported);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    // Reports come every 0.01 s while playing, and the position moves on from 1 s.
    QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= 20 && reports.last().first().toDouble() > 1.1, 15000);
    EXPECT_GE(reports.first().first().toDouble(), 0.99);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    const int after = int(reports.size());
    QTRY_VERIFY(!player.isPlaying());
    QCoreApplication::processEvents();
    EXPECT_LE(reports.size(), after + 1) << "no reports while paused";
}

TEST(QtAudioPlayer, OnlyLocalFilesArePlayed) {
    QtAudioPlayer remote(QUrl(QStringLiteral("http://127.0.0.1:9/sound.wav")));
    EXPECT_EQ(remote.status(), AudioPlayer::Status::failed);
    remote.play(); // harmless: nothing is opened
    remote.seek(MediaTime::fromSeconds(1.0));
    EXPECT_EQ(remote.position(), 0.0);
}
