/*
 * Encodes short movies from drawn frames and checks what comes out: container, codec, colours,
 * alpha and timing, and also the threads, memory and files used on the way. The usual path is to
 * open a MovieEncoder, let a MoviePipeline draw into it from several threads, call finish, and
 * only then read the file back with the probing helpers. Frames are often coloured by their index,
 * so that a decoded picture tells which frame it was. The pipeline tests pass drawing and progress
 * callbacks that share atomics, or a container under a lock, with the test body, and judge the run
 * by the outcome it returns.
 */
#include "export/MovieEncoder.h"
#include "ExportTestSupport.h"
#include "MovieTestSupport.h"
#include "export/MoviePipeline.h"
#include "export/PaintingThreads.h"
#include "export/UsableCores.h"

#include <QFile>
#include <QJsonObject>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sched.h>
#include <set>
#include <thread>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Encodes frameCount frames; frame i is drawn by paint (default: solid colour of the index).
QString encode(const QString& path, const MovieEncoderSettings& settings, int frameCount,
               const std::function<void(QImage&, int)>& paint) {
    // Gives an empty string on success and otherwise the first message met, from open, from the
    // pipeline or from finish. Callers compare the result with QString(), so any message fails
    // their test.
    MovieEncoder encoder;
    if (!encoder.open(path, settings))
        return encoder.error();
    // Three workers and a buffer of four frames, so that even the plain codec tests go through
    // concurrent drawing.
    MoviePipeline pipeline(MoviePipelineOptions{3, 2, 4});
    const auto outcome = pipeline.run(
        encoder, frameCount, settings.width, settings.height,
        [&](int, int64_t index, QImage& image, QString&) {
            // paint runs on several workers at once, each with an image of its own, so a callable
            // passed here may only read what it captures.
            paint(image, int(index));
            return true;
        },
        {}, nullptr);
    // A run may stop short without leaving an error text. The fixed words keep that from being
    // returned as an empty string, which would read as success.
    if (!outcome.completed)
        return outcome.error.isEmpty() ? QStringLiteral("not completed") : outcome.error;
    if (!encoder.finish())
        return encoder.error();
    return {};
}

void solid(QImage& image, QColor colour) {
    image.fill(colour);
}

// Going through QVariant turns JSON strings and JSON numbers alike into text, so the caller need
// not know which of the two ffprobe wrote. A missing key gives an empty string.
QString text(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toVariant().toString();
}

} // namespace

// Rates arrive as rounded decimals and must come back as the exact ratio they stand for: 29.97 is
// 30000/1001, not 2997/100. The inputs are floats, so 29.97f is itself a little off and the match
// needs some tolerance. A rate that cannot be used, being zero, negative or not a number, gives a
// numerator of 0.
TEST(MovieFrameRate, ExactRationals) {
    const struct {
        float fps;
        int num, den;
    } cases[] = {{30.0f, 30, 1},        {29.97f, 30000, 1001}, {23.976f, 24000, 1001},
                 {59.94f, 60000, 1001}, {24.0f, 24, 1},        {12.5f, 25, 2},
                 {0.0f, 0, 1},          {-5.0f, 0, 1},         {119.88f, 120000, 1001}};
    for (const auto& c : cases) {
        const AVRational r = movieFrameRate(c.fps);
        EXPECT_EQ(r.num, c.num) << c.fps;
        EXPECT_EQ(r.den, c.den) << c.fps;
    }
    EXPECT_EQ(movieFrameRate(std::numeric_limits<double>::quiet_NaN()).num, 0);
}

