#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "export/CanvasAudioRenderer.h"
#include "export/MovieEncoder.h"
#include "export/MoviePipeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// A silent grey movie of frames frames at fps, 320x240 H.264.
QString silentMovie(const QString& folder, int frames, float fps,
                    const QString& name = QStringLiteral("silent.mov")) {
    const QString path = QDir(folder).filePath(name);
    MovieEncoderSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.frameRate = fps;
    MovieEncoder encoder;
    EXPECT_TRUE(encoder.open(path, settings)) << encoder.error().toStdString();
    const auto outcome = MoviePipeline(MoviePipelineOptions{2, 1, 4})
                             .run(
                                 encoder, frames, 320, 240,
                                 [](int, int64_t i, QImage& image, QString&) {
                                     image.fill(QColor(int(i % 200), 90, 90));
                                     return true;
                                 },
                                 {}, nullptr);
    EXPECT_TRUE(outcome.completed);
    EXPECT_TRUE(encoder.finish());
    return path;
}

AudioLayer layer(const QString& file, double start, double duration, double volume = 1.0,
                 bool muted = false) {
    AudioLayer l;
    l.id = QUuid::createUuid();
    l.name = QFileInfo(file).fileName();
    l.assetURL = QUrl::fromLocalFile(file);
    l.startTime = start;
    l.duration = duration;
    l.volume = volume;
    l.isMuted = muted;
    return l;
}

double number(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toVariant().toDouble();
}

QString videoChecksum(const QString& path) {
    return runTool(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                    QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c"),
                    QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"), QStringLiteral("-")})
        .trimmed();
}

} // namespace

class AudioMixdownRate : public ::testing::TestWithParam<float> {};

// Sound starts where the layer starts, the AAC stream lasts as long as the picture, and the
// picture is copied bit for bit.
TEST_P(AudioMixdownRate, LayerPlacedAtItsStartUnderACopiedVideoStream) {
    QTemporaryDir dir;
    const float fps = GetParam();
    const int frames = int(3.0 * double(fps)); // 89 at 29.97
    const QString movie = silentMovie(dir.path(), frames, fps);
    const QString before = videoChecksum(movie);
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.m4a"), 10.0);
    const AVRational rate = movieFrameRate(fps);
    const double movieLength = frames * double(rate.den) / rate.num; // what the picture lasts

    const auto outcome = CanvasAudioRenderer::composeAudio(movie, {layer(tone, 1.0, 10.0)}, movieLength);
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message.toStdString();
    EXPECT_TRUE(QFileInfo(outcome.path).fileName().startsWith(QStringLiteral("composed_video_")));
    EXPECT_TRUE(outcome.path.endsWith(QStringLiteral(".mov")));
    EXPECT_FALSE(QFile::exists(movie)) << "the silent movie is removed once the composed one exists";

    const QJsonObject probe = probeMovie(outcome.path);
    const QJsonObject video = probe.value(QStringLiteral("video")).toObject();
    const QJsonObject audio = probe.value(QStringLiteral("audio")).toObject();
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("48000"));
    EXPECT_NEAR(number(audio, "duration"), number(video, "duration"), 0.025);
    EXPECT_NEAR(number(video, "duration"), movieLength, 1e-5);
    EXPECT_EQ(countVideoFrames(outcome.path), frames);
    EXPECT_EQ(videoChecksum(outcome.path), before) << "video must be stream-copied, never re-encoded";

    EXPECT_LT(audioLevel(outcome.path, 0.0, 0.9), -80.0) << "silence before the layer's start";
    EXPECT_GT(audioLevel(outcome.path, 1.1, 2.9), -15.0);
    QFile::remove(outcome.path);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudioMixdownRate, ::testing::Values(30.0f, 29.97f));

