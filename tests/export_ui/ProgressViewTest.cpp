/*
 * Drives the export progress sheet through its running, cancelling, succeeded and failed states
 * with a scripted engine, so no movie is ever encoded. The sheet's engine factory hands out a fake
 * engine tied to a shared script; its run reports half progress, then blocks until the test
 * releases a result or the cancel flag is seen. What the run sends reaches the sheet through the
 * event loop, so tests pump events before they look at progress or an end state. Completion
 * callbacks are collected in a list, which shows when the sheet reports, how often, and with which
 * result.
 */
#include "ScriptedServices.h"
#include "export_ui/ExportProgressView.h"
#include "support/GlyphCheck.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Ends runs when the test says so; a run that sees its cancel flag ends as cancelled unless
// it was told to ignore it.
struct Script {
    // Guards release between the test's thread and the run's. The counters are atomic because
    // tests read them without this lock.
    std::mutex mutex;
    std::condition_variable changed;
    // Empty means the run keeps going. One run consumes the value, so a retry starts blocked again
    // instead of ending with the previous result.
    std::optional<ExportResult<QUrl>> release;
    // A plain bool, so set it before open() starts a run that reads it.
    bool ignoreCancel = false;
    std::atomic<int> engines{0};
    std::atomic<int> runsEnded{0};

    // May be called before the run reaches its wait: the stored result is found on the next pass
    // of the loop, so no wake-up is lost. There is one slot, and a second call before it is taken
    // replaces the first.
    void finish(ExportResult<QUrl> result) {
        std::lock_guard lock(mutex);
        release = std::move(result);
        changed.notify_all();
    }
};

