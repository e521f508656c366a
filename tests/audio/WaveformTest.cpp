/*
 * Tests the reduction of audio to at most 2000 peaks at three levels: the pure function, the
 * accumulator fed piece by piece, and the file reader with its background loader. The fixtures are
 * WAV files written byte by byte, mostly with a rising ramp, so a peak's value names the last
 * frame its chunk covered. The accumulator is checked against the pure function while it is exact,
 * and against a direct recomputation once it folds. The loader tests need a running event loop,
 * because results arrive through a signal.
 */
#include "audio/Waveform.h"
#include "export/CanvasAudioRenderer.h"
#include "support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// A 16-bit WAV of frames frames at 8 kHz: each channel's sample i is value(channel, i).
QString writeWav(const QString& path, int frames, int channels,
                 const std::function<double(int, int)>& value) {
    // The file is flushed and closed when this object goes out of scope, so the returned path can
    // be read at once.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const int rate = 8000;
    const quint32 dataBytes = quint32(frames * channels * 2);
    // Both helpers write the integer's bytes as they lie in memory, which matches the
    // little-endian RIFF layout on a little-endian host.
    auto u32 = [&](quint32 v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](quint16 v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF");
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // samples.
    u32(36 + dataBytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(rate);
    u32(quint32(rate * channels * 2));
    u16(quint16(channels * 2));
    u16(16);
    file.write("data");
    u32(dataBytes);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // The upper clamp stops one step short of 1.0, because 1.0 * 32768 = 32768 does not
            // fit a qint16. The ramp's first sample, 0.0001, becomes 3.2768 and is stored as 3.
            const auto s = qint16(std::lround(std::clamp(value(c, i), -1.0, 32767.0 / 32768.0) * 32768.0));
            file.write(reinterpret_cast<const char*>(&s), 2);
        }
    return path;
}

// Sample i is (i + 1) / 10000 of full scale: every peak tells which frames it covered.
double ramp(int, int i) {
    // Passes full scale after 10000 frames; writeWav clamps the rest, so longer files end in a
    // plateau.
    return double(i + 1) / 10000.0;
}

} // namespace

TEST(Waveform, ReductionCoversEveryFrameWithBoundariesAtIOverTarget) {
    // The counts sit on and beside the multiples of 2000, where rounding of chunk boundaries
    // shows; 6123 gives chunks of uneven length.
    for (int count : {2000, 2001, 3999, 4000, 4001, 6123}) {
        std::vector<float> samples(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            samples[size_t(i)] = float(i + 1);
        const std::vector<float> peaks = downsampleWaveform(samples, 2000);
        ASSERT_EQ(peaks.size(), 2000u) << count;
        if (count == 2000) {
            EXPECT_EQ(peaks, samples) << "up to the target the samples are drawn as they are";
            continue;
        }
        // The last chunk ends at the last frame: nothing dropped at the end.
        EXPECT_FLOAT_EQ(peaks.back(), float(count)) << count;
        // Samples hold index + 1, so a chunk's peak equals its exclusive end. With 2001 samples
        // chunk 0 ends at 2001 / 2000 = 1, and the last chunk starts at 1999 and takes two
        // samples, giving 2001.
        for (int i = 0; i < 2000; ++i)
            EXPECT_FLOAT_EQ(peaks[size_t(i)], float((size_t(i) + 1) * size_t(count) / 2000))
                << count << " " << i;
    }
    EXPECT_TRUE(downsampleWaveform({}, 2000).empty());
    // Short input comes back with its signs, whereas reduced chunks hold absolute values.
    const std::vector<float> signedShort{-0.5f, 0.25f};
    EXPECT_EQ(downsampleWaveform(signedShort, 2000), signedShort);
    // With 4001 samples chunk 0 is [0, 2), just the NaN and -0.75. The NaN must neither win nor
    // block the comparison with the sample after it.
    std::vector<float> withNan(4001, 0.1f);
    withNan[0] = NAN;
    withNan[1] = -0.75f;
    EXPECT_FLOAT_EQ(downsampleWaveform(withNan, 2000)[0], 0.75f);
}

TEST(Waveform, AccumulatorAgreesWithTheWholeReductionAndStaysBounded) {
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int count : {1999, 2001, 3999, 4000, 50000, 300001}) {
        std::vector<float> samples(static_cast<size_t>(count));
        for (float& s : samples)
            s = value(random);
        // Exact while the samples fit the bound.
        PeakAccumulator exact(2000, 1u << 20);
        // Pieces of 977 do not line up with the chunks, so chunks are split across calls; the last
        // piece is cut to what remains.
        for (size_t at = 0; at < samples.size(); at += 977)
            exact.add(samples.data() + at, std::min<size_t>(977, samples.size() - at));
        EXPECT_EQ(exact.finish(), downsampleWaveform(samples, 2000)) << count;

        // Folded: never more values held than the bound; a block of K samples counts for the
        // chunk its first sample falls in, so each chunk covers [up(start), up(next start)),
        // boundaries rounded up to whole blocks.
        PeakAccumulator folded(2000, 8000);
        for (size_t at = 0; at < samples.size(); at += 4093)
            folded.add(samples.data() + at, std::min<size_t>(4093, samples.size() - at));
        // Read before finish(), while the accumulator still holds its working values.
        EXPECT_LE(folded.heldValues(), 8000u);
        EXPECT_EQ(folded.sampleCount(), count);
        const std::vector<float> peaks = folded.finish();
        ASSERT_EQ(peaks.size(), size_t(std::min(count, 2000))) << count;
        // Inputs that fit the bound may stay unfolded and need no block arithmetic; 50000 and
        // 300001 samples cannot fit 8000 values singly.
        if (folded.blockLength() > 1) {
            const size_t k = size_t(folded.blockLength());
            // Rounds up to a multiple of k. Were k 8, the boundary at 25 of a 50000-sample input
            // would move to 32, and the one at 50 to 56.
            const auto up = [k](size_t s) { return (s + k - 1) / k * k; };
            for (size_t i = 0; i < 2000; ++i) {
                const size_t from = i == 0 ? 0 : up(i * size_t(count) / 2000);
                const size_t to =
                    i == 1999 ? size_t(count) : std::min(size_t(count), up((i + 1) * size_t(count) / 2000));
                // Stays 0 if rounding leaves the chunk without a block.
                float expected = 0;
                for (size_t s = from; s < to; ++s)
                    expected = std::max(expected, std::fabs(samples[s]));
                // Exact equality is right here: taking absolute values and maxima introduces no
                // rounding.
                ASSERT_EQ(peaks[i], expected) << count << " chunk " << i;
            }
        }
    }
}