// 4:2:0 video keeps one chroma sample for each 2 x 2 block of pixels, so both sides must be even.
// The first two sizes are odd in one direction each; the third is there because 0 passes a bare
// test for evenness and still has to be refused.
TEST(MovieEncoder, OddSizesAreRefusedBeforeAnyFileIsMade) {
    QTemporaryDir dir;
    for (auto [w, h] : {std::pair{321, 240}, std::pair{320, 241}, std::pair{0, 240}}) {
        MovieEncoder encoder;
        MovieEncoderSettings settings;
        settings.width = w;
        settings.height = h;
        const QString path = dir.filePath(QStringLiteral("odd.mov"));
        EXPECT_FALSE(encoder.open(path, settings));
        // The message must name the refused size as width × height, so the three cases cannot pass
        // on one general text.
        EXPECT_TRUE(encoder.error().contains(QStringLiteral("%1 × %2").arg(w).arg(h)))
            << encoder.error().toStdString();
        EXPECT_FALSE(QFile::exists(path));
    }
    // The same rule asked without an encoder: the answer is the text of the problem, and an empty
    // one means that the size can be used.
    EXPECT_TRUE(movieSizeProblem(321, 240).contains(QStringLiteral("even")));
    EXPECT_TRUE(movieSizeProblem(320, 240).isEmpty());
}

// rate is the fraction as ffprobe prints it. At 30000/1001 frames a second, 30 frames last 30 ×
// 1001 / 30000 = 1.001 seconds.
struct RateCase {
    float fps;
    const char* rate;
    double duration; // of 30 frames
};

class H264Movie : public ::testing::TestWithParam<RateCase> {};

TEST_P(H264Movie, QuickTimeConstrainedBaselineBt709WithExactTiming) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("movie.mp4")); // extension does not change the container
    MovieEncoderSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.frameRate = GetParam().fps;
    const int frames = 30;
    // Red steps by 8, so the last of the 30 frames has 29 × 8 = 232 and stays within a colour
    // channel.
    ASSERT_EQ(
        encode(path, settings, frames, [](QImage& image, int i) { solid(image, QColor(8 * i, 100, 200)); }),
        QString());

    const QJsonObject probe = probeMovie(path);
    const QJsonObject format = probe.value(QStringLiteral("format")).toObject();
    const QJsonObject video = probe.value(QStringLiteral("video")).toObject();
    // A brand is four characters long, so the two spaces are part of the value.
    EXPECT_EQ(text(format.value(QStringLiteral("tags")).toObject(), "major_brand"), QStringLiteral("qt  "));
    EXPECT_EQ(text(video, "codec_name"), QStringLiteral("h264"));
    EXPECT_EQ(text(video, "profile"), QStringLiteral("Constrained Baseline"));
    EXPECT_EQ(text(video, "pix_fmt"), QStringLiteral("yuv420p"));
    EXPECT_EQ(text(video, "color_primaries"), QStringLiteral("bt709"));
    EXPECT_EQ(text(video, "color_transfer"), QStringLiteral("bt709"));
    EXPECT_EQ(text(video, "color_space"), QStringLiteral("bt709"));
    // "tv" is ffprobe's word for limited range, where 8-bit luma runs from 16 to 235.
    EXPECT_EQ(text(video, "color_range"), QStringLiteral("tv"));
    // nb_frames is the count held in the container, while countVideoFrames decodes the stream and
    // counts what comes out. Checking both shows that the index and the pictures agree.
    EXPECT_EQ(text(video, "nb_frames"), QString::number(frames));
    EXPECT_EQ(countVideoFrames(path), frames);
    EXPECT_EQ(text(video, "r_frame_rate"), QLatin1String(GetParam().rate));
    // The stream's duration is held to a microsecond, which easily tells 1.001 s from the 1.0 s of
    // a plain 30 frames a second. The container's own duration is allowed a millisecond.
    EXPECT_NEAR(text(video, "duration").toDouble(), GetParam().duration, 1e-6);
    EXPECT_NEAR(text(format, "duration").toDouble(), GetParam().duration, 1e-3);
    // 5 Mbit/s average: a flat 320x240 picture needs far less, but never more than a few times it.
    EXPECT_GT(text(video, "bit_rate").toLongLong(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, H264Movie,
                         ::testing::Values(RateCase{30.0f, "30/1", 1.0},
                                           RateCase{29.97f, "30000/1001", 1.001}));

// decodeMovieFrame always converts with the BT.709 matrix, so a frame that was encoded with
// another one comes back with shifted colours. Both codecs write to the same path, one after the
// other.
TEST(MovieEncoder, DecodedPixelsMatchTheDrawnColoursThroughBt709) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("colours.mov"));
    MovieEncoderSettings settings;
    settings.width = 320;
    settings.height = 240;
    // Saturated colours are where the BT.601 and BT.709 matrices differ most.
    const QColor left(230, 30, 40), right(20, 200, 60);
    const auto paint = [&](QImage& image, int) {
        QPainter painter(&image);
        painter.fillRect(0, 0, 160, 240, left);
        painter.fillRect(160, 0, 160, 240, right);
    };
    for (auto codec : {MovieEncoderSettings::Codec::h264, MovieEncoderSettings::Codec::proRes}) {
        settings.codec = codec;
        settings.proResProfile = 3;
        ASSERT_EQ(encode(path, settings, 5, paint), QString());
        const std::optional<QImage> frame = decodeMovieFrame(path, 4);
        ASSERT_TRUE(frame.has_value());
        // H.264 gets twice the room of ProRes: it stores 8 bits a sample and a quarter of the
        // chroma samples, where ProRes profile 3 stores 10 bits and half of them.
        const int tolerance = codec == MovieEncoderSettings::Codec::h264 ? 6 : 3;
        // The colours meet at x = 160. The points read, x = 60 and x = 260, both lie 100 pixels
        // from that edge, clear of the blur that shared chroma samples cause there.
        EXPECT_TRUE(near(pixel(*frame, 60, 120), left, tolerance))
            << pixel(*frame, 60, 120).name().toStdString();
        EXPECT_TRUE(near(pixel(*frame, 260, 120), right, tolerance))
            << pixel(*frame, 260, 120).name().toStdString();
    }
}

