// Without any audio output (no sound server in the test's private runtime folder) the
// player stays silent, and its state, position and time reports still follow it.
#include "audio/DecodedAudioPlayer.h"
#include "support/TestEnvironment.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

TEST(DecodedAudioPlayer, WithoutAnOutputItIsSilentButClocked) {
    ASSERT_TRUE(QMediaDevices::audioOutputs().isEmpty()) << "this test needs a machine state without outputs";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=48000:d=2"), path}));
    DecodedAudioPlayer player(QUrl::fromLocalFile(path));
    EXPECT_FALSE(player.hasAudioOutput());
    player.setVolume(0.25f);
    EXPECT_FLOAT_EQ(player.volume(), 0.25f);
    QSignalSpy reports(&player, &AudioPlayer::timeReported);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(reports.size() >= 5 && reports.last().first().toDouble() > 0.1, 10000);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GT(player.position(), 0.1) << "the time played counts";
}