TEST(Waveform, GeneratedWavFilesAreReadWholeFromTheFirstChannel) {
    QTemporaryDir dir;
    for (int frames : {2000, 2001, 3999, 4000}) {
        const QString path =
            writeWav(dir.filePath(QStringLiteral("ramp%1.wav").arg(frames)), frames, 1, ramp);
        const WaveformResult result = readWaveform(path);
        // The message is evaluated only when the assertion fails, that is, when error holds a
        // value.
        ASSERT_FALSE(result.error) << result.error->message.toStdString();
        EXPECT_EQ(result.frames, frames);
        EXPECT_NEAR(result.duration, frames / 8000.0, 1e-9);
        ASSERT_EQ(result.peaks.size(), 2000u) << frames;
        // The last frame's value appears: the end of the file is never dropped.
        EXPECT_NEAR(result.peaks.back(), frames / 10000.0, 1.0 / 32768) << frames;
        // The first chunk ends at frames / 2000 in whole numbers: 1 for 2001 and 3999, 2 for 4000.
        // The tolerance is one 16-bit step.
        EXPECT_NEAR(result.peaks.front(), (frames <= 2000 ? 1 : frames / 2000) / 10000.0, 1.0 / 32768)
            << frames;
    }
    const QString silence =
        writeWav(dir.filePath(QStringLiteral("silence.wav")), 16000, 1, [](int, int) { return 0.0; });
    const WaveformResult quiet = readWaveform(silence);
    ASSERT_EQ(quiet.peaks.size(), 2000u);
    EXPECT_TRUE(std::all_of(quiet.peaks.begin(), quiet.peaks.end(), [](float p) { return p == 0.0f; }));

    // Only the second channel sounds, so mixing the channels or picking the louder one would give
    // peaks above zero.
    const QString stereo = writeWav(dir.filePath(QStringLiteral("right-only.wav")), 16000, 2,
                                    [](int c, int i) { return c == 0 ? 0.0 : 0.8 * std::sin(i * 0.1); });
    const WaveformResult right = readWaveform(stereo);
    ASSERT_FALSE(right.error);
    EXPECT_TRUE(std::all_of(right.peaks.begin(), right.peaks.end(), [](float p) { return p == 0.0f; }))
        << "the first channel is the one drawn";

    // A valid header with no samples is an empty result, not an error.
    const QString empty = writeWav(dir.filePath(QStringLiteral("empty.wav")), 0, 1, ramp);
    const WaveformResult none = readWaveform(empty);
    EXPECT_FALSE(none.error);
    EXPECT_TRUE(none.peaks.empty());
}

