// Large designs open with the window answering: by Open Project (Ctrl+O) from the editor and
// from the home screen, and from the home screen's tile, the event loop never waits more than
// half a second, an open that takes longer than a moment says "Opening <name>…" with how far it
// is, and what opened is the whole design, which is then edited (a drag through the window),
// saved (Ctrl+S) and opened again whole. While a design opens, keys and clicks reach nothing.
#include "app/AppCommands.h"
#include "app/ProjectLists.h"
#include "app/RootView.h"
#include "app/TavrelloApp.h"
#include "canvas/CanvasSurface.h"
#include "canvas/CanvasTestSupport.h"
#include "canvas/DesignCanvas.h"
#include "canvas/ProjectOpening.h"
#include "home/ProjectCard.h"
#include "support/EventLoopWait.h"
#include "support/LargeProjectFile.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace tavrello;
using namespace tavrello::test;
using Command = AppCommands::Command;

namespace {

// The window may wait at most half a second at a time while a design opens.
constexpr qint64 longestAllowedWait = 500;

std::optional<bool> lightSystem() {
    return false;
}

// What the progress of an open showed, seen by a timer every 20 ms while it ran.
struct ProgressSeen {
    // The last time an open was seen under way: how long the open took, within 20 ms.
    qint64 openingMs = 0;
    qint64 firstShownMs = -1;
    QString label;
    int highest = -1;
    int values = 0; // how many different values the bar showed

    // Watches from now until it is destroyed.
    class Watch {
    public:
        explicit Watch(ProgressSeen& seen) : seen_(seen) {
            clock_.start();
            timer_.setInterval(20);
            QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
            timer_.start();
        }

    private:
        void look() {
            if (ProjectOpening::current())
                seen_.openingMs = clock_.elapsed();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != QLatin1String("project-opening-progress") || !w->isVisible())
                    continue;
                if (seen_.firstShownMs < 0)
                    seen_.firstShownMs = clock_.elapsed();
                if (auto* label = w->findChild<QLabel*>(QStringLiteral("project-opening-label")))
                    seen_.label = label->text();
                if (auto* bar = w->findChild<QProgressBar*>(QStringLiteral("project-opening-bar"));
                    bar && bar->value() != last_) {
                    last_ = bar->value();
                    seen_.highest = std::max(seen_.highest, bar->value());
                    ++seen_.values;
                }
            }
        }
        ProgressSeen& seen_;
        QElapsedTimer clock_;
        QTimer timer_;
        int last_ = -1;
    };
};

class OpeningLargeDesignTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
        // Two lines of log for each element read would fill the test's output.
        QLoggingCategory::setFilterRules(QStringLiteral("com.app.Tavrello.*.info=false"));
        app_.emplace(appState_);
        app_->setDialogs(dialogs_);
        app_->setEditorFactory([this](QWidget* parent) -> QWidget* {
            return new DesignCanvas(appState_, {}, dialogs_, parent, app_->editorEnvironment());
        });
        app_->window()->resize(1600, 1200);
        app_->show();
        app_->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app_->window()));
    }
    void TearDown() override {
        app_.reset();
        QLoggingCategory::setFilterRules(QString());
        qputenv("HOME", previousHome_);
        QSettings().clear();
    }

    DesignCanvas* editor() const { return qobject_cast<DesignCanvas*>(app_->rootView()->currentWidget()); }
    bool onHome() const { return app_->rootView()->currentScreen() == RootView::Screen::home; }
    QPoint windowPoint(QPointF canvas) const {
        CanvasSurface* surface = editor()->surface();
        return surface->mapTo(app_->window(), surface->widgetPointOf(canvas).toPoint());
    }

    // Opens the file by Ctrl+O in the window; how long the window waited at most.
    qint64 openByControlO(const QString& path, ProgressSeen& seen) {
        dialogs_->openAnswer = path;
        return leastOfThree(longestAllowedWait, [&] {
            if (editor())
                app_->projects().openProject(ProjectLists::makeProject("Before", "Design"));
            seen = ProgressSeen();
            const ProgressSeen::Watch watch(seen);
            return longestWait([&] { QTest::keyClick(app_->window(), Qt::Key_O, Qt::ControlModifier); });
        });
    }

    // Goes home and opens the project from its tile; how long the window waited at most.
    qint64 openFromTile(const QUuid& id, ProgressSeen& seen) {
        return leastOfThree(longestAllowedWait, [&] {
            // The editor left goes first: its going is no part of the open.
            const QPointer<DesignCanvas> left = editor();
            appState_.setSelectedProject(std::nullopt);
            EXPECT_TRUE(QTest::qWaitFor([&] { return onHome() && !left; }, 30000));
            ProjectCard* tile = nullptr;
            for (ProjectCard* card : app_->rootView()->currentWidget()->findChildren<ProjectCard*>())
                if (card->project().id == id && card->isVisible())
                    tile = card;
            EXPECT_TRUE(tile);
            if (!tile)
                return qint64(0);
            seen = ProgressSeen();
            const ProgressSeen::Watch watch(seen);
            return longestWait(
                [&] { QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); });
        });
    }

    // What every open shows: the window answered, all of the design is there, and progress
    // came within the first second of an open that took longer, named the file and moved.
    void expectOpened(qint64 wait, const ProgressSeen& seen, const LargeProject& project, const char* name) {
        EXPECT_LE(wait, longestAllowedWait) << "the window waited " << wait << " ms";
        ASSERT_TRUE(dialogs_->alerts.isEmpty()) << dialogs_->alerts.join('\n').toStdString();
        ASSERT_TRUE(editor());
        EXPECT_EQ(editor()->controller().canvasElements().size(), project.count());
        EXPECT_EQ(editor()->surface()->stackedElementViews().size(), qsizetype(project.count()));
        EXPECT_FALSE(ProjectOpening::current());
        // A quick machine may open the smaller designs within the second.
        if (seen.openingMs <= 1000)
            return;
        ASSERT_GE(seen.firstShownMs, 0) << "no progress showed in an open of " << seen.openingMs << " ms";
        EXPECT_LE(seen.firstShownMs, 1000) << "the progress showed late";
        EXPECT_EQ(seen.label, QStringLiteral("Opening %1\u2026").arg(QLatin1String(name)));
        EXPECT_GE(seen.values, 2) << "the bar did not move: it showed " << seen.highest << "% at most";
    }

    // Drags the large element by (60, 40) through the window and saves with Ctrl+S; where it
    // then lies.
    QPointF dragLargeAndSave(const LargeProject& project) {
        DesignCanvasController& c = editor()->controller();
        const QPoint from = windowPoint(project.centres.back());
        const QPoint to = windowPoint(project.centres.back() + QPointF(60, 40));
        QTest::mouseClick(app_->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
        EXPECT_EQ(c.selectedElementId(), project.ids.back());
        QTest::mousePress(app_->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(app_->window()->windowHandle(), from + (to - from) * step / 10);
        QTest::mouseRelease(app_->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, to);
        const QPointF moved = c.element(project.ids.back())->position;
        EXPECT_GT(QLineF(moved, project.centres.back()).length(), 30.0);
        EXPECT_TRUE(c.documentManager().hasUnsavedChanges());
        QTest::keyClick(app_->window(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(c.documentManager().hasUnsavedChanges()) << "Ctrl+S did not save";
        EXPECT_TRUE(dialogs_->alerts.isEmpty()) << dialogs_->alerts.join('\n').toStdString();
        return moved;
    }

    QTemporaryDir home_;
    QByteArray previousHome_;
    AppStateManager appState_{nullptr, lightSystem};
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::optional<TavrelloApp> app_;
};

// 20,000 elements by Ctrl+O from the editor with another project open, edited, saved, and
// opened again from the home screen's tile.
TEST_F(OpeningLargeDesignTest, TwentyThousandByControlOFromTheEditorAndAgainFromItsTile) {
    const QString path = home_.filePath(QStringLiteral("Twenty.quennet"));
    const LargeProject project = writeLargeProject(path, 20000);
    ASSERT_EQ(project.count(), 20000u);
    app_->projects().openProject(ProjectLists::makeProject("Before", "Design"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(appState_.openProjectAction); }));

    ProgressSeen seen;
    const qint64 wait = openByControlO(path, seen);
    expectOpened(wait, seen, project, "Twenty");
    const QPointF moved = dragLargeAndSave(project);
    const QUuid id = appState_.selectedProject()->id;

    const qint64 again = openFromTile(id, seen);
    expectOpened(again, seen, project, "Twenty");
    EXPECT_EQ(editor()->controller().element(project.ids.back())->position, moved);
    EXPECT_EQ(editor()->controller().element(project.ids.front())->position, project.centres.front());
}

// 50,000 elements by Ctrl+O from the home screen; keys and clicks while it opens reach
// nothing (the half-built design is neither edited nor saved), and the window stays however
// it is asked to close. Then Cancel while another file is read keeps the design shown.
TEST_F(OpeningLargeDesignTest, FiftyThousandByControlOFromHomeTakesNoInputWhileItOpens) {
    const QString path = home_.filePath(QStringLiteral("Fifty.quennet"));
    const LargeProject project = writeLargeProject(path, 50000);
    ASSERT_EQ(project.count(), 50000u);
    const QByteArray bytes = readAll(path);
    ASSERT_TRUE(onHome());

    // Once the editor is up and the open under way: Ctrl+Z, Delete, Ctrl+S, a click on the
    // large element and a close of the window.
    int tries = 0;
    bool closedWhileOpening = false;
    QTimer meddle;
    meddle.setInterval(50);
    QObject::connect(&meddle, &QTimer::timeout, [&] {
        if (!ProjectOpening::current() || !editor())
            return;
        ++tries;
        QWidget* window = app_->window();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
        window->windowHandle()->close();
        closedWhileOpening = closedWhileOpening || !window->isVisible();
    });
    meddle.start();
    ProgressSeen seen;
    const qint64 wait = openByControlO(path, seen);
    meddle.stop();
    expectOpened(wait, seen, project, "Fifty");
    EXPECT_GT(tries, 0) << "nothing was tried while the design opened";
    EXPECT_FALSE(closedWhileOpening);
    EXPECT_TRUE(app_->window()->isVisible());
    EXPECT_EQ(editor()->controller().selectedElementId(), std::nullopt);
    EXPECT_FALSE(editor()->controller().documentManager().hasUnsavedChanges());
    EXPECT_FALSE(editor()->controller().undoRedoManager().canUndo());
    EXPECT_EQ(readAll(path), bytes) << "the file was written while it opened";

    // Cancel while another file is read: the design shown stays, and nothing opens.
    const QString other = home_.filePath(QStringLiteral("Other.quennet"));
    ASSERT_EQ(writeLargeProject(other, 50000).count(), 50000u);
    const QUuid shown = appState_.selectedProject()->id;
    bool cancelled = false;
    QTimer cancel;
    cancel.setInterval(20);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("project-opening-progress") && w->isVisible())
                if (auto* button = w->findChild<QPushButton*>(QStringLiteral("project-opening-cancel"));
                    button && button->isVisible() && !cancelled) {
                    cancelled = true;
                    QTest::mouseClick(button, Qt::LeftButton);
                }
    });
    cancel.start();
    dialogs_->openAnswer = other;
    const qint64 cancelWait =
        longestWait([&] { QTest::keyClick(app_->window(), Qt::Key_O, Qt::ControlModifier); });
    cancel.stop();
    ASSERT_TRUE(cancelled) << "no Cancel was offered";
    EXPECT_LE(cancelWait, longestAllowedWait);
    EXPECT_TRUE(dialogs_->alerts.isEmpty()) << dialogs_->alerts.join('\n').toStdString();
    EXPECT_EQ(appState_.selectedProject()->id, shown);
    EXPECT_EQ(editor()->controller().canvasElements().size(), project.count());
    EXPECT_EQ(editor()->controller().element(project.ids.front())->position, project.centres.front());
    EXPECT_FALSE(ProjectOpening::current());
}

