// The one decoded copy of an audio file that playback, the waveform lanes and the export's mix
// share: how it is read, how readers of one file meet on one copy, and the mix reading it.
#include "export/DecodedAudio.h"
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "export/CanvasAudioRenderer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Frame i of the test sound: a ramp on the left, its negative on the right.
float leftAt(std::int64_t i) {
    return float(i % 32768) / 32768.0f;
}
float rightAt(std::int64_t i) {
    return -float(i % 32768) / 32768.0f;
}

std::shared_ptr<DecodedAudio> counting(std::int64_t frames) {
    auto sound = std::make_shared<DecodedAudio>();
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    for (std::int64_t i = 0; i < frames; ++i) {
        left[std::size_t(i)] = leftAt(i);
        right[std::size_t(i)] = rightAt(i);
    }
    // In uneven pieces, as a decoder hands them over.
    for (std::int64_t at = 0; at < frames; at += 1000)
        sound->append(left.data() + at, right.data() + at, std::min<std::int64_t>(1000, frames - at));
    return sound;
}

// Overwrites a file's samples with silence, keeping its header, size and modification time:
// on disk it is the same file, but whoever decodes it anew hears nothing.
void silenceKeepingTheFile(const QString& path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    ASSERT_TRUE(file.seek(1024));
    file.write(QByteArray(int(size - 1024), '\0'));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
}

// A movie without sound: 2 s of grey, 320x240 H.264.
QString silentMovie(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("silent.mov"));
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("color=gray:s=320x240:r=30:d=2"), QStringLiteral("-c:v"),
             QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
             QStringLiteral("-y"), path});
    return path;
}

} // namespace

TEST(DecodedAudio, ReadsAnyRangeAsItWasAppended) {
    const std::int64_t frames = 2 * DecodedAudio::blockFrames + 123;
    const auto sound = counting(frames);
    ASSERT_EQ(sound->frameCount(), frames);
    EXPECT_DOUBLE_EQ(sound->duration(), double(frames) / 48000.0);
    struct Case {
        std::int64_t from, count, expected;
    };
    const std::int64_t block = DecodedAudio::blockFrames;
    for (const Case c : {Case{0, 10, 10}, Case{block - 3, 7, 7}, Case{block - 1, block + 2, block + 2},
                         Case{frames - 5, 100, 5}, Case{frames, 10, 0}, Case{frames + 7, 10, 0},
                         Case{-4, 6, 6}, Case{5, 0, 0}, Case{5, -3, 0}}) {
        std::vector<std::int16_t> interleaved(std::size_t(std::max<std::int64_t>(c.count, 0)) * 2 + 2, 77);
        std::vector<float> left(interleaved.size(), 9.0f), right(interleaved.size(), 9.0f);
        EXPECT_EQ(sound->read(c.from, c.count, interleaved.data()), c.expected) << c.from << "+" << c.count;
        EXPECT_EQ(sound->read(c.from, c.count, left.data(), right.data()), c.expected)
            << c.from << "+" << c.count;
        const std::int64_t first = std::max<std::int64_t>(0, c.from);
        for (std::int64_t i = 0; i < c.expected; ++i) {
            ASSERT_EQ(interleaved[std::size_t(2 * i)], std::lrint(leftAt(first + i) * 32767.0f)) << first + i;
            ASSERT_EQ(interleaved[std::size_t(2 * i + 1)], std::lrint(rightAt(first + i) * 32767.0f))
                << first + i;
            ASSERT_NEAR(left[std::size_t(i)], leftAt(first + i), 1.0 / 32767) << first + i;
            ASSERT_NEAR(right[std::size_t(i)], rightAt(first + i), 1.0 / 32767) << first + i;
        }
        EXPECT_EQ(interleaved[std::size_t(2 * c.expected)], 77) << "nothing written past what was read";
    }

    // Out-of-range values are clamped, a value that is not a number is silence.
    DecodedAudio odd;
    const float left[3] = {2.0f, -3.0f, std::nanf("")};
    const float right[3] = {-1.0f, 1.0f, 0.5f};
    odd.append(left, right, 3);
    std::int16_t out[6] = {};
    ASSERT_EQ(odd.read(0, 3, out), 3);
    EXPECT_EQ(std::vector<std::int16_t>(out, out + 6),
              (std::vector<std::int16_t>{32767, -32767, -32767, 32767, 0, 16384}));
}