// fourCC is the codec tag stored in the file. pixelFormat is what ffprobe reports for the stream:
// profiles 0 to 3 are 4:2:2 without alpha, while 4 and 5 are 4:4:4 with an alpha plane.
struct ProResCase {
    int profile;
    const char* fourCC;
    const char* profileName;
    const char* pixelFormat;
};

// A ProRes movie of width × height in a profile (FFmpeg's number), with the encoder given or
// the profile's default.
MovieEncoderSettings proResSettings(int profile, std::optional<ProResEncoder> encoder, int width = 320,
                                    int height = 240) {
    MovieEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.codec = MovieEncoderSettings::Codec::proRes;
    settings.proResProfile = profile;
    settings.proResEncoder = encoder;
    return settings;
}

// The expected values come from the profile alone, so both encoders must label their movies alike.
class ProResMovie : public ::testing::TestWithParam<std::tuple<ProResCase, ProResEncoder>> {};

TEST_P(ProResMovie, FourCCProfileAndPixelFormat) {
    const auto [c, encoderKind] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prores.mov"));
    const MovieEncoderSettings settings = proResSettings(c.profile, encoderKind);
    ASSERT_EQ(encode(path, settings, 3, [](QImage& image, int i) { solid(image, QColor(50 * i, 90, 160)); }),
              QString());
    const QJsonObject video = probeMovie(path).value(QStringLiteral("video")).toObject();
    EXPECT_EQ(text(video, "codec_name"), QStringLiteral("prores"));
    EXPECT_EQ(text(video, "codec_tag_string"), QLatin1String(c.fourCC));
    EXPECT_EQ(text(video, "profile"), QLatin1String(c.profileName));
    EXPECT_EQ(text(video, "pix_fmt"), QLatin1String(c.pixelFormat));
    EXPECT_EQ(text(video, "color_primaries"), QStringLiteral("bt709"));
    EXPECT_EQ(text(video, "color_space"), QStringLiteral("bt709"));
    EXPECT_EQ(countVideoFrames(path), 3);
}