class FakeEngine : public ExportEngine {
public:
    explicit FakeEngine(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    ExportResult<QUrl> run(const ExportCoordinator::ExportConfiguration&,
                           const ExportCoordinator::ProgressCallback& progress,
                           const std::atomic<bool>* cancel) override {
        // Reported before the lock is taken, so the callback never runs while the script is
        // locked. Tests use this nonzero progress as the sign that the engine is really running.
        progress(0.5f);
        std::unique_lock lock(script_->mutex);
        while (true) {
            // Looked at before the cancel flag: when both are present, the finished result wins.
            if (script_->release) {
                ExportResult<QUrl> result = *script_->release;
                script_->release.reset();
                ++script_->runsEnded;
                return result;
            }
            if (cancel->load() && !script_->ignoreCancel) {
                ++script_->runsEnded;
                return exportCancelledError();
            }
            // Setting the cancel flag notifies nobody, so the wait times out every 5 ms to look at
            // it again. The lock is released while waiting, which lets finish() in.
            script_->changed.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

private:
    // Shared ownership keeps the script alive for a run that outlasts the sheet.
    std::shared_ptr<Script> script_;
};

// Pumps this thread's events while polling, since a plain sleep would leave the run's queued
// updates undelivered. The condition is evaluated once more at the end, so one met in the last
// pass still counts.
template <class Predicate> bool waitFor(Predicate done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class ProgressSheet : public ::testing::Test {
protected:
    std::shared_ptr<Script> script = std::make_shared<Script>();
    ScriptedServices services;
    std::vector<ExportResult<QUrl>> completions;
    // Declared last so that it is destroyed first, while the completions list its callback appends
    // to still exists.
    std::unique_ptr<ExportProgressView> view;

    void open(ExportCoordinator::ExportConfiguration configuration = movie()) {
        ExportProgressView::Inputs inputs;
        inputs.configuration = configuration;
        inputs.onCompletion = [this](const ExportResult<QUrl>& result) { completions.push_back(result); };
        auto shared = script;
        view = std::make_unique<ExportProgressView>(std::move(inputs), services, nullptr,
                                                    [shared](const ExportProgressView::Inputs&) {
                                                        ++shared->engines;
                                                        return std::make_shared<FakeEngine>(shared);
                                                    });
        view->show();
    }
    static ExportCoordinator::ExportConfiguration movie() {
        ExportCoordinator::ExportConfiguration c;
        c.width = 1920;
        c.height = 1080;
        c.outputURL = QUrl::fromLocalFile(QStringLiteral("/tmp/out/clip.mp4"));
        return c;
    }
    template <class T> T* child(const char* name) { return view->findChild<T*>(QString::fromUtf8(name)); }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    // Finding the button is not enough, because buttons of other states exist but are hidden; it
    // must be visible to count as offered.
    void click(const char* name) {
        QPushButton* button = child<QPushButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace

// Percentages are cut, not rounded: 0.999 stays at 99%, and 100% needs a full 1.0. Only exact zero
// reads as starting. The float 0.57f lies just under 0.57, so cutting its exact product,
// 56.9999993, would show 56%.
TEST(ProgressTexts, PercentResolutionAndFormatLines) {
    EXPECT_EQ(ExportProgressView::percentageText(0.0f), QStringLiteral("Starting..."));
    EXPECT_EQ(ExportProgressView::percentageText(0.004f), QStringLiteral("0%"));
    EXPECT_EQ(ExportProgressView::percentageText(0.57f), QStringLiteral("57%"));
    EXPECT_EQ(ExportProgressView::percentageText(0.999f), QStringLiteral("99%"));
    EXPECT_EQ(ExportProgressView::percentageText(1.0f), QStringLiteral("100%"));
    ExportCoordinator::ExportConfiguration c;
    c.width = 1920;
    c.height = 1080;
    EXPECT_EQ(ExportProgressView::resolutionLine(c), QStringLiteral("Resolution: 1920 \u00d7 1080"));
    struct Case {
        ExportFormat format;
        std::optional<VideoExporter::ProResProfile> profile;
        const char* line;
    };
    const Case cases[] = {
        {ExportFormat::video(), std::nullopt, "Format: H.264 MP4"},
        {ExportFormat::video(), VideoExporter::ProResProfile::proRes4444XQ,
         "Format: ProRes ProRes 4444 XQ (Maximum Quality)"},
        {ExportFormat::imageSequence(ImageFormat::jpeg), std::nullopt, "Format: JPEG Image Sequence"},
        {ExportFormat::imageSequence(ImageFormat::png), std::nullopt, "Format: PNG Image Sequence"},
        {ExportFormat::gif(), std::nullopt, "Format: Animated GIF"},
        {ExportFormat::projectFile(), std::nullopt, ""},
    };
    for (const Case& k : cases) {
        // Both fields are set every round, so the ProRes profile of one case does not leak into
        // the next.
        c.format = k.format;
        c.proResProfile = k.profile;
        EXPECT_EQ(ExportProgressView::formatLine(c), QString::fromUtf8(k.line));
    }
}

TEST_F(ProgressSheet, SuccessIsReportedOnceAtDone) {
    open();
    EXPECT_EQ(view->state(), ExportProgressView::State::running);
    EXPECT_EQ(text("export-progress-resolution"), QStringLiteral("Resolution: 1920 \u00d7 1080"));
    EXPECT_EQ(text("export-progress-format"), QStringLiteral("Format: H.264 MP4"));
    ASSERT_TRUE(waitFor([&] { return text("export-progress-percent") == QStringLiteral("50%"); }));
    // Progress 0.5 gives 500: the bar counts in thousandths.
    EXPECT_EQ(child<QProgressBar>("export-progress-bar")->value(), 500);

    script->finish(QUrl::fromLocalFile(QStringLiteral("/tmp/out/clip.mp4")));
    ASSERT_TRUE(waitFor([&] { return view->state() == ExportProgressView::State::succeeded; }));
    EXPECT_EQ(text("export-completed-file"), QStringLiteral("Saved to: clip.mp4"));
    // Success alone reports nothing; the callback waits for Done.
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(child<QPushButton>("export-show-in-folder")->text(), QStringLiteral("Show in Folder"));
    EXPECT_FALSE(child<QPushButton>("export-show-in-folder")->isFlat()) << "a flat button reads as text";
    click("export-show-in-folder");
    EXPECT_EQ(services.revealed, std::vector<QString>{QStringLiteral("/tmp/out/clip.mp4")});
    EXPECT_TRUE(view->isVisible()); // Show in Folder leaves the sheet open
    click("export-done");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions[0].ok());
    EXPECT_FALSE(view->isVisible());
    view->reject(); // a late close changes nothing
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(ProgressSheet, FailureThenTryAgainOnlyAfterTheRunEnded) {
    open();
    // The refused start must not create an engine either, which the count of 1 below confirms.
    ASSERT_FALSE(view->startExport()); // a run is going on
    script->finish(AppError{QStringLiteral("X"), 7, QStringLiteral("Disk full")});
    ASSERT_TRUE(waitFor([&] { return view->state() == ExportProgressView::State::failed; }));
    EXPECT_EQ(text("export-failed-message"), QStringLiteral("Disk full"));
    // The failure mark (U+2757) and every other text are drawn by an installed font, not as boxes.
    const QStringList boxes = tavrello::test::textsWithMissingGlyphs(view.get());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(script->engines.load(), 1);

    click("export-try-again");
    EXPECT_EQ(view->state(), ExportProgressView::State::running);
    // Checked before events are pumped again, so the new run's 50% cannot have replaced the reset
    // text yet.
    EXPECT_EQ(text("export-progress-percent"), QStringLiteral("Starting..."));
    EXPECT_EQ(script->engines.load(), 2); // a new engine for the new run
    script->finish(AppError{QStringLiteral("X"), 8, QStringLiteral("Still failing")});
    ASSERT_TRUE(waitFor([&] { return view->state() == ExportProgressView::State::failed; }));
    EXPECT_TRUE(completions.empty());
    click("export-close");
    ASSERT_EQ(completions.size(), 1u);
    // Code 8 belongs to the second run; the first failure, code 7, was dropped by the retry and
    // never reported.
    EXPECT_EQ(completions[0].error().code, 8);
}

TEST_F(ProgressSheet, CancelStopsTheEngineAndReportsCancelled) {
    open();
    // Waiting for progress makes sure the cancel hits an engine that is already inside its run.
    ASSERT_TRUE(waitFor([&] { return view->exportManager().progress() > 0.0f; }));
    click("export-progress-cancel");
    EXPECT_TRUE(view->exportManager().isCancelled());
    EXPECT_EQ(view->state(), ExportProgressView::State::cancelling);
    // Try Again is not offered until the engine has stopped.
    EXPECT_FALSE(child<QPushButton>("export-try-again")->isVisible());
    ASSERT_TRUE(waitFor([&] { return view->state() == ExportProgressView::State::failed; }));
    EXPECT_EQ(script->runsEnded.load(), 1);
    EXPECT_EQ(view->exportResult()->error(), ExportProgressView::cancelledError());
    EXPECT_EQ(text("export-failed-message"), QStringLiteral("Export was cancelled"));

    // A retry gets a fresh cancel flag and runs to its end.
    click("export-try-again");
    EXPECT_FALSE(view->exportManager().isCancelled());
    script->finish(QUrl::fromLocalFile(QStringLiteral("/tmp/out/clip.mp4")));
    ASSERT_TRUE(waitFor([&] { return view->state() == ExportProgressView::State::succeeded; }));
    click("export-done");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions[0].ok());
}

TEST_F(ProgressSheet, AResultIsNeverTurnedIntoCancelled) {
    // The engine finished before it saw the flag: the real file is reported.
    script->ignoreCancel = true;
    open();
    ASSERT_TRUE(waitFor([&] { return view->exportManager().progress() > 0.0f; }));
    click("export-progress-cancel");
    script->finish(QUrl::fromLocalFile(QStringLiteral("/tmp/out/clip.mp4")));
    ASSERT_TRUE(waitFor([&] { return view->state() == ExportProgressView::State::succeeded; }));
    // Once the run's thread has ended, whatever it sent is in the queue: nothing of it, the
    // cancel it saw too late included, turns the result into a cancellation.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->state(), ExportProgressView::State::succeeded);
    // Once shown, the result has no Cancel left to press; Escape dismisses with it.
    EXPECT_FALSE(child<QPushButton>("export-progress-cancel")->isVisible());
    // Closing after success hands over the stored result, just as Done would, not a cancellation.
    view->reject();
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_TRUE(completions[0].ok());
}

TEST_F(ProgressSheet, ASheetThatGoesAwayStopsItsRun) {
    open();
    ASSERT_TRUE(waitFor([&] { return view->exportManager().progress() > 0.0f; }));
    view.reset();
    // No result was released, so the run can end only by seeing its cancel flag: destroying the
    // sheet must have set it.
    ASSERT_TRUE(waitFor([&] { return script->runsEnded.load() == 1; }));
    QCoreApplication::processEvents(); // the late result finds no sheet
    EXPECT_TRUE(completions.empty());
}
