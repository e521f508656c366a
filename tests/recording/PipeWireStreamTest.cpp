// The screen stream reading a real PipeWire video node: a private PipeWire daemon, and in this
// process a node that sends 320x240 pictures as fast as the graph runs, linked to each stream
// by the test (there is no session manager to link them).
#include "PictureNode.h"
#include "PrivatePipeWire.h"

#include "recording/PipeWireScreenStream.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <malloc.h>
#include <mutex>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

using namespace tavrello;
using namespace tavrello::test;

namespace {

// A stream of the node (linked to it by the test) and what its wait for the first picture gave.
struct Reader {
    std::shared_ptr<PipeWireScreenStream> stream;
    std::optional<AppError> first;
    QSize size;
    int pixelFormat = AV_PIX_FMT_NONE;
};

Reader readFrom(PictureNode& node, uint32_t nodeId, int framesPerSecond, PipeWireScreenStream::Ended ended,
                std::chrono::milliseconds wait) {
    Reader reader;
    std::optional<AppError> error;
    reader.stream = PipeWireScreenStream::connect(-1, nodeId, framesPerSecond, std::move(ended), error);
    EXPECT_TRUE(reader.stream) << (error ? error->message.toStdString() : std::string());
    if (!reader.stream)
        return reader;
    EXPECT_TRUE(node.linkNextInput(std::chrono::seconds(10)));
    double frameRate = 0;
    reader.first = reader.stream->waitForFirst(reader.size, frameRate, reader.pixelFormat, wait);
    return reader;
}

} // namespace

// Streams are made and dropped again and again while the node sends pictures, as takes are
// started and stopped: each hands over the node's pictures as they are, and dropping one while
// PipeWire is still delivering to it leaves nothing queued that later runs on what it freed.
TEST(PipeWireScreenStream, StreamsDroppedWhilePicturesFlowHandOverThePicturesAndLeaveNothingBehind) {
    // Freed memory is overwritten at once: what is read after it was freed is garbage that
    // fails, not the old contents that happen to be still there.
    mallopt(M_PERTURB, 0xa5);
    const PrivatePipeWire pipeWire;
    ASSERT_TRUE(pipeWire.isReady()) << pipeWire.error().toStdString();
    PictureNode node;
    const uint32_t nodeId = node.waitUntilReady(std::chrono::seconds(10));
    ASSERT_NE(nodeId, 0u);

    constexpr int takes = 100;
    for (int take = 0; take < takes; ++take) {
        SCOPED_TRACE("take " + std::to_string(take));
        std::atomic<bool> ended = false;
        Reader reader = readFrom(
            node, nodeId, 60,
            [&ended](std::chrono::steady_clock::time_point, const QString&) { ended = true; },
            std::chrono::seconds(10));
        std::shared_ptr<PipeWireScreenStream>& stream = reader.stream;
        ASSERT_TRUE(stream);
        ASSERT_FALSE(reader.first) << reader.first->message.toStdString();
        EXPECT_EQ(reader.size, QSize(pictureWidth, pictureHeight));
        EXPECT_EQ(reader.pixelFormat, AV_PIX_FMT_BGR0);
        for (int i = 0; i < 3; ++i) {
            PictureSource::Picture picture;
            ASSERT_EQ(stream->next(picture, std::chrono::seconds(2)), PictureSource::Next::picture);
            ASSERT_TRUE(picture.frame);
            EXPECT_EQ(picture.frame->width, pictureWidth);
            EXPECT_EQ(picture.frame->height, pictureHeight);
            const uint8_t* corner = picture.frame->data[0];
            const uint8_t* farCorner = picture.frame->data[0] +
                                       size_t(pictureHeight - 1) * size_t(picture.frame->linesize[0]) +
                                       size_t(pictureWidth - 1) * 4;
            EXPECT_EQ(std::memcmp(corner, pixel, 3), 0);
            EXPECT_EQ(std::memcmp(farCorner, pixel, 3), 0);
        }
        EXPECT_FALSE(ended);
        // Dropped while the node still sends.
        stream.reset();
    }
    EXPECT_GT(node.picturesSent(), takes * 4);
}