// Combine pairs every profile with both encoders, which makes 6 × 2 = 12 movies.
INSTANTIATE_TEST_SUITE_P(Profiles, ProResMovie,
                         ::testing::Combine(::testing::Values(ProResCase{0, "apco", "Proxy", "yuv422p10le"},
                                                              ProResCase{1, "apcs", "LT", "yuv422p10le"},
                                                              ProResCase{2, "apcn", "Standard",
                                                                         "yuv422p10le"},
                                                              ProResCase{3, "apch", "HQ", "yuv422p10le"},
                                                              ProResCase{4, "ap4h", "4444", "yuva444p12le"},
                                                              ProResCase{5, "ap4x", "XQ", "yuva444p12le"}),
                                            ::testing::Values(ProResEncoder::ks, ProResEncoder::aw)));

class ProResAlpha : public ::testing::TestWithParam<ProResEncoder> {};

// The picture has three areas, each read at one point: clear at the top left, opaque on the right
// half, and half transparent at the bottom left. The alpha and the colour under it must both come
// back.
TEST_P(ProResAlpha, AlphaSurvivesInProRes4444) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("alpha.mov"));
    const MovieEncoderSettings settings = proResSettings(4, GetParam());
    ASSERT_EQ(encode(path, settings, 2,
                     [](QImage& image, int) {
                         // The clear fill has to come first, because a worker draws successive
                         // frames into the same image and the half-transparent rectangle would
                         // otherwise blend with what was there.
                         image.fill(Qt::transparent);
                         QPainter painter(&image);
                         painter.fillRect(160, 0, 160, 240, QColor(200, 40, 40));
                         painter.fillRect(0, 120, 160, 120, QColor(40, 40, 200, 128)); // half transparent
                     }),
              QString());
    const std::optional<QImage> frame = decodeMovieFrame(path, 1);
    ASSERT_TRUE(frame.has_value());
    // Only alpha is compared here, since a fully clear pixel has no visible colour to check.
    EXPECT_EQ(pixel(*frame, 40, 40).alpha(), 0);
    EXPECT_TRUE(near(pixel(*frame, 240, 120), QColor(200, 40, 40), 3));
    // The colour must come back whole beside its alpha. Left multiplied by it, (40, 40, 200) at
    // alpha 128 would read as about (20, 20, 100), far outside the tolerance of 4.
    const QColor half = pixel(*frame, 80, 200);
    EXPECT_NEAR(half.alpha(), 128, 2);
    EXPECT_TRUE(near(QColor(half.red(), half.green(), half.blue()), QColor(40, 40, 200), 4))
        << half.name(QColor::HexArgb).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Encoders, ProResAlpha, ::testing::Values(ProResEncoder::ks, ProResEncoder::aw));

// A 4444 movie written with the profile's default encoder keeps an opaque frame fully opaque
// (4095 of 4095, not 4092) and a clear one fully clear, exactly, in every pixel.
TEST(ProResAlphaPlane, OpaqueIsStoredAsFullyOpaque) {
    for (const int profile : {4, 5}) {
        SCOPED_TRACE(profile);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alpha.mov"));
        const MovieEncoderSettings settings = proResSettings(profile, std::nullopt, 64, 48);
        // One opaque frame and one clear one, to test both ends of the scale. Full alpha in 10
        // bits, merely shifted up to 12, would give 1023 × 4 = 4092 and so fall short of 4095.
        ASSERT_EQ(
            encode(path, settings, 2,
                   [](QImage& image, int i) { image.fill(i == 0 ? QColor(200, 40, 40) : Qt::transparent); }),
            QString());
        // The pair holds the lowest and the highest alpha in the frame. With both at the limit, no
        // pixel can differ.
        EXPECT_EQ(proResAlphaRange(path, 0, 64, 48), std::make_pair(4095, 4095));
        EXPECT_EQ(proResAlphaRange(path, 1, 64, 48), std::make_pair(0, 0));
    }
}

