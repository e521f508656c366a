/*
 * Checks the owners of FFmpeg contexts and the helpers that open and close local files through
 * them. A small real clip, made anew for each test, feeds the opening tests, while the output
 * tests allocate a muxer context, attach a file and then drop or close it. The common rule is that
 * a failed call leaves its owner empty, and that an output's file is closed once, either
 * explicitly or when the owner goes.
 */
#include "document/AvPointers.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace tavrello;

namespace {

// Linux lists a process's open descriptors in this folder. The number depends on whatever else the
// process holds, so only the difference between two counts means anything.
int openFileCount() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

class AvPointersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("clip.mp4"));
        // Three generated frames are enough for a valid H.264 movie. As a fatal assertion in
        // SetUp, a failure here keeps the test body from running without a clip.
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("testsrc2=s=320x240:r=30"), QStringLiteral("-frames:v"),
                                     QStringLiteral("3"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}));
    }

    QTemporaryDir dir;
    QString clip;
};

} // namespace

TEST_F(AvPointersTest, OpensOnlyRegularLocalFiles) {
    // The name ends in .mp4 so that the refusal has to come from the content, not from the
    // extension.
    QFile text(dir.filePath(QStringLiteral("notes.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie at all");
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.mp4")));

    struct Case {
        const char* name;
        QString path;
        int expected; // 0: opens; otherwise the exact status, or 1 for any failure
    };
    const Case cases[] = {
        {"movie", clip, 0},
        {"missing", dir.filePath(QStringLiteral("missing.mp4")), AVERROR(ENOENT)},
        {"folder", dir.filePath(QStringLiteral("folder.mp4")), AVERROR(EINVAL)},
        {"not media", text.fileName(), 1},
        {"empty path", QString(), AVERROR(ENOENT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways of opening must agree on each path, so the file checks cannot sit in only one
        // of them.
        for (const bool probe : {false, true}) {
            SCOPED_TRACE(probe ? "with stream information" : "header only");
            AvInputPtr format;
            const int status = probe ? openLocalMedia(format, c.path) : openLocalInput(format, c.path);
            if (c.expected == 0) {
                ASSERT_GE(status, 0) << ffmpegErrorText(status).toStdString();
                ASSERT_TRUE(format);
                ASSERT_GE(format->nb_streams, 1u);
                EXPECT_EQ(format->streams[0]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
            } else {
                EXPECT_LT(status, 0);
                // FFmpeg reports failures as negative numbers, so 1 can never be a real status and
                // is free to mean that any error will do.
                if (c.expected != 1) {
                    EXPECT_EQ(status, c.expected) << ffmpegErrorText(status).toStdString();
                }
                EXPECT_FALSE(format);
            }
        }
    }
}

TEST_F(AvPointersTest, APathThatSpellsAProtocolNamesAFile) {
    // A relative path such as "concat:…" would pick FFmpeg's concat protocol if it were handed
    // over as it is; here it is the file of that name, and no protocol is ever reached.
    const QString previous = QDir::currentPath();
    // The name has to stay relative to begin with "concat:", so the folder becomes the current
    // one. That setting belongs to the whole process and is put back before the results are
    // checked.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    ASSERT_TRUE(QFile::copy(clip, QStringLiteral("concat:clip.mp4")));
    AvInputPtr format;
    const int asFile = openLocalMedia(format, QStringLiteral("concat:clip.mp4"));
    // Naming two files the concat way reaches neither.
    AvInputPtr joined;
    // FFmpeg's concat protocol would split this at the bar and join two files that both exist.
    // Taken as one file name it matches nothing, hence ENOENT.
    const int asProtocol = openLocalMedia(joined, QStringLiteral("concat:clip.mp4|clip.mp4"));
    QDir::setCurrent(previous);
    EXPECT_GE(asFile, 0) << ffmpegErrorText(asFile).toStdString();
    EXPECT_TRUE(format);
    EXPECT_EQ(asProtocol, AVERROR(ENOENT));
    EXPECT_FALSE(joined);
}

// avFill() takes the owner, the FFmpeg function and the arguments that follow the function's
// context pointer. Here the muxer is picked by its short name, "mov", with no file name given.
TEST_F(AvPointersTest, AnOwnerFilledByAnFFmpegCallHoldsItsResultOrNothing) {
    AvOutputPtr output;
    // Already held within the expression that made it, as callers test it there.
    EXPECT_TRUE(avFill(output, avformat_alloc_output_context2, nullptr, "mov", nullptr) >= 0 && output);
    ASSERT_TRUE(output);
    // A failing call frees what the owner held and leaves it empty.
    EXPECT_LT(avFill(output, avformat_alloc_output_context2, nullptr, "no-such-format", nullptr), 0);
    EXPECT_FALSE(output);
}

TEST_F(AvPointersTest, AnUnfinishedOutputClosesItsFileWhenDropped) {
    const int before = openFileCount();
    {
        AvOutputPtr output;
        ASSERT_GE(avFill(output, avformat_alloc_output_context2, nullptr, "mov", nullptr), 0);
        ASSERT_GE(openLocalOutput(&output->pb, dir.filePath(QStringLiteral("dropped.mov"))), 0);
        // Proves that the file is really open, so that the later return to the old count means
        // something.
        EXPECT_EQ(openFileCount(), before + 1);
    }
    // Freeing a format context does not close its pb, so the owner has to do that itself or each
    // abandoned export would leak a descriptor.
    EXPECT_EQ(openFileCount(), before);
}

TEST_F(AvPointersTest, ClosingAWrittenFileReportsTheFirstFailure) {
    struct Case {
        const char* name;
        int recorded; // the write error the file holds
        int closing;  // what the close itself returns
        int expected;
    };
    // A recorded write error wins over the result of the close: with ENOSPC held and EIO returned,
    // ENOSPC is reported, since it came first.
    const Case cases[] = {
        {"both fine", 0, 0, 0},
        {"close fails", 0, AVERROR(EIO), AVERROR(EIO)},
        {"write failed", AVERROR(ENOSPC), 0, AVERROR(ENOSPC)},
        {"both failed", AVERROR(ENOSPC), AVERROR(EIO), AVERROR(ENOSPC)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvOutputPtr output;
        ASSERT_GE(avFill(output, avformat_alloc_output_context2, nullptr, "mov", nullptr), 0);
        ASSERT_GE(openLocalOutput(&output->pb, dir.filePath(QStringLiteral("written.mov"))), 0);
        // Planting the error in the I/O context imitates a full disk without needing one.
        output->pb->error = c.recorded;
        const int closing = c.closing;
        EXPECT_EQ(closeOutputFile(output.get(),
                                  [closing](AVIOContext** io) {
                                      avio_closep(io);
                                      return closing;
                                  }),
                  c.expected);
        // The pointer must be null even after a failure, or the owner would close the same file
        // again when it is dropped.
        EXPECT_EQ(output->pb, nullptr);
    }
    // Without a close of its own, FFmpeg's closes the file.
    AvOutputPtr output;
    ASSERT_GE(avFill(output, avformat_alloc_output_context2, nullptr, "mov", nullptr), 0);
    ASSERT_GE(openLocalOutput(&output->pb, dir.filePath(QStringLiteral("plain.mov"))), 0);
    EXPECT_EQ(closeOutputFile(output.get()), 0);
    EXPECT_EQ(output->pb, nullptr);
}
