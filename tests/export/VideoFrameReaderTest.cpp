/*
 * Requests frames by time from clips whose frames carry distinct colours, then turns the colour of
 * each returned image back into a frame index. That makes an off-by-one frame show up as a wrong
 * number, not as a subtle picture difference. Seek and decode counts build up on one reader, so in
 * the stepping test each expectation depends on the requests before it. The clip cache is held to
 * the same colours from several threads, but clamps times past the end where a bare reader returns
 * nothing.
 */
#include "export/VideoFrameReader.h"
#include "ExportTestSupport.h"
#include "export/RenderResources.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Gives -2 when the reader has no image, so a comparison with an expected index fails without
// touching an empty optional. A colour that matches no frame adds a failure naming that colour and
// is passed on as a negative index.
int frameShown(VideoFrameReader& reader, double seconds) {
    const auto image = reader.frameAt(seconds);
    if (!image)
        return -2;
    EXPECT_EQ(image->size(), QSize(320, 240));
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    const int index = frameIndexOfColour(pixel(*image, 160, 120));
    if (index < 0)
        ADD_FAILURE() << "colour " << pixel(*image, 160, 120).name().toStdString();
    return index;
}

TEST(VideoFrameReader, ReadsTheClipsPropertiesAndExactFrames) {
    VideoFrameReader reader;
    ASSERT_TRUE(reader.open(solidColourClip())) << reader.errorString().toStdString();
    EXPECT_NEAR(reader.duration(), 2.0, 1e-6);
    EXPECT_NEAR(reader.frameRate(), 30.0, 1e-9);
    EXPECT_EQ(reader.frameSize(), QSize(320, 240));
    EXPECT_EQ(reader.rotation(), 0);

    // Index is floor(time * 30), with negative times held at 0: 1.52 * 30 = 45.6 gives 45, 1.999 *
    // 30 = 59.97 gives 59, and 1/30 - 1e-4 falls just short of frame 1.
    struct Case {
        double time;
        int frame;
    };
    // Frame N covers [N/30, (N+1)/30): a time on a frame's start shows that frame.
    for (const Case& c : {Case{0.0, 0}, Case{-1.0, 0}, Case{1.0 / 30, 1}, Case{1.5, 45}, Case{1.5 + 0.02, 45},
                          Case{1.0 / 30 - 1e-4, 0}, Case{59.0 / 30, 59}, Case{1.999, 59}})
        EXPECT_EQ(frameShown(reader, c.time), c.frame) << "at " << c.time;
}