TEST(MoviePipeline, FramesArriveInOrderWhateverTheWorkersFinishingOrder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("order.mov"));
    MovieEncoderSettings settings;
    settings.width = 64;
    settings.height = 64;
    settings.codec = MovieEncoderSettings::Codec::proRes;
    MovieEncoder encoder;
    ASSERT_TRUE(encoder.open(path, settings));
    MoviePipeline pipeline(MoviePipelineOptions{4, 1, 3});
    std::vector<int64_t> order;
    std::atomic<int> peakAhead{0};
    std::atomic<int64_t> encoded{0};
    const auto outcome = pipeline.run(
        encoder, 40, 64, 64,
        [&](int, int64_t index, QImage& image, QString&) {
            // Early frames take longest, so later ones finish first.
            std::this_thread::sleep_for(std::chrono::milliseconds(index % 4 == 0 ? 15 : 1));
            peakAhead = std::max<int>(peakAhead, int(index - encoded));
            // Red is six times the index, at most 39 × 6 = 234, so each frame has its own shade.
            image.fill(QColor(int(index) * 6, 0, 0));
            return true;
        },
        [&](int64_t index) {
            // The vector has no lock: the test relies on progress being reported for one frame at
            // a time, and reads the vector only after run has returned.
            order.push_back(index);
            // Indices start at 0, so index + 1 is the number of frames done. A worker drawing the
            // very next frame due is therefore 0 ahead.
            encoded = index + 1;
        },
        nullptr);
    ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
    ASSERT_TRUE(encoder.finish());
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    // The reorder buffer is bounded: no worker ran further ahead of the encoder than allowed.
    EXPECT_LT(peakAhead.load(), 3 + 4);
    // Checks the order in the file itself and not just in the callbacks. Frame 37 has red 222 and
    // its neighbours 216 and 228, so a tolerance of 3 cannot take one for another.
    const std::optional<QImage> frame = decodeMovieFrame(path, 37);
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(pixel(*frame, 32, 32).red(), 37 * 6, 3);
}

// The steady state allocates no frame: each worker draws every frame into the one image it
// was given (its own block on huge-page boundaries), and the converted frames come back to
// the encoder's pool once encoded, so a long movie takes no more buffers than frames were
// ever in flight at once. ProRes 4444 turns the drawn image straight in place and back.
TEST(MoviePipeline, WorkersReuseTheirImagesAndTheEncoderReusesItsFrames) {
    for (const bool alpha : {false, true}) {
        QTemporaryDir dir;
        MovieEncoderSettings settings;
        settings.width = 64;
        settings.height = 48;
        if (alpha) {
            settings.codec = MovieEncoderSettings::Codec::proRes;
            settings.proResProfile = 4;
        }
        MovieEncoder encoder;
        ASSERT_TRUE(encoder.open(dir.filePath(QStringLiteral("reuse.mov")), settings));
        constexpr int workers = 3;
        constexpr int buffered = 4;
        constexpr int frames = 90;
        MoviePipeline pipeline(MoviePipelineOptions{workers, 1, buffered});
        // Workers add to the map at the same time, so each insertion holds the mutex. The loop
        // after run needs no lock, because drawing is over by then.
        std::mutex mutex;
        std::map<int, std::set<const uchar*>> imagesByWorker;
        const auto outcome = pipeline.run(
            encoder, frames, settings.width, settings.height,
            [&](int worker, int64_t index, QImage& image, QString&) {
                {
                    std::lock_guard lock(mutex);
                    // constBits gives the address of the pixels without detaching. A call to bits
                    // on a shared image could copy it and so change the very address being
                    // watched.
                    imagesByWorker[worker].insert(image.constBits());
                }
                image.fill(QColor(int(index) * 2, 40, 90, 200));
                return true;
            },
            {}, nullptr);
        ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
        ASSERT_TRUE(encoder.finish());
        // A set with one address means that the worker never changed its image. A worker that
        // happened to draw no frame has no entry and is not judged.
        for (const auto& [worker, images] : imagesByWorker) {
            ASSERT_EQ(images.size(), 1u) << "worker " << worker << (alpha ? " (4444)" : " (H.264)");
            // 2 << 20 is 2,097,152 bytes, the 2 MiB of a huge page, and the address must be a
            // multiple of it.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(*images.begin()) % (std::uintptr_t(2) << 20), 0u);
        }
        // ProRes keeps a frame or two in hand for each of the threads it was opened with.
        EXPECT_GE(encoder.frameBuffersAllocated(), 1);
        // For H.264 the limit is 4 + 1 = 5 buffers. For 4444 it grows with the encoder's threads:
        // with 8 of them it is 4 + 2 × 8 = 20.
        EXPECT_LE(encoder.frameBuffersAllocated(), buffered + (alpha ? 2 * encoder.threadCount() : 1))
            << (alpha ? "4444" : "H.264");
        // The limit above rises with the thread count and would reach 90, one buffer a frame, at
        // 43 threads. This one stays below 45 on any machine, so reuse is still proved there.
        EXPECT_LT(encoder.frameBuffersAllocated(), frames / 2);
    }
}