TEST(AudioMixdown, HalfVolumeIsSixDecibelsDown) {
    QTemporaryDir dir;
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.wav"), 3.0);
    double levels[2];
    const double volumes[2] = {1.0, 0.5};
    for (int k = 0; k < 2; ++k) {
        const QString movie = silentMovie(dir.path(), 60, 30.0f, QStringLiteral("m%1.mov").arg(k));
        const auto outcome = CanvasAudioRenderer::composeAudio(movie, {layer(tone, 0.0, 3.0, volumes[k])},
                                                               2.0, nullptr, dir.path());
        ASSERT_FALSE(outcome.error.has_value());
        levels[k] = audioLevel(outcome.path, 0.2, 1.8);
    }
    EXPECT_NEAR(levels[0] - levels[1], 6.02, 0.3);
}

TEST(AudioMixdown, TwoLayersAreSummedAndAMonoLayerPlaysOnBothSides) {
    QTemporaryDir dir;
    const QString a = makeTone(dir.path(), QStringLiteral("a.wav"), 2.0, 440.0, 0.25);
    const QString movie = silentMovie(dir.path(), 60, 30.0f);
    const double single = [&] {
        const QString copy = silentMovie(dir.path(), 60, 30.0f, QStringLiteral("one.mov"));
        const auto one =
            CanvasAudioRenderer::composeAudio(copy, {layer(a, 0.0, 2.0)}, 2.0, nullptr, dir.path());
        return audioLevel(one.path, 0.2, 1.8);
    }();
    // The same signal twice, in phase: +6 dB.
    const auto both = CanvasAudioRenderer::composeAudio(movie, {layer(a, 0.0, 2.0), layer(a, 0.0, 2.0)}, 2.0,
                                                        nullptr, dir.path());
    ASSERT_FALSE(both.error.has_value());
    EXPECT_NEAR(audioLevel(both.path, 0.2, 1.8) - single, 6.02, 0.3);
    // aevalsrc writes mono: -12 dBFS sine of amplitude 0.25 is about -15 dB mean, on both channels.
    EXPECT_NEAR(single, -15.05, 0.5);
}

TEST(AudioMixdown, OnlyMutedOrLateLayersGiveNoAudioStream) {
    QTemporaryDir dir;
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.wav"), 3.0);
    const QString movie = silentMovie(dir.path(), 60, 30.0f);
    const auto outcome = CanvasAudioRenderer::composeAudio(
        movie, {layer(tone, 0.0, 3.0, 1.0, true), layer(tone, 2.0, 3.0), layer(tone, 5.0, 3.0)}, 2.0, nullptr,
        dir.path());
    ASSERT_FALSE(outcome.error.has_value());
    const QJsonObject probe = probeMovie(outcome.path);
    EXPECT_EQ(probe.value(QStringLiteral("audioStreams")).toInt(), 0);
    EXPECT_EQ(countVideoFrames(outcome.path), 60);
}