// The largest design the project file limit admits (some 87,000 elements) from the home
// screen's tile, edited, saved and opened again whole; a design one element larger is still
// refused as it was.
TEST_F(OpeningLargeDesignTest, TheLargestDesignFromItsTileEditedSavedAndReopenedWhole) {
    const QString path = home_.filePath(QStringLiteral("Crowded.quennet"));
    const LargeProject project = writeLargestProject(path);
    ASSERT_GT(project.count(), 85000u);
    // Listed first (as Open Project lists a file), then opened from its tile.
    const std::optional<Project> listed = DesignCanvasController::projectFromFile(path, *dialogs_);
    ASSERT_TRUE(listed);
    app_->projects().openProject(*listed);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editor() && editor()->controller().canvasElements().size() == project.count(); }));
    const QUuid id = appState_.selectedProject()->id;

    ProgressSeen seen;
    const qint64 wait = openFromTile(id, seen);
    expectOpened(wait, seen, project, "Crowded");
    EXPECT_GT(seen.openingMs, 1000) << "the progress was not seen to: the open took less than a second";
    const QPointF moved = dragLargeAndSave(project);
    const qint64 again = openFromTile(id, seen);
    expectOpened(again, seen, project, "Crowded");
    EXPECT_EQ(editor()->controller().element(project.ids.back())->position, moved);

    // One element more than the limit admits: refused with its measure, nothing opens.
    const QString larger = home_.filePath(QStringLiteral("Larger.quennet"));
    ASSERT_EQ(writeLargeProject(larger, project.count() + 1).count(), project.count() + 1);
    dialogs_->openAnswer = larger;
    app_->commands().action(Command::openProject)->trigger();
    ASSERT_EQ(dialogs_->alerts.size(), 1);
    EXPECT_TRUE(dialogs_->alerts.front().contains(QStringLiteral("too large a design")))
        << dialogs_->alerts.front().toStdString();
    EXPECT_EQ(appState_.selectedProject()->id, id);
    EXPECT_FALSE(ProjectOpening::current());
}

} // namespace