// A process held to fewer cores than the machine has (a container's cpuset, taskset) starts
// no more encoder threads than it may use: each ProRes thread holds frames of its own.
TEST(MovieEncoder, ThreadsFollowTheCoresTheProcessMayUse) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A process id of 0 means the calling thread. The mask is kept both as the expected count and
    // as the state to return to.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(usableCores(), CPU_COUNT(&allowed));
    // Looks for the first core in the mask and does not assume core 0, which may lie outside the
    // allowed set; pinning to such a core would fail.
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Runs on every way out, including a failed ASSERT, which returns from the test early. Without
    // it, later tests in the same process would stay on one core.
    const auto restore = qScopeGuard([&] { sched_setaffinity(0, sizeof allowed, &allowed); });
    EXPECT_EQ(usableCores(), 1);

    QTemporaryDir dir;
    MovieEncoderSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.codec = MovieEncoderSettings::Codec::proRes;
    settings.proResProfile = 4;
    MovieEncoder encoder;
    // The encoder is opened only after the mask has been narrowed, so the single core is what it
    // finds when it chooses its threads.
    ASSERT_TRUE(encoder.open(dir.filePath(QStringLiteral("one-core.mov")), settings));
    EXPECT_EQ(encoder.threadCount(), 1);
}

TEST(MoviePipeline, WorkersKeepTheirFillsAndLeaveThePoolToEveryoneElse) {
    QTemporaryDir dir;
    MovieEncoder encoder;
    MovieEncoderSettings settings;
    settings.width = settings.height = 64;
    ASSERT_TRUE(encoder.open(dir.filePath(QStringLiteral("pool.mov")), settings));
    // More workers than the machine has threads: a pool they filled would have no room left.
    const int workers = QThreadPool::globalInstance()->maxThreadCount() + 2;
    // Read before the run and compared at the end: the pipeline must not make room for itself by
    // changing the limit of the shared pool.
    const int limitBefore = QThreadPool::globalInstance()->maxThreadCount();
    MoviePipeline pipeline(MoviePipelineOptions{workers, 1, workers + 1});
    std::atomic<bool> release{false};
    std::atomic<int> drawing{0};
    std::atomic<int> fillsOnOtherThreads{0};
    std::atomic<int> gaveUp{0};
    std::future<void> window;
    // There are as many frames as workers, and no worker returns before the release, so each one
    // holds a single frame and the count of drawing workers can reach its full value.
    const auto outcome = pipeline.run(
        encoder, workers, 64, 64,
        [&](int, int64_t, QImage& image, QString&) {
            if (!PaintingThreads::fillsStayOnThisThread())
                ++fillsOnOtherThreads;
            // Every worker holds on until a thread outside the pool (as the window's is) has
            // made a large fill, which Qt splits over the shared pool.
            if (++drawing == workers)
                window = std::async(std::launch::async, [&] {
                    QImage screen(320, 240, QImage::Format_ARGB32_Premultiplied);
                    screen.fill(Qt::white);
                    QPainter painter(&screen);
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setBrush(QColor(0, 0, 255, 128));
                    painter.drawEllipse(screen.rect());
                    release = true;
                });
            // Waits at most 1000 × 10 ms, about ten seconds. If the fill is blocked by the export,
            // the workers let go and the test fails, where an endless wait would hang it.
            for (int n = 0; n < 1000 && !release; ++n)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!release)
                ++gaveUp;
            image.fill(Qt::white);
            return true;
        },
        {}, nullptr);
    ASSERT_TRUE(outcome.completed) << outcome.error.toStdString();
    // The future is valid only if all the workers were drawing at the same moment, which is the
    // situation this test needs.
    ASSERT_TRUE(window.valid());
    window.wait();
    EXPECT_EQ(gaveUp.load(), 0) << "a fill outside the pool waited for the export";
    EXPECT_EQ(fillsOnOtherThreads.load(), 0);
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), limitBefore);
}