// Solo, as playback hears it: while any layer is solo only the unmuted solo layers are mixed;
// a muted solo layer keeps the others out; no solo layer, every unmuted layer.
TEST(AudioMixdown, OnlySoloLayersAreMixedWhileAnyIsSolo) {
    QTemporaryDir dir;
    const QString loud = makeTone(dir.path(), QStringLiteral("loud.wav"), 2.0, 440.0, 0.5);
    const QString quiet = makeTone(dir.path(), QStringLiteral("quiet.wav"), 2.0, 1000.0, 0.125);
    struct Case {
        const char* what;
        bool loudSolo, quietSolo, quietMuted;
        double level; // mean dB; NAN: no audio stream
    };
    // A sine of amplitude a has a mean level of 20·log10(a / √2) dB.
    const double loudLevel = 20.0 * std::log10(0.5 / std::sqrt(2.0));
    const double quietLevel = 20.0 * std::log10(0.125 / std::sqrt(2.0));
    const double bothLevel =
        10.0 * std::log10(std::pow(10.0, loudLevel / 10) + std::pow(10.0, quietLevel / 10));
    int n = 0;
    for (const Case& c : {Case{"no solo", false, false, false, bothLevel},
                          Case{"the quiet layer solo", false, true, false, quietLevel},
                          Case{"both solo", true, true, false, bothLevel},
                          Case{"the quiet layer solo and muted", false, true, true, NAN},
                          Case{"the loud layer solo, the quiet one muted", true, false, true, loudLevel}}) {
        AudioLayer a = layer(loud, 0.0, 2.0);
        a.isSolo = c.loudSolo;
        AudioLayer b = layer(quiet, 0.0, 2.0, 1.0, c.quietMuted);
        b.isSolo = c.quietSolo;
        std::vector<AudioLayer> checked{a, b};
        EXPECT_TRUE(CanvasAudioRenderer::leaveOutUnreadable(checked, 2.0).isEmpty()) << c.what;
        const QString movie = silentMovie(dir.path(), 60, 30.0f, QStringLiteral("m%1.mov").arg(n++));
        const auto outcome = CanvasAudioRenderer::composeAudio(movie, {a, b}, 2.0, nullptr, dir.path());
        ASSERT_FALSE(outcome.error.has_value()) << c.what;
        const int streams = probeMovie(outcome.path).value(QStringLiteral("audioStreams")).toInt();
        if (std::isnan(c.level)) {
            EXPECT_EQ(streams, 0) << c.what;
            continue;
        }
        ASSERT_EQ(streams, 1) << c.what;
        EXPECT_NEAR(audioLevel(outcome.path, 0.2, 1.8), c.level, 0.5) << c.what;
    }
    // A missing file of a layer that is not heard is not reported: it is never opened.
    AudioLayer heard = layer(loud, 0.0, 2.0);
    heard.isSolo = true;
    std::vector<AudioLayer> withUnheard{heard, layer(dir.filePath(QStringLiteral("gone.wav")), 0.0, 2.0)};
    EXPECT_TRUE(CanvasAudioRenderer::leaveOutUnreadable(withUnheard, 2.0).isEmpty());
}

// A layer starting before zero loses the part before zero; the rest plays from the movie's
// start. The file is silent for its first second and sounds after it, so a layer placed at
// -1 s sounds from 0 s, while a layer shifted later (its beginning kept) would be silent there.
TEST(AudioMixdown, TheBeginningOfALayerStartingBeforeZeroIsCut) {
    QTemporaryDir dir;
    const QString late = QDir(dir.path()).filePath(QStringLiteral("late.wav"));
    runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("aevalsrc=if(gte(t\\,1)\\,0.5*sin(2*PI*440*t)\\,0):s=48000:d=2.5"),
             QStringLiteral("-y"), late});
    const QString movie = silentMovie(dir.path(), 60, 30.0f);
    const auto outcome =
        CanvasAudioRenderer::composeAudio(movie, {layer(late, -1.0, 2.5)}, 2.0, nullptr, dir.path());
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message.toStdString();
    EXPECT_GT(audioLevel(outcome.path, 0.05, 0.9), -15.0) << "the file's second 1 plays at the movie's 0";
    EXPECT_LT(audioLevel(outcome.path, 1.6, 1.95), -80.0) << "the layer ends 1.5 s after zero";
}