TEST(Waveform, UnreadableFilesGiveErrorsAndCompressedFilesAreRead) {
    QTemporaryDir dir;
    const WaveformResult missing = readWaveform(dir.filePath(QStringLiteral("gone.wav")));
    ASSERT_TRUE(missing.error);
    EXPECT_FALSE(missing.error->message.isEmpty());
    QFile text(dir.filePath(QStringLiteral("notes.wav")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not sounds");
    text.close();
    EXPECT_TRUE(readWaveform(text.fileName()).error.has_value());

    // A picture is a readable media file without sound, a different failure from the two above, so
    // its domain and code are checked too.
    const QString picture = dir.filePath(QStringLiteral("still.png"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=c=red:s=32x32:d=1"), QStringLiteral("-frames:v"),
                           QStringLiteral("1"), picture}));
    const WaveformResult still = readWaveform(picture);
    ASSERT_TRUE(still.error);
    EXPECT_EQ(still.error->domain, QStringLiteral("AudioWaveformView"));
    EXPECT_EQ(still.error->code, 1);

    const QString tone = dir.filePath(QStringLiteral("tone.m4a"));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=440:r=48000:d=2"), tone}));
    const WaveformResult decoded = readWaveform(tone);
    ASSERT_FALSE(decoded.error);
    // Lossy compression changes samples and can pad the length, hence the loose limits.
    EXPECT_NEAR(decoded.duration, 2.0, 0.05);
    EXPECT_GT(*std::max_element(decoded.peaks.begin(), decoded.peaks.end()), 0.05f);
}

TEST(Waveform, LoaderDeliversOnTheUiThreadAndAGoneLoaderGetsNothing) {
    QTemporaryDir dir;
    const QString path = writeWav(dir.filePath(QStringLiteral("ramp.wav")), 24000, 1, ramp);
    WaveformLoader loader;
    QSignalSpy finished(&loader, &WaveformLoader::finished);
    Qt::HANDLE deliveredOn = nullptr;
    // Connected without a receiver object, the lambda runs in whichever thread emits the signal,
    // which is what the test wants to learn.
    QObject::connect(&loader, &WaveformLoader::finished, [&] { deliveredOn = QThread::currentThreadId(); });
    loader.load(path);
    EXPECT_TRUE(loader.isLoading());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    EXPECT_FALSE(loader.isLoading());
    const auto result = finished.first().first().value<WaveformResult>();
    EXPECT_EQ(result.peaks.size(), 2000u);

    bool reached = false;
    {
        // Destroyed right after load() returns, when its read may still be under way.
        WaveformLoader gone;
        QObject::connect(&gone, &WaveformLoader::finished, [&] { reached = true; });
        gone.load(path);
    }
    // Every read has ended and every delivery has had its turn.
    QThreadPool::globalInstance()->waitForDone();
    // Must follow waitForDone(): flushing earlier could miss a delivery posted later, and the
    // check below would pass without proving anything.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reached);
}

// A lane's waveform is drawn from the copy of the file that playback holds (the copy
// CanvasAudioRenderer::decodeFile hands to the player), not from decoding the file again: here
// the file's samples are silenced on disk behind the copy's back, size and time kept.
// Once nobody holds a copy, the file is decoded as it is now.
TEST(Waveform, LanesReadTheCopyPlaybackHolds) {
    QTemporaryDir dir;
    const QString path = writeWav(dir.filePath(QStringLiteral("tone.wav")), 8000, 1,
                                  [](int, int i) { return 0.5 * std::sin(2 * M_PI * 440 * i / 8000.0); });
    const auto lane = [&] {
        WaveformLoader loader;
        QSignalSpy finished(&loader, &WaveformLoader::finished);
        loader.load(path);
        EXPECT_TRUE(finished.wait(10000));
        // value() yields a default when the signal never came, so a timeout fails the test without
        // indexing an empty list.
        return finished.value(0).value(0).value<WaveformResult>();
    };
    auto held = CanvasAudioRenderer::decodeFile(path);
    ASSERT_TRUE(held);
    {
        // Taken before the overwrite, which changes the modification time.
        const QDateTime modified = QFileInfo(path).lastModified();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Skips the 44 header bytes writeWav produced; only samples are zeroed.
        ASSERT_TRUE(file.seek(44));
        file.write(QByteArray(int(file.size() - 44), '\0'));
        file.close();
        // The first close() flushes the zeros. Setting the time before that flush would let the
        // write move it again.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(DecodedAudio::held(path), held) << "the same file on disk";
    const WaveformResult shared = lane();
    ASSERT_FALSE(shared.error.has_value()) << shared.error->message.toStdString();
    ASSERT_EQ(shared.peaks.size(), 2000u);
    // A peak near 0.5 can only come from the held copy, since the file now contains zeros.
    EXPECT_NEAR(*std::max_element(shared.peaks.begin(), shared.peaks.end()), 0.5, 0.01);
    EXPECT_NEAR(shared.duration, 1.0, 1e-9);
    EXPECT_EQ(shared.frames, 48000) << "the copy's frames, at the mix's 48 kHz";

    // Drops this test's reference, so the next read has to go back to the disk.
    held.reset();
    const WaveformResult anew = lane();
    ASSERT_FALSE(anew.error.has_value());
    EXPECT_EQ(*std::max_element(anew.peaks.begin(), anew.peaks.end()), 0.0f) << "the file as it is now";
}