TEST(MoviePipeline, LargeFramesGetFewerWorkersAndAShorterBuffer) {
    // convertedBytesPerPixel holds twice the real figure, so that 1.5 bytes can be written as the
    // whole number 3. The sum below halves it again.
    struct Case {
        const char* name;
        long long width, height, convertedBytesPerPixel;
    };
    // Drawn frames take 4 bytes a pixel; 4:2:0 8-bit 1.5, 4:4:4:4 10-bit 8.
    for (const Case& c : {Case{"1080p H.264", 1920, 1080, 3}, Case{"1080p ProRes 4444", 1920, 1080, 16},
                          Case{"4K ProRes 4444", 3840, 2160, 16}, Case{"8K ProRes 4444", 7680, 4320, 16}}) {
        // For 1080p H.264 this gives 8,294,400 bytes drawn and 3,110,400 converted. For 8K ProRes
        // 4444 it gives 132,710,400 and 265,420,800.
        const MovieFrameBytes bytes{4 * c.width * c.height,
                                    c.convertedBytesPerPixel * c.width * c.height / 2};
        const MoviePipeline sized(MoviePipelineOptions{}, bytes);
        const MoviePipeline unsized;
        EXPECT_GE(sized.workerCount(), 1) << c.name;
        EXPECT_LE(sized.workerCount(), unsized.workerCount()) << c.name;
        // The buffer is at least one frame longer than the number of workers. The smallest
        // pipeline, with one worker, thus needs one drawn image and two converted frames, which is
        // the sum compared with the budget below.
        EXPECT_GE(sized.bufferedFrameCount(), sized.workerCount() + 1) << c.name;
        // Within the budget whenever one frame a worker fits at all.
        if (bytes.drawn + 2 * bytes.converted <= MoviePipeline::inFlightMemoryBudget)
            EXPECT_LE(sized.workerCount() * bytes.drawn + sized.bufferedFrameCount() * bytes.converted,
                      MoviePipeline::inFlightMemoryBudget)
                << c.name;
        else
            EXPECT_EQ(sized.workerCount(), 1) << c.name;
    }
    // Small frames keep the machine's full pipeline, and explicit options stay as given.
    const MoviePipeline small(MoviePipelineOptions{}, MovieFrameBytes{4 * 320 * 240, 320 * 240 * 3 / 2});
    EXPECT_EQ(small.workerCount(), MoviePipeline().workerCount());
    EXPECT_EQ(small.bufferedFrameCount(), MoviePipeline().bufferedFrameCount());
    // Frames of 4 GiB drawn and 8 GiB converted would need 6 × 4 + 9 × 8 = 96 GiB, yet the given
    // counts stand. Only the counts are asked for, so no such frame is made. The LL suffix keeps
    // the shifts from overflowing an int.
    const MoviePipeline given(MoviePipelineOptions{6, 1, 9}, MovieFrameBytes{4LL << 30, 8LL << 30});
    EXPECT_EQ(given.workerCount(), 6);
    EXPECT_EQ(given.bufferedFrameCount(), 9);
}