// A layer whose file cannot be heard (missing, not sound, no sample, not a local file) is
// found before rendering and left out; the readable layers play as they were set, solo
// included.
TEST(AudioMixdown, UnreadableLayerFilesAreLeftOutAndNamed) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    const QString tone = makeTone(dir.path(), QStringLiteral("tone.m4a"), 3.0);
    const QString missing = dir.filePath(QStringLiteral("gone.m4a"));
    const QString text = write(QStringLiteral("notes.wav"), "just words\n");
    const QString empty = write(QStringLiteral("empty.wav"), {});
    AudioLayer remote = layer(tone, 0.0, 2.0);
    remote.assetURL = QUrl(QStringLiteral("https://example.com/song.mp3"));
    for (const QString& path : {missing, text, empty})
        EXPECT_TRUE(CanvasAudioRenderer::soundProblem(path).has_value()) << path.toStdString();
    EXPECT_FALSE(CanvasAudioRenderer::soundProblem(tone).has_value());

    // The unreadable layers are solo: the tone, not solo, stays unheard, as the user set it.
    std::vector<AudioLayer> layers{layer(tone, 0.0, 2.0), layer(missing, 0.5, 2.0), layer(text, 0.0, 2.0),
                                   layer(empty, 0.0, 2.0), remote};
    for (size_t i = 1; i < layers.size(); ++i)
        layers[i].isSolo = true;
    const QStringList leftOut = CanvasAudioRenderer::leaveOutUnreadable(layers, 2.0);
    QStringList expected{missing, text, empty, QStringLiteral("https://example.com/song.mp3")};
    expected.sort();
    EXPECT_EQ(leftOut, expected);
    ASSERT_EQ(layers.size(), 5u);
    EXPECT_FALSE(layers[0].isMuted);
    for (size_t i = 1; i < layers.size(); ++i)
        EXPECT_TRUE(layers[i].isMuted) << i;
    EXPECT_FALSE(layers[0].isAudible(AudioLayer::anySolo(layers)));

    // Without solo, the tone is heard and the unreadable layers add nothing.
    std::vector<AudioLayer> plain{layer(tone, 0.0, 2.0), layer(text, 0.0, 2.0), layer(missing, 1.0, 2.0)};
    EXPECT_EQ(CanvasAudioRenderer::leaveOutUnreadable(plain, 2.0), (QStringList{missing, text}));
    const QString movie = silentMovie(dir.path(), 60, 30.0f);
    const auto mixed = CanvasAudioRenderer::composeAudio(movie, plain, 2.0, nullptr, dir.path());
    ASSERT_FALSE(mixed.error.has_value()) << mixed.error->message.toStdString();
    EXPECT_NEAR(audioLevel(mixed.path, 0.2, 1.8), 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.5);

    // Muted, or starting after the end: not needed, not checked.
    std::vector<AudioLayer> unneeded{layer(missing, 0.0, 1.0, 1.0, true), layer(missing, 2.0, 1.0)};
    EXPECT_TRUE(CanvasAudioRenderer::leaveOutUnreadable(unneeded, 2.0).isEmpty());
    EXPECT_FALSE(unneeded[1].isMuted);

    // The mix on its own still refuses a layer it cannot open.
    const QString again = silentMovie(dir.path(), 30, 30.0f, QStringLiteral("again.mov"));
    const auto outcome =
        CanvasAudioRenderer::composeAudio(again, {layer(missing, 0.5, 2.0)}, 1.0, nullptr, dir.path());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_TRUE(outcome.error->message.contains(QStringLiteral("gone.m4a")))
        << outcome.error->message.toStdString();
    EXPECT_TRUE(QFile::exists(again));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("composed_video_*")}, QDir::Files).size(), 1);
}

TEST(AudioMixdown, AMovieWithoutPictureIsError110) {
    QTemporaryDir dir;
    const QString tone = makeTone(dir.path(), QStringLiteral("only-sound.m4a"), 1.0);
    const auto outcome =
        CanvasAudioRenderer::composeAudio(tone, {layer(tone, 0.0, 1.0)}, 1.0, nullptr, dir.path());
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.error->domain, QStringLiteral("Tavrello"));
    EXPECT_EQ(outcome.error->code, 110);
    EXPECT_EQ(outcome.error->message, QStringLiteral("No video track found in video asset"));
}

TEST(AudioMixdown, SampleRangesComeFromAbsoluteTime) {
    // 10 s at 29.97 fps: 299 frames; the sound ends exactly where the last frame ends.
    const double movieLength = 299 / double(29.97f);
    const AVRational rate = movieFrameRate(29.97f);
    const double exactLength = 299.0 * rate.den / rate.num;
    EXPECT_EQ(CanvasAudioRenderer::sampleAt(exactLength), 478878); // 299 · 48000 · 1001 / 30000
    EXPECT_NEAR(CanvasAudioRenderer::sampleAt(movieLength), 478878, 2);
    EXPECT_EQ(CanvasAudioRenderer::sampleAt(2.0), 96000);
}
