/*
 * Checks the text and control flow of the screen capture diagnostics against a fake permissions
 * object, so the results are chosen by the test and not by the machine. Each diagnostic writes its
 * lines to a sink that collects them for comparison. The ones that take a completion callback set
 * a flag through it, and the test waits for that flag before judging the final output. Expected
 * strings are matched exactly, emoji and leading spaces included, so a change of wording in the
 * diagnostics has to be made here too.
 */
#include "RecordingFakes.h"

#include "recording/ScreenCaptureDiagnostics.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {
struct Lines {
    QStringList all;
    std::mutex mutex;
    // The returned sink holds a raw pointer to this object, so the Lines must outlive every call
    // to it. The lock lets a line arrive from another thread while the test reads.
    DiagnosticSink sink() {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            all << line;
        };
    }
    // Returns a copy and clears nothing: a second call gives the earlier lines again plus any
    // added since.
    QStringList take() {
        std::lock_guard lock(mutex);
        return all;
    }
};
} // namespace

TEST(DiagnosticsTest, BasicTestRequestsOnlyWhenThePreflightFails) {
    for (const bool preflight : {true, false}) {
        auto permissions = std::make_shared<FakePermissions>();
        permissions->preflight = preflight;
        // A refused request gives the "request: ❌ Denied" line expected below when the preflight
        // fails.
        permissions->requestAnswer = false;
        Lines lines;
        testBasicPermissions(permissions, lines.sink());
        const QStringList out = lines.take();
        EXPECT_EQ(out.first(), QString::fromUtf8("🔍 [BASIC TEST] Testing basic system permissions..."));
        EXPECT_EQ(out[1], QString::fromUtf8("🔍 [BASIC TEST] Screen capture preflight (X11 display opens): ") +
                              (preflight ? QString::fromUtf8("✅ Granted") : QString::fromUtf8("❌ Denied")));
        EXPECT_EQ(out.contains(QString::fromUtf8("🔍 [BASIC TEST] Requesting permission...")), !preflight);
        EXPECT_EQ(permissions->screenRequests, preflight ? 0 : 1);
        if (!preflight) {
            EXPECT_TRUE(out.contains(QString::fromUtf8("🔍 [BASIC TEST] Screen capture request: ❌ Denied")));
        }
        EXPECT_TRUE(out.contains(QString::fromUtf8("🔍 [BASIC TEST] X11 display: :99")));
        // Nothing is claimed that was not checked.
        EXPECT_FALSE(out.join('\n').contains("entitlement", Qt::CaseInsensitive));
    }
}

TEST(DiagnosticsTest, PermissionDiagnosticReportsWhatItTestedAndClosesBeforeTheApiAnswer) {
    for (const bool preflight : {true, false}) {
        auto permissions = std::make_shared<FakePermissions>();
        permissions->preflight = preflight;
        permissions->cameraAuthorization = AuthorizationStatus::denied;
        // The pair holds either content or an error; here the content is empty and the error is
        // set.
        if (!preflight)
            permissions->content = {std::nullopt, AppError{"X11", 1, "Cannot open the X11 display \":99\""}};
        Lines lines;
        bool done = false;
        runPermissionDiagnostic(permissions, lines.sink(), [&done] { done = true; });
        // Read before any waiting, so the closing line must already have been written when the
        // call returns, ahead of the shareable content answer.
        QStringList out = lines.take();
        const int complete = out.indexOf(QString::fromUtf8("🔬 [DIAGNOSTIC] Diagnostic complete!"));
        ASSERT_GE(complete, 0);
        EXPECT_EQ(out.first(),
                  QString::fromUtf8("🔬 [DIAGNOSTIC] Starting comprehensive permission diagnostic..."));
        EXPECT_EQ(out[1], QString(80, '='));
        EXPECT_EQ(out[complete - 1], QString(80, '='));
        EXPECT_TRUE(
            out.contains(QString::fromUtf8("   Screen Recording (X11 preflight): ") +
                         (preflight ? QString::fromUtf8("✅ Granted") : QString::fromUtf8("❌ Denied"))));
        EXPECT_TRUE(
            out.contains(QString::fromUtf8("   Screen capture preflight: ") +
                         (preflight ? QString::fromUtf8("✅ Success") : QString::fromUtf8("❌ Failed"))));
        EXPECT_TRUE(out.contains("   Camera Access: denied"));
        // Counts whole lines equal to 40 dashes; the 80-character "=" rules don't match.
        EXPECT_EQ(out.count(QString(40, '-')), 4);
        EXPECT_FALSE(out.join('\n').contains("entitlement", Qt::CaseInsensitive));
        EXPECT_FALSE(out.join('\n').contains("Code Sign", Qt::CaseInsensitive));
        // Polls while running the event loop, and leaves the test if the flag is still unset at
        // the timeout.
        QTRY_VERIFY(done);
        out = lines.take();
        if (preflight) {
            EXPECT_TRUE(out.contains(QString::fromUtf8("   Shareable Content: ✅ Success")));
            EXPECT_TRUE(out.contains("     Display 0: ID=0, Size=1440x900"));
            EXPECT_TRUE(out.contains("     Applications: 2"));
        } else {
            EXPECT_TRUE(out.contains(QString::fromUtf8("   Shareable Content: ❌ Failed")));
            EXPECT_TRUE(out.contains("     Domain: X11"));
        }
    }
}

// Width is capped at 1920 and height at 1080 independently, without keeping the aspect ratio:
// 3000x1000 becomes 1920x1000, not 1920x640.
TEST(DiagnosticsTest, StreamSizeIsClampedSideBySide) {
    EXPECT_EQ(diagnosticStreamSize(2560, 1600), QString("1920x1080"));
    EXPECT_EQ(diagnosticStreamSize(1440, 900), QString("1440x900"));
    EXPECT_EQ(diagnosticStreamSize(3000, 1000), QString("1920x1000"));
}

TEST(DiagnosticsTest, EndToEndTestEndsWithoutDisplaysOrContent) {
    auto permissions = std::make_shared<FakePermissions>();
    // No error but no displays either: permission counts as granted, yet the flow must still reach
    // its last line without a stream configuration.
    permissions->content = {ShareableContent{}, std::nullopt};
    Lines lines;
    bool done = false;
    testCompleteFlow(permissions, lines.sink(), [&done] { done = true; });
    EXPECT_EQ(lines.take().size(), 2); // returns at once after its first two lines
    QTRY_VERIFY(done);
    QStringList out = lines.take();
    EXPECT_TRUE(out.contains(QString::fromUtf8("📋 [TEST] Permission result: ✅ Granted")));
    EXPECT_TRUE(out.contains(QString::fromUtf8("📋 [TEST] ❌ No displays available for testing")));
    EXPECT_EQ(out.last(), QString::fromUtf8("🧪 [TEST] End-to-end test complete!"));
    EXPECT_FALSE(out.join('\n').contains("Stream config"));

    // A fresh collector is needed because the first still holds the earlier output, and the check
    // below compares the entire list with a single line.
    Lines report;
    bool reported = false;
    permissions->preflight = false;
    permissions->content = {std::nullopt, AppError{"X11", 1, "no display"}};
    reportScreenRecordingPermission(permissions, report.sink(), [&reported] { reported = true; });
    QTRY_VERIFY(reported);
    EXPECT_EQ(report.take(), QStringList{QString::fromUtf8("🧪 [TEST] Permission result: false")});
}