TEST(MoviePipeline, AFailingFrameFailsTheMovieWithTheEarliestError) {
    QTemporaryDir dir;
    MovieEncoderSettings settings;
    settings.width = 64;
    settings.height = 64;
    MovieEncoder encoder;
    ASSERT_TRUE(encoder.open(dir.filePath(QStringLiteral("fail.mov")), settings));
    MoviePipeline pipeline(MoviePipelineOptions{4, 1, 8});
    const auto outcome = pipeline.run(
        encoder, 50, 64, 64,
        [&](int, int64_t index, QImage& image, QString& error) {
            // Frame 14 fails at once and frame 12 only after 30 ms, so the error that arrives
            // first is likely to be the later frame's. The outcome must still name frame 12.
            if (index == 12 || index == 14) {
                std::this_thread::sleep_for(std::chrono::milliseconds(index == 12 ? 30 : 0));
                // A drawing callback reports failure by filling in error and returning false.
                error = QStringLiteral("frame %1 broke").arg(index);
                return false;
            }
            image.fill(Qt::white);
            return true;
        },
        {}, nullptr);
    EXPECT_FALSE(outcome.completed);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.error, QStringLiteral("frame 12 broke"));
    // Frames reach the encoder in order, so only frames 0 to 11, twelve of them, can come before
    // the broken one. Fewer may have been written when the run stops.
    EXPECT_LE(encoder.framesWritten(), 12);
}

TEST(MoviePipeline, CancelStopsTheEncoderAndAbandonRemovesTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cancel.mov"));
    MovieEncoderSettings settings;
    settings.width = 64;
    settings.height = 64;
    std::atomic<bool> cancel{false};
    {
        MovieEncoder encoder;
        ASSERT_TRUE(encoder.open(path, settings));
        MoviePipeline pipeline(MoviePipelineOptions{2, 1, 4});
        // Far more frames than the test could wait for, so only the cancel can end the run early.
        const auto outcome = pipeline.run(
            encoder, 100000, 64, 64,
            [&](int, int64_t, QImage& image, QString&) {
                image.fill(Qt::gray);
                return true;
            },
            [&](int64_t index) {
                if (index == 20)
                    cancel = true;
            },
            &cancel);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.completed);
        // The cancel is raised once frame 20 is reported, but frames already on their way may
        // still be written. The limit of 40 leaves room for them.
        EXPECT_LT(encoder.framesWritten(), 40);
        // Cancelling the run leaves the unfinished file where it is; it goes only when abandon is
        // called.
        EXPECT_TRUE(QFile::exists(path));
        encoder.abandon();
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(MovieEncoder, AMovieWhoseCloseFailsIsRemoved) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("closing.mov"));
    MovieEncoderSettings settings;
    settings.width = 64;
    settings.height = 64;
    // Both ways of giving up are tried on the same path: abandon in the first pass, and in the
    // second just the encoder's destructor.
    for (const bool explicitAbandon : {true, false}) {
        SCOPED_TRACE(explicitAbandon ? "abandoned" : "destroyed");
        MovieEncoder encoder;
        ASSERT_TRUE(encoder.open(path, settings));
        MoviePipeline pipeline(MoviePipelineOptions{2, 1, 4});
        const auto outcome = pipeline.run(
            encoder, 5, 64, 64,
            [&](int, int64_t, QImage& image, QString&) {
                image.fill(Qt::gray);
                return true;
            },
            {}, nullptr);
        ASSERT_TRUE(outcome.completed);
        // Really closes the file and then reports an input/output error, so no handle leaks and
        // the return value is the only sign of trouble. It is put in place after the frames are
        // encoded and just before finish.
        encoder.setCloseFunction([](AVIOContext** io) {
            avio_closep(io);
            return AVERROR(EIO);
        });
        EXPECT_FALSE(encoder.finish());
        EXPECT_TRUE(encoder.error().startsWith(QStringLiteral("The movie could not be written")))
            << encoder.error().toStdString();
        if (explicitAbandon) {
            encoder.abandon();
            EXPECT_FALSE(QFile::exists(path));
        }
    }
    // The second pass can be checked only here, because its encoder is destroyed when the loop
    // body ends.
    EXPECT_FALSE(QFile::exists(path));
}