// Readers of one file meet on one copy: those who ask while it decodes wait for it (with its
// progress) rather than decoding again; a file changed on disk, or one nobody holds any more,
// is decoded anew; a failure reaches every reader that waited for it.
TEST(DecodedAudio, ReadersOfOneFileShareOneCopy) {
    QTemporaryDir dir;
    const QString path = makeTone(dir.path(), QStringLiteral("tone.wav"), 0.5);
    std::atomic<int> decodes{0};
    const DecodedAudio::Decoder slow = [&](const DecodedAudio::Progress& progress, AppError*) {
        ++decodes;
        for (int step = 1; step <= 4; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            progress(step / 4.0);
        }
        return counting(1000);
    };
    std::vector<std::shared_ptr<const DecodedAudio>> got(4);
    std::vector<double> lastProgress(4, 0.0);
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k < got.size(); ++k)
        readers.emplace_back([&, k] {
            got[k] = DecodedAudio::shared(path, slow, nullptr, [&, k](double f) { lastProgress[k] = f; });
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(decodes.load(), 1);
    for (std::size_t k = 0; k < got.size(); ++k) {
        ASSERT_TRUE(got[k]);
        EXPECT_EQ(got[k], got[0]) << "reader " << k;
        EXPECT_EQ(lastProgress[k], 1.0) << "reader " << k << " saw the decoding's progress";
    }
    EXPECT_EQ(DecodedAudio::held(path), got[0]);
    EXPECT_EQ(DecodedAudio::shared(path, slow), got[0]);
    EXPECT_EQ(decodes.load(), 1);

    // Rewritten on disk (another length): decoded anew, while the old copy lives on.
    makeTone(dir.path(), QStringLiteral("tone.wav"), 0.7);
    const auto rewritten = DecodedAudio::shared(path, slow);
    EXPECT_EQ(decodes.load(), 2);
    EXPECT_NE(rewritten, got[0]);
    EXPECT_EQ(DecodedAudio::held(path), rewritten);

    // Nobody holds it any more: nothing is kept.
    got.clear();
    const std::weak_ptr<const DecodedAudio> last = rewritten;
    const_cast<std::shared_ptr<const DecodedAudio>&>(rewritten).reset();
    EXPECT_TRUE(last.expired());
    EXPECT_FALSE(DecodedAudio::held(path));

    // A failure: every reader gets the error, and the next reader tries again.
    const DecodedAudio::Decoder failing = [&](const DecodedAudio::Progress&, AppError* error) {
        ++decodes;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *error = AppError{QStringLiteral("FFmpeg"), 7, QStringLiteral("broken")};
        return std::shared_ptr<DecodedAudio>();
    };
    std::vector<AppError> errors(3);
    readers.clear();
    const int before = decodes.load();
    for (std::size_t k = 0; k < errors.size(); ++k)
        readers.emplace_back([&, k] { EXPECT_FALSE(DecodedAudio::shared(path, failing, &errors[k])); });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(decodes.load(), before + 1);
    for (const AppError& error : errors)
        EXPECT_EQ(error.message, QStringLiteral("broken"));
    EXPECT_FALSE(DecodedAudio::shared(path, failing));
    EXPECT_EQ(decodes.load(), before + 2);
}

// While playback holds a file's copy, the export's mix reads that copy: the file is not
// decoded again (here its samples were silenced on disk behind the copy's back, so a mix that
// decoded it anew would be silent), and the layer's placement, cut and volume apply as they do
// to a file decoded while mixing.
TEST(DecodedAudio, TheMixReadsTheCopyPlaybackHolds) {
    QTemporaryDir dir;
    const QString movie = silentMovie(dir.path());
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.wav"), 3.0, 440.0, 0.5);
    const auto mix = [&](const QString& name, const std::vector<AudioLayer>& layers) {
        QFile::copy(movie, dir.filePath(name));
        const auto outcome =
            CanvasAudioRenderer::composeAudio(dir.filePath(name), layers, 2.0, nullptr, dir.path());
        EXPECT_FALSE(outcome.error.has_value()) << outcome.error->message.toStdString();
        return outcome.path;
    };
    AudioLayer late;
    late.id = QUuid::createUuid();
    late.assetURL = QUrl::fromLocalFile(tone);
    late.startTime = 1.0;
    late.duration = 3.0;
    late.volume = 0.5;
    AudioLayer cut = late;
    cut.id = QUuid::createUuid();
    cut.startTime = -2.5; // only the file's last half second plays, from 0
    cut.volume = 1.0;
    const QString fromFile = mix(QStringLiteral("a.mov"), {late, cut});

    AppError error;
    const auto held = CanvasAudioRenderer::decodeFile(tone, &error);
    ASSERT_TRUE(held) << error.message.toStdString();
    EXPECT_NEAR(held->duration(), 3.0, 1e-9);
    silenceKeepingTheFile(tone);
    EXPECT_EQ(CanvasAudioRenderer::decodeFile(tone), held) << "the same copy while it is held";
    const QString fromCopy = mix(QStringLiteral("b.mov"), {late, cut});

    for (const auto& [from, to] : {std::pair{0.05, 0.45}, std::pair{0.55, 0.95}, std::pair{1.05, 1.95}}) {
        const double a = audioLevel(fromFile, from, to);
        const double b = audioLevel(fromCopy, from, to);
        EXPECT_NEAR(b, a, 0.1) << "between " << from << " and " << to << " s";
    }
    EXPECT_GT(audioLevel(fromCopy, 0.05, 0.45), -15.0) << "the cut layer's end plays from 0";
    EXPECT_LT(audioLevel(fromCopy, 0.55, 0.95), -80.0) << "silence between the layers";
    EXPECT_GT(audioLevel(fromCopy, 1.05, 1.95), -21.0) << "the late layer at half volume";
}