// A desktop sends a still screen once, as its stream starts. When that one picture is lost, the
// stream asks for the screen again instead of waiting for a change that never comes; a picture
// that came is not asked for again, and a desktop that sends nothing is still said to.
TEST(PipeWireScreenStream, AStillScreenWhoseFirstPictureWasLostIsAskedForAgain) {
    const PrivatePipeWire pipeWire;
    ASSERT_TRUE(pipeWire.isReady()) << pipeWire.error().toStdString();
    struct Case {
        const char* name;
        Sends sends;
        bool picture;
        int minStarts;
        int maxStarts;
    };
    for (const Case& c : {Case{"a still screen", Sends::stillScreen, true, 1, 1},
                          Case{"its first picture lost", Sends::stillScreenFirstLost, true, 2, 2},
                          Case{"nothing", Sends::nothing, false, 2, 100}}) {
        SCOPED_TRACE(c.name);
        PictureNode node(c.sends);
        const uint32_t nodeId = node.waitUntilReady(std::chrono::seconds(10));
        ASSERT_NE(nodeId, 0u);
        const Reader reader = readFrom(node, nodeId, 30, {}, std::chrono::seconds(4));
        ASSERT_TRUE(reader.stream);
        const std::optional<AppError>& first = reader.first;
        if (c.picture) {
            ASSERT_FALSE(first) << first->message.toStdString();
            EXPECT_EQ(reader.size, QSize(pictureWidth, pictureHeight));
            PictureSource::Picture picture;
            ASSERT_EQ(reader.stream->next(picture, std::chrono::seconds(1)), PictureSource::Next::picture);
            EXPECT_EQ(std::memcmp(picture.frame->data[0], pixel, 3), 0);
        } else {
            ASSERT_TRUE(first);
            EXPECT_EQ(first->message.toStdString().rfind(
                          "PipeWire sent no picture of the screen within 4 seconds", 0),
                      0u)
                << first->message.toStdString();
        }
        EXPECT_EQ(node.picturesSent(), c.picture ? 1 : 0);
        EXPECT_GE(node.starts(), c.minStarts);
        EXPECT_LE(node.starts(), c.maxStarts);
    }
}

// PipeWire stops during a take (it crashed, or the session's service was stopped): the stream
// ends at once, with the pictures it had, and says that PipeWire stopped, so that the sheet can
// tell the person why the take ended.
TEST(PipeWireScreenStream, AStreamWhosePipeWireStopsEndsAndSaysSo) {
    PrivatePipeWire pipeWire;
    ASSERT_TRUE(pipeWire.isReady()) << pipeWire.error().toStdString();
    PictureNode node;
    const uint32_t nodeId = node.waitUntilReady(std::chrono::seconds(10));
    ASSERT_NE(nodeId, 0u);
    std::mutex mutex;
    std::optional<QString> why;
    std::chrono::steady_clock::time_point endedAt;
    Reader reader = readFrom(
        node, nodeId, 30,
        [&](std::chrono::steady_clock::time_point at, const QString& reason) {
            std::lock_guard lock(mutex);
            why = reason;
            endedAt = at;
        },
        std::chrono::seconds(10));
    ASSERT_TRUE(reader.stream);
    ASSERT_FALSE(reader.first) << reader.first->message.toStdString();
    PictureSource::Picture picture;
    ASSERT_EQ(reader.stream->next(picture, std::chrono::seconds(2)), PictureSource::Next::picture);
    const auto killedAt = std::chrono::steady_clock::now();
    pipeWire.kill();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        std::lock_guard lock(mutex);
        if (why)
            break;
        QThread::msleep(10);
    }
    std::lock_guard lock(mutex);
    ASSERT_TRUE(why) << "the stream did not end";
    EXPECT_EQ(*why, QString("PipeWire stopped"));
    EXPECT_GE(endedAt, killedAt);
    EXPECT_LT(endedAt - killedAt, std::chrono::seconds(1));
}