TEST(VideoFrameReader, GivesNothingAtOrPastTheEndAndForNaN) {
    VideoFrameReader reader;
    ASSERT_TRUE(reader.open(solidColourClip()));
    EXPECT_FALSE(reader.frameAt(2.0).has_value());
    EXPECT_FALSE(reader.frameAt(10.0).has_value());
    // Comparisons with NaN are false, so a plain "time >= duration" check would let it through.
    EXPECT_FALSE(reader.frameAt(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(reader.frameAt(std::numeric_limits<double>::infinity()).has_value());
    // Still usable afterwards.
    EXPECT_EQ(frameShown(reader, 0.5), 15);
}

TEST(VideoFrameReader, StepsForwardWithoutSeekingAndSeeksOnBackwardOrLongJumps) {
    VideoFrameReader reader;
    // Frames 12 and 18, asked for below, share the group 10 to 19, while 57 lies several key
    // frames later.
    ASSERT_TRUE(reader.open(solidColourClip(60, 30, 10)));
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(frameShown(reader, i / 30.0), i) << i;
    EXPECT_EQ(reader.seekCount(), 0);
    // One decode per request: stepping neither decodes a frame twice nor runs ahead.
    EXPECT_EQ(reader.decodedFrameCount(), 60);

    // Backward: one seek, and the right frame.
    EXPECT_EQ(frameShown(reader, 0.4), 12);
    EXPECT_EQ(reader.seekCount(), 1);
    // Forward within the same group of pictures: no seek.
    EXPECT_EQ(frameShown(reader, 0.6), 18);
    EXPECT_EQ(reader.seekCount(), 1);
    // Forward past a key frame: seek instead of decoding everything in between.
    const long long decodedBefore = reader.decodedFrameCount();
    EXPECT_EQ(frameShown(reader, 1.9), 57);
    EXPECT_EQ(reader.seekCount(), 2);
    // Decoding on from frame 18 to 57 would take 39 frames; starting at key frame 50 takes about
    // 8.
    EXPECT_LT(reader.decodedFrameCount() - decodedBefore, 20);
    // Repeating a time decodes nothing.
    const long long decodedNow = reader.decodedFrameCount();
    EXPECT_EQ(frameShown(reader, 1.9), 57);
    EXPECT_EQ(reader.decodedFrameCount(), decodedNow);
}

TEST(VideoFrameReader, FramesOfA2997Clip) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ntsc.mov");
    // Frame N gets red 16 * (N mod 16) and green 16 * trunc(N / 16), so frame 21 is red 80, green
    // 16. Steps of 16 keep neighbours apart despite the rounding of the YUV conversion.
    runTool("ffmpeg",
            {"-v", "error", "-f", "lavfi", "-i", "color=c=black:s=320x240:r=30000/1001", "-frames:v", "40",
             "-vf", "format=gbrp,geq=r='16*mod(N,16)':g='16*trunc(N/16)':b='128',format=yuv420p", "-c:v",
             "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "12", path});
    VideoFrameReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_NEAR(reader.frameRate(), 29.97002997, 1e-6);
    for (int i : {0, 1, 7, 30, 39, 3, 21})
        EXPECT_EQ(frameShown(reader, i / (30000.0 / 1001.0)), i) << i;
}

TEST(VideoFrameReader, TurnsFramesByTheDisplayRotation) {
    VideoFrameReader reader;
    ASSERT_TRUE(reader.open(rotatedClip())) << reader.errorString().toStdString();
    // Either quarter turn is accepted here, as the direction is settled by the pixel comparison
    // below.
    EXPECT_TRUE(reader.rotation() == 90 || reader.rotation() == 270) << reader.rotation();
    EXPECT_EQ(reader.frameSize(), QSize(240, 320));
    const auto image = reader.frameAt(0.0);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->size(), QSize(240, 320));
    // Upright exactly as ffmpeg's own player turns it: one half red, the other blue.
    const QImage reference = decodeFirstFrameWithFfmpeg(rotatedClip());
    ASSERT_EQ(reference.size(), QSize(240, 320));
    for (QPoint p : {QPoint(120, 40), QPoint(120, 280), QPoint(10, 160), QPoint(230, 160)})
        EXPECT_TRUE(near(pixel(*image, p.x(), p.y()), pixel(reference, p.x(), p.y()), 6))
            << p.x() << "," << p.y() << ": " << pixel(*image, p.x(), p.y()).name().toStdString();
    // Guards against a picture of one colour, for which the comparison could not tell the two
    // quarter turns apart.
    EXPECT_NE(pixel(*image, 120, 40), pixel(*image, 120, 280));
}

// Thread k asks for frames k, k + 6, k + 12 and so on, each followed by the frame three earlier,
// so the six threads together cover all 60 frames while forcing backward steps on a shared clip.
TEST(VideoClipCache, ThreadsSharingAClipEachGetTheirExactFrames) {
    VideoClipCache clips;
    const QString clip = solidColourClip();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < 6; ++k)
        threads.emplace_back([&, k] {
            // Interleaved like drawing threads, with an occasional step back.
            for (int i = k; i < 60; i += 6)
                for (int frame : {i, std::max(0, i - 3)}) {
                    const auto image = clips.frameAt(clip, frame / 30.0);
                    if (!image || frameIndexOfColour(pixel(*image, 10, 10)) != frame)
                        ++wrong;
                }
        });
    for (std::thread& t : threads)
        t.join();
    // Read after the joins, when no thread can still add to the count.
    EXPECT_EQ(wrong.load(), 0);
    // At and past the end: the last frame.
    for (double end : {2.0, 7.5})
        EXPECT_EQ(frameIndexOfColour(pixel(*clips.frameAt(clip, end), 10, 10)), 59) << end;
    EXPECT_FALSE(clips.frameAt("/nonexistent/clip.mp4", 0.0).has_value());
    EXPECT_EQ(frameIndexOfColour(pixel(*clips.frameAt(clip, -4.0), 10, 10)), 0);
}

TEST(VideoFrameReader, RefusesWhatIsNotALocalMovie) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.mp4");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a movie");
    // Closing flushes the text to disk, so the reader meets real non-movie content and not an
    // empty file.
    file.close();

    VideoFrameReader reader;
    // FFmpeg can read URLs and its concat: protocol as inputs, so path strings of those forms must
    // be refused as well as bad, missing and directory paths.
    for (const QString& path : {text, dir.filePath("missing.mp4"), QString("http://127.0.0.1:9/clip.mp4"),
                                QString("concat:%1|%1").arg(text), dir.path()}) {
        EXPECT_FALSE(reader.open(path)) << path.toStdString();
        EXPECT_FALSE(reader.errorString().isEmpty());
        EXPECT_FALSE(reader.frameAt(0.0).has_value());
    }
}

} // namespace
