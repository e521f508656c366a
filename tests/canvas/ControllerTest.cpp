// The editor's logic driven without widgets: project lifecycle, applying data, undo,
// auto-save, direct manipulation and drawing.
#include "CanvasLogCapture.h"
#include "EditorFixture.h"
#include "MessageCapture.h"
#include "support/Fifo.h"
#include "support/HeldElsewhere.h"

#include "canvas/CanvasMath.h"
#include "canvas/DesignCanvasController.h"
#include "document/ValueText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

CanvasElement rect(QPointF centre, QSizeF size, const QString& name = QStringLiteral("Box")) {
    CanvasElement e(CanvasElement::ElementType::rectangle, centre, size, name);
    return e;
}

class ControllerTest : public ControllerFixture {
protected:
    Project project(const QString& name = QStringLiteral("Launch Video 2!")) {
        Project p;
        p.id = QUuid::createUuid();
        p.name = name;
        return p;
    }

    // Applies a design as a load does (clean, nothing selected).
    void load(std::vector<CanvasElement> elements, std::vector<TrackData> tracks = {}) {
        ProjectData data;
        data.elements = std::move(elements);
        data.tracks = std::move(tracks);
        c->applyProjectData(data);
    }

    // Draws a rectangle with the rectangle tool from a to b.
    void drawRect(QPointF a, QPointF b, bool shift = false) {
        c->setSelectedTool(DesignTool::rectangle);
        c->updateShapeDrawing(a, (a + b) / 2, shift);
        c->updateShapeDrawing(a, b, shift);
        c->finishShapeDrawing(b);
    }
};

} // namespace

TEST_F(ControllerTest, StartsWithSpecifiedState) {
    EXPECT_EQ(c->zoom(), 1.0);
    EXPECT_EQ(c->selectedTool(), DesignTool::select);
    EXPECT_EQ(c->gridSize(), 20.0);
    EXPECT_TRUE(c->snapToGridEnabled());
    EXPECT_TRUE(c->isInspectorVisible());
    EXPECT_TRUE(c->showAnimationPreview());
    EXPECT_EQ(c->timelineHeight(), 200.0);
    EXPECT_EQ(c->canvasSizeLabel(), QString::fromUtf8("Canvas: 1280×720 (16:9)"));
    EXPECT_EQ(c->projectTitle(), "Tavrello");
}

TEST_F(ControllerTest, NewProjectContentWithAndWithoutSelectedProject) {
    // Without a selected project: the two default elements and the sample fade, no file.
    c->onAppearSetup();
    ASSERT_EQ(c->canvasElements().size(), 2u);
    const CanvasElement circle = c->canvasElements()[0];
    EXPECT_EQ(circle.displayName, "Blue Circle");
    EXPECT_EQ(circle.type, CanvasElement::ElementType::ellipse);
    EXPECT_EQ(circle.position, QPointF(640, 360));
    EXPECT_EQ(circle.size, QSizeF(120, 120));
    EXPECT_EQ(c->canvasElements()[1].displayName, "Title Text");
    EXPECT_EQ(c->canvasElements()[1].text, "Title Text");
    EXPECT_EQ(c->canvasElements()[1].fontSize, 24.0);
    EXPECT_EQ(c->animationController().duration(), 3.0);
    auto fade = c->animationController().getTrack<double>(uuidText(circle.id) + "_opacity");
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->keyframeCount(), 3u);
    c->animationController().seek(1.5);
    EXPECT_DOUBLE_EQ(c->element(circle.id)->opacity, 0.3);
    EXPECT_TRUE(c->documentManager().projectURL().isEmpty());

    // With a selected project that has no file: new content whose working file is the
    // project's default file, not yet written; the old tracks are gone.
    Project p = project();
    appState.setSelectedProject(p);
    c->initializeProject();
    ASSERT_EQ(c->canvasElements().size(), 2u);
    EXPECT_NE(c->canvasElements()[0].id, circle.id);
    EXPECT_EQ(c->animationController().trackCount(), 1u);
    const QString expected = home.projectsFolder() + "/Launch Video 2_" + uuidText(p.id) + ".quennet";
    EXPECT_EQ(c->documentManager().projectURL().toLocalFile(), expected);
    EXPECT_FALSE(QFileInfo::exists(expected));
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    EXPECT_EQ(appState.currentProjectName(), p.name);
}

TEST_F(ControllerTest, ProjectFileNames) {
    struct Case {
        QString name;
        QString base;
    };
    const Case cases[] = {{"Launch Video 2!", "Launch Video 2"},
                          {QString::fromUtf8("Проект"), "Untitled Project"},
                          {"   ", "   "},
                          {"a/b\\c:d", "abcd"}};
    for (const Case& k : cases) {
        Project p = project(k.name);
        const auto url = c->projectFileURL(p);
        ASSERT_TRUE(url);
        EXPECT_EQ(QFileInfo(*url).fileName(), k.base + "_" + uuidText(p.id) + ".quennet")
            << k.name.toStdString();
        EXPECT_EQ(QFileInfo(*url).absolutePath(), home.projectsFolder());
    }
    // A very long name is cut so that the file name fits in 255 bytes and can be saved.
    Project longName = project(QString(400, 'x'));
    const QString fileName = QFileInfo(*c->projectFileURL(longName)).fileName();
    EXPECT_EQ(fileName.toUtf8().size(), 255);
    EXPECT_TRUE(fileName.endsWith("_" + uuidText(longName.id) + ".quennet"));
}

TEST_F(ControllerTest, LoadsSelectedProjectFileAndAppliesIt) {
    Project p = project("Poster");
    const QString file = *c->projectFileURL(p);
    ProjectData data;
    CanvasElement box = rect({100, 100}, {40, 30});
    data.elements = {box};
    data.tracks = {TrackData{uuidText(box.id) + "_position",
                             "CGPoint",
                             {{0.0, "{100.0,100.0}", "linear"}, {2.0, "{300.0,300.0}", "easeIn"}}}};
    data.duration = 4.0;
    data.canvasWidth = 1920;
    data.canvasHeight = 1080;
    ASSERT_TRUE(writeAll(file, data.encode(ProjectData::Format::pretty)));

    appState.setSelectedProject(p);
    c->onAppearSetup();
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(c->canvasElements()[0].id, box.id);
    EXPECT_EQ(c->canvasWidth(), 1920.0);
    EXPECT_EQ(c->canvasSizeLabel(), QString::fromUtf8("Canvas: 1920×1080 (16:9)"));
    EXPECT_EQ(c->animationController().duration(), 4.0);
    EXPECT_EQ(c->originalProjectURL(), file);
    EXPECT_EQ(appState.currentProjectName(), "Poster");
    auto track = c->animationController().getTrack<QPointF>(uuidText(box.id) + "_position");
    ASSERT_TRUE(track);
    c->animationController().seek(1.0);
    EXPECT_GT(c->element(box.id)->position.x(), 100.0);
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
}

TEST_F(ControllerTest, AProjectFromATemplateShowsTheTemplatesGridAtItsFirstOpening) {
    const struct {
        const char* templateId;
        bool showGrid;
        double gridSize;
    } cases[] = {{"grid-template", true, 40.0}, {"hero-template", false, 20.0}};
    for (const auto& k : cases) {
        // The user's settings differ from the template's.
        QSettings().setValue("showGrid", !k.showGrid);
        QSettings().setValue("gridSize", 12.0);
        auto editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        appState.setPendingTemplateID(QString::fromLatin1(k.templateId));
        appState.setSelectedProject(project("From Template"));
        editor->onAppearSetup();
        ASSERT_FALSE(appState.pendingTemplateID()) << k.templateId;
        EXPECT_EQ(editor->showGrid(), k.showGrid) << k.templateId;
        EXPECT_EQ(editor->gridSize(), k.gridSize) << k.templateId;
    }
}

// Whatever stands at a listed project's path and does not read as a project: a damaged or cut
// file, an empty one, one too large to read, a named pipe, a folder, a link to nowhere.
TEST_F(ControllerTest, AListedProjectWhoseFileCannotBeReadOpensNothingAndKeepsTheFile) {
    ProjectData saved;
    saved.elements = {rect({100, 100}, {40, 30})};
    const QByteArray whole = saved.encode(ProjectData::Format::pretty);
    enum class Kind { bytes, tooLarge, pipe, folder, danglingLink };
    const struct {
        const char* name;
        Kind kind;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"Damaged", Kind::bytes, "{\"elements\": [ this is not a project", "is not a readable project file"},
        {"Cut", Kind::bytes, whole.left(whole.size() / 2), "is not a readable project file"},
        {"Empty", Kind::bytes, "", "is not a readable project file"},
        {"Huge", Kind::tooLarge, {}, "is too large to be a project file"},
        {"Pipe", Kind::pipe, {}, "Not a regular file"},
        {"Folder", Kind::folder, {}, "Not a regular file"},
        {"Nowhere", Kind::danglingLink, {}, "No such file"},
        // A megabyte where an id or a number belongs: the alert quotes a short start of it and
        // says where it lies (laying out the whole held the window for minutes).
        {"Megabyte Id", Kind::bytes,
         QByteArray(whole).replace(json::uuidString(saved.elements[0].id).toLatin1(),
                                   QByteArray(1 << 20, 'f')),
         "elements[0].id: attempted to decode a UUID from invalid text 'fffff"},
        {"Megabyte Number", Kind::bytes,
         QByteArray(whole).replace("\"canvasWidth\": 1280.0",
                                   "\"canvasWidth\": 1" + QByteArray(1 << 20, '0')),
         "in canvasWidth: number overflow parsing '10000"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        dialogs->alerts.clear();
        const Project p = project(QString::fromLatin1(k.name));
        const QString file = *c->projectFileURL(p);
        std::optional<Fifo> fifo;
        switch (k.kind) {
        case Kind::bytes:
            ASSERT_TRUE(writeAll(file, k.bytes));
            break;
        case Kind::tooLarge: {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.resize(DocumentManager::maxProjectFileSize + 1));
            break;
        }
        case Kind::pipe:
            fifo.emplace(file);
            ASSERT_TRUE(fifo->isMade());
            break;
        case Kind::folder:
            ASSERT_TRUE(QDir().mkdir(file));
            break;
        case Kind::danglingLink:
            ASSERT_TRUE(QFile::link(file + ".gone", file));
            break;
        }
        const auto unchanged = [&] {
            const QFileInfo info(file);
            switch (k.kind) {
            case Kind::bytes:
                return info.isFile() && readAll(file) == k.bytes;
            case Kind::tooLarge:
                return info.size() == DocumentManager::maxProjectFileSize + 1;
            case Kind::pipe: {
                struct stat status {};
                return ::lstat(QFile::encodeName(file).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
            }
            case Kind::folder:
                return info.isDir() && QDir(file).isEmpty();
            case Kind::danglingLink:
                return info.isSymLink() && !QFileInfo::exists(file + ".gone");
            }
            return false;
        };

        // Asked before it opens (the home screen's tiles): the alert Open Project shows.
        EXPECT_FALSE(DesignCanvasController::checkListedProject(p, *dialogs));
        ASSERT_EQ(dialogs->alerts.size(), 1);
        EXPECT_TRUE(dialogs->alerts.back().startsWith(
            "Error Opening Project: Could not open the project file at " + file))
            << dialogs->alerts.back().toStdString();
        EXPECT_TRUE(dialogs->alerts.back().contains(QLatin1String(k.reason)))
            << dialogs->alerts.back().left(400).toStdString();
        // The path is said once: a long one fills lines enough.
        EXPECT_EQ(dialogs->alerts.back().count(file), 1) << dialogs->alerts.back().left(400).toStdString();
        EXPECT_LE(dialogs->alerts.back().size() - file.size(), 300)
            << dialogs->alerts.back().left(400).toStdString();

        // Selected all the same: the editor says so alike, holds no file and goes back home;
        // no save of any kind reaches the file.
        auto editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        appState.setSelectedProject(p);
        editor->onAppearSetup();
        ASSERT_EQ(dialogs->alerts.size(), 2);
        EXPECT_EQ(dialogs->alerts.back(), dialogs->alerts.front());
        EXPECT_TRUE(editor->documentManager().projectURL().isEmpty());
        editor->setSelectedTool(DesignTool::rectangle);
        editor->updateShapeDrawing({10, 10}, {60, 60}, false);
        editor->finishShapeDrawing({60, 60});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_FALSE(appState.selectedProject().has_value()) << "the editor did not go back home";
        EXPECT_FALSE(editor->saveWorkingFile());
        editor->handleClose();
        scheduler->advance(DesignCanvasController::closeDelayMs);
        editor.reset();
        EXPECT_TRUE(unchanged()) << "the file at the project's path was replaced or changed";

        // Open Project on the same file: the same alert, and nothing copied.
        c->openProject(file);
        EXPECT_EQ(dialogs->alerts.back(), dialogs->alerts.front());
        EXPECT_TRUE(unchanged());
    }
}

TEST_F(ControllerTest, AFailedOpenLeavesTheDesignOnScreenWithItsFile) {
    const QString file = home.documents() + "/Damaged.quennet";
    QDir().mkpath(home.documents());
    const QByteArray garbage("{\"elements\": [ this is not a project");
    ASSERT_TRUE(writeAll(file, garbage));
    Project other = project("Other");
    appState.setSelectedProject(other);
    c->onAppearSetup();
    drawRect({10, 10}, {60, 60});
    const auto before = c->canvasElements();
    const QUrl workingFile = c->documentManager().projectURL();
    c->openProject(file);
    ASSERT_FALSE(dialogs->alerts.isEmpty());
    EXPECT_TRUE(dialogs->alerts.back().startsWith("Error Opening Project"));
    EXPECT_EQ(c->canvasElements().size(), before.size());
    EXPECT_EQ(c->documentManager().projectURL(), workingFile);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    EXPECT_EQ(appState.selectedProject()->id, other.id);
    EXPECT_EQ(readAll(file), garbage);
}

TEST_F(ControllerTest, ApplyingDataClearsStaleTracks) {
    CanvasElement mover = rect({100, 100}, {40, 40}, "Mover");
    load({mover}, {TrackData{uuidText(mover.id) + "_position",
                             "CGPoint",
                             {{0.0, "{100.0,100.0}", "linear"}, {2.0, "{300.0,300.0}", "linear"}}}});
    c->animationController().seek(1.0);
    EXPECT_EQ(c->element(mover.id)->position, QPointF(200, 200));

    // The same element restored without tracks keeps the restored values: nothing of the
    // old tracks is pushed into it, and no old track survives.
    CanvasElement restored = mover;
    restored.position = QPointF(50, 60);
    load({restored});
    EXPECT_EQ(c->animationController().trackCount(), 0u);
    EXPECT_EQ(c->element(mover.id)->position, QPointF(50, 60));
    EXPECT_EQ(c->animationController().currentTime(), 0.0);
    c->animationController().seek(1.5);
    EXPECT_EQ(c->element(mover.id)->position, QPointF(50, 60));

    // Rebuilt tracks push nothing until the clock moves; then their own values.
    load({restored},
         {TrackData{
             uuidText(mover.id) + "_opacity", "Double", {{0.0, "0.25", "linear"}, {1.0, "1.0", "linear"}}}});
    EXPECT_EQ(c->element(mover.id)->opacity, 1.0);
    c->animationController().seek(0.0);
    EXPECT_EQ(c->element(mover.id)->opacity, 0.25);
}

TEST_F(ControllerTest, TrackRebuildSkipsWhatCannotBeRead) {
    CanvasElement box = rect({0, 0}, {200, 100});
    const QString id = uuidText(box.id);
    load({box}, {
                    TrackData{"_opacity", "Double", {{0.0, "1.0", "linear"}}},
                    TrackData{id + "_", "Double", {{0.0, "1.0", "linear"}}},
                    TrackData{"not-a-uuid_opacity", "Double", {{0.0, "1.0", "linear"}}},
                    TrackData{uuidText(QUuid::createUuid()) + "_opacity", "Double", {{0.0, "1.0", "linear"}}},
                    TrackData{id + "_path", "[CGPoint]", {{0.0, "[]", "linear"}}},
                    TrackData{id + "_rotation",
                              "Double",
                              {{0.0, " 5", "linear"},
                               {1.0, "0.5x", "linear"},
                               {2.0, "1e-05", "linear"},
                               {2.0, "9", "linear"},
                               {0.5, "10", "linear"}}},
                    TrackData{id + "_size", "CGFloat", {{0.0, "300.0", "linear"}}},
                });
    EXPECT_EQ(c->animationController().trackCount(), 2u);
    auto rotation = c->animationController().getTrack<double>(id + "_rotation");
    ASSERT_TRUE(rotation);
    ASSERT_EQ(rotation->keyframeCount(), 2u); // unreadable values and the duplicate time dropped
    EXPECT_EQ(rotation->keyframes()[0].time, 0.5);
    EXPECT_EQ(rotation->keyframes()[1].value, 1e-05);
    // The width writer keeps the aspect ratio of a locked element: 200 x 100 -> 300 x 150.
    c->animationController().seek(0.0);
    EXPECT_EQ(c->element(box.id)->size, QSizeF(300, 150));

    // Without a width there is no ratio to keep: the height stays (no division by zero).
    CanvasElement flat = rect({0, 0}, {0, 80});
    load({flat}, {TrackData{uuidText(flat.id) + "_size", "CGFloat", {{0.0, "300.0", "linear"}}}});
    c->animationController().seek(0.0);
    EXPECT_EQ(c->element(flat.id)->size, QSizeF(300, 80));
}

// Tracks come from a file, from the time-0 upkeep of a selection and from the keyframe
// editor, each with its own callback; whatever those write, the canvas ends each clock
// update with the values every export draws.
TEST_F(ControllerTest, TracksOfEveryOriginShowAsTheExportsDrawThem) {
    CanvasElement box = rect({100, 100}, {100, 40}); // aspect-locked, 5:2
    CanvasElement title(CanvasElement::ElementType::text, QPointF(10, 10), QSizeF(100, 20), "Title");
    title.fontSize = 20;
    load({box, title},
         {TrackData{
             uuidText(box.id) + "_height", "CGFloat", {{0.0, "40.0", "linear"}, {1.0, "100.0", "linear"}}}});
    c->selectElement(title.id);
    c->selectElement(box.id);
    AnimationController& clock = c->animationController();
    // Keyframes added as the keyframe editor adds them, beyond the font-size range too.
    clock.getTrack<CGFloat>(uuidText(title.id) + "_fontSize")->addKeyframe({1.0, CGFloat(300), {}});
    clock.getTrack<QSizeF>(uuidText(box.id) + "_size")->addKeyframe({1.0, QSizeF(200, 200), {}});
    // A writer with a rule of its own.
    auto rotation =
        clock.addTrack<double>(uuidText(box.id) + "_rotation", [this, id = box.id](const double&) {
            CanvasElement odd = *c->element(id);
            odd.rotation = 999;
            c->applyAnimatedElement(odd);
        });
    rotation->addKeyframe({0.0, 0.0, {}});
    rotation->addKeyframe({1.0, 90.0, {}});

    clock.seek(1.0);
    EXPECT_EQ(c->element(title.id)->fontSize, 200.0);
    // The stored size keeps the lock (200 x 80), then the height track sets the height and,
    // with the lock, the width.
    EXPECT_EQ(c->element(box.id)->size, QSizeF(250, 100));
    EXPECT_EQ(c->element(box.id)->rotation, 90.0);
    clock.seek(0.5);
    EXPECT_EQ(c->element(title.id)->fontSize, 160.0);
    EXPECT_EQ(c->element(box.id)->size, QSizeF(175, 70));
    EXPECT_EQ(c->element(box.id)->rotation, 45.0);
}

TEST_F(ControllerTest, ATrackNoFieldTakesSaysSoWheneverItIsPlayed) {
    CanvasElement title(CanvasElement::ElementType::text, QPointF(10, 10), QSizeF(100, 20), "Title");
    title.fontSize = 20;
    const QString id = uuidText(title.id);
    load({title}, {TrackData{id + "_font_size", "CGFloat", {{0.0, "90.0", "linear"}}},
                   TrackData{id + "_fontSize", "CGFloat", {{0.0, "30.0", "linear"}}}});
    MessageCapture log;
    c->animationController().seek(0.0);
    c->animationController().seek(0.5);
    EXPECT_EQ(log.containing("Warning: Update callback for CGFloat property font_size not implemented."), 2);
    EXPECT_EQ(log.containing("property fontSize"), 0);
    EXPECT_EQ(c->element(title.id)->fontSize, 30.0);
}

TEST_F(ControllerTest, FiveUndoStepsDownAndBackUp) {
    c->onAppearSetup();
    load({});
    // Six creations: the history keeps five.
    for (int i = 0; i < 6; ++i)
        drawRect({10.0 + 70 * i, 10}, {70.0 + 70 * i, 60});
    ASSERT_EQ(c->canvasElements().size(), 6u);
    std::vector<std::vector<QUuid>> states;
    for (std::size_t n = 1; n <= 6; ++n) {
        std::vector<QUuid> ids;
        for (std::size_t i = 0; i < n; ++i)
            ids.push_back(c->canvasElements()[i].id);
        states.push_back(ids);
    }
    auto ids = [&] {
        std::vector<QUuid> out;
        for (const auto& e : c->canvasElements())
            out.push_back(e.id);
        return out;
    };
    for (int step = 5; step >= 1; --step) {
        c->performUndo();
        EXPECT_EQ(ids(), states[step - 1]) << "after undo to " << step;
    }
    EXPECT_FALSE(c->undoRedoManager().canUndo());
    c->performUndo(); // nothing left: unchanged
    EXPECT_EQ(ids(), states[0]);
    for (int step = 2; step <= 6; ++step) {
        c->performRedo();
        EXPECT_EQ(ids(), states[step - 1]) << "after redo to " << step;
    }
    EXPECT_FALSE(c->undoRedoManager().canRedo());
    // Undo keeps zoom and selection; a new change after an undo ends redo.
    c->zoomIn();
    c->performUndo();
    EXPECT_EQ(c->zoom(), 1.25);
    drawRect({500, 500}, {560, 560});
    EXPECT_FALSE(c->undoRedoManager().canRedo());
    // Undo marks the document changed, so the restored state is saved too.
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
}

// Undo and redo restore the same design whether the snapshot they restore was read ahead
// or is read there and then: through edits of different kinds, undone, redone, and undone
// again after a new edit ended the redo history (where a read kept for a snapshot that is gone
// would restore the wrong design). Each restore of the first run is served by a read ahead.
TEST_F(ControllerTest, UndoAndRedoRestoreTheSameWhetherSnapshotsWereReadAhead) {
    CanvasElement box = rect({100, 100}, {40, 40}, "Box");
    CanvasElement ring(CanvasElement::ElementType::ellipse, {300, 200}, {80, 60}, "Ring");
    ring.color = Color::rgba(0.9, 0.1, 0.3, 0.8);
    CanvasElement title(CanvasElement::ElementType::text, {600, 400}, {200, 50}, "Title");
    title.text = QStringLiteral("Hello");
    const QString boxId = uuidText(box.id);
    const std::vector<CanvasElement> design{box, ring, title};
    const std::vector<TrackData> tracks{
        TrackData{boxId + "_position",
                  "CGPoint",
                  {{0.0, "{100.0,100.0}", "linear"}, {2.0, "{400.0,120.0}", "easeInOut"}}}};

    struct State {
        std::vector<CanvasElement> elements;
        QByteArray stored;
    };
    // Runs the same edits, undos and redos, and gives the design after each.
    const auto run = [&](bool readAhead) {
        load(design, tracks);
        c->setSnapToGridEnabled(false);
        c->session().setReadingAhead(readAhead);
        const SnapshotReadAhead& reads = c->session().snapshotReadAhead();
        std::vector<State> states;
        const auto keep = [&] {
            const std::optional<QByteArray> stored = c->session().stateBeforeChange();
            EXPECT_TRUE(stored.has_value());
            states.push_back(State{c->canvasElements(), stored.value_or(QByteArray())});
        };
        const auto restore = [&](bool undo) {
            // With reads ahead, each is done first, so that the restore takes it.
            if (readAhead) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return reads.readsFinished(); }));
            }
            const int reused = reads.reusedReads();
            undo ? c->performUndo() : c->performRedo();
            EXPECT_EQ(reads.reusedReads(), reused + (readAhead ? 1 : 0)) << "restore " << states.size();
            keep();
        };
        c->selectElement(box.id);
        c->moveElement(box.id, QPointF(30, 10), QPointF(0, 0));
        c->endElementDrag();
        keep();
        c->resizeElement(ring.id, QSizeF(120, 60));
        c->endElementGesture();
        keep();
        c->rotateElement(title.id, 30);
        c->endElementGesture();
        keep();
        restore(true);
        restore(true);
        restore(false);
        c->changeElementOpacity(ring.id, 0.25);
        keep();
        restore(true);
        restore(false);
        restore(true);
        restore(true);
        restore(true);
        restore(false);
        restore(false);
        return states;
    };

    const std::vector<State> readAhead = run(true);
    const std::vector<State> readThere = run(false);
    ASSERT_EQ(readAhead.size(), readThere.size());
    for (std::size_t i = 0; i < readAhead.size(); ++i) {
        SCOPED_TRACE("state " + std::to_string(i));
        EXPECT_EQ(readAhead[i].stored, readThere[i].stored);
        EXPECT_TRUE(readAhead[i].elements == readThere[i].elements);
    }
    // Where the undos led: before the new edit, everything back as loaded but for the move;
    // the redo after it brings the opacity back.
    ASSERT_EQ(readThere.size(), 14u);
    EXPECT_EQ(readThere[5].elements[1].size, QSizeF(120, 60)); // the resize redone
    EXPECT_EQ(readThere[5].elements[2].rotation, 0.0);
    EXPECT_EQ(readThere[6].elements[1].opacity, 0.25);
    EXPECT_EQ(readThere[7].elements[1].opacity, 1.0);
    EXPECT_EQ(readThere[8].elements[1].opacity, 0.25);
    EXPECT_EQ(readThere[10].elements[1].size, QSizeF(80, 60));
    EXPECT_EQ(readThere[11].elements[0].position, QPointF(100, 100)); // the move undone
    EXPECT_EQ(readThere[12].elements[0].position, QPointF(130, 110));
    EXPECT_EQ(readThere[13].elements[1].size, QSizeF(120, 60));
}

TEST_F(ControllerTest, TenQuickChangesGiveOneAutoSave) {
    Project p = project("Burst");
    appState.setSelectedProject(p);
    c->onAppearSetup();
    const QString file = c->documentManager().projectURL().toLocalFile();
    ASSERT_FALSE(file.isEmpty());
    c->setSelectedTool(DesignTool::select);
    const QUuid id = c->canvasElements()[0].id;
    for (int i = 0; i < 10; ++i) {
        c->moveElement(id, QPointF(100 + 20 * i, 0), QPointF(0, 0));
        c->endElementDrag();
        scheduler->advance(100);
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    scheduler->advance(DesignCanvasController::autoSaveDelayMs - 100 - 1);
    EXPECT_FALSE(QFileInfo::exists(file));
    scheduler->advance(1);
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    EXPECT_FALSE(c->isAutoSavePending());
    const ProjectData saved = ProjectData::decode(readAll(file));
    ASSERT_EQ(saved.elements.size(), 2u);
    EXPECT_EQ(saved.elements[0].position, c->canvasElements()[0].position);
    // The save ran once: nothing is pending and a later wait writes nothing new.
    QFile::remove(file);
    scheduler->advance(10 * DesignCanvasController::autoSaveDelayMs);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(ControllerTest, SavesOnCloseAndReturnsHome) {
    Project p = project("Closing");
    appState.setSelectedProject(p);
    c->onAppearSetup();
    const QString file = c->documentManager().projectURL().toLocalFile();
    drawRect({10, 10}, {100, 100});
    c->handleClose();
    EXPECT_TRUE(QFileInfo::exists(file)); // written at once, before the editor goes
    EXPECT_TRUE(c->isClosing());
    EXPECT_TRUE(appState.selectedProject().has_value());
    scheduler->advance(DesignCanvasController::closeDelayMs);
    EXPECT_FALSE(appState.selectedProject().has_value());
    EXPECT_FALSE(c->isClosing());
    EXPECT_EQ(ProjectData::decode(readAll(file)).elements.size(), 3u);
}

TEST_F(ControllerTest, SaveFailuresAreShown) {
    c->onAppearSetup(); // default content, no project, no file
    EXPECT_FALSE(c->saveWorkingFile());
    ASSERT_EQ(dialogs->alerts.size(), 1);
    EXPECT_TRUE(dialogs->alerts.back().startsWith("Save Failed"));

    // Save As into a folder that cannot be written: shown. Cancelled: nothing shown.
    dialogs->saveAnswer = QUrl::fromLocalFile("/proc/forbidden/x.quennet");
    EXPECT_FALSE(c->exportProjectAs());
    ASSERT_EQ(dialogs->alerts.size(), 2);
    EXPECT_TRUE(dialogs->alerts.back().startsWith("Save Failed"));
    dialogs->saveAnswer.reset();
    EXPECT_FALSE(c->exportProjectAs());
    EXPECT_EQ(dialogs->alerts.size(), 2);

    // Save As to a good file makes it the working file; Save then succeeds and says so.
    QDir().mkpath(home.documents());
    const QString target = home.documents() + "/Chosen.quennet";
    dialogs->saveAnswer = QUrl::fromLocalFile(target);
    EXPECT_TRUE(c->exportProjectAs());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(c->saveWorkingFile());
    EXPECT_TRUE(c->showSuccessNotification());
    EXPECT_FALSE(c->isNotificationError());
    EXPECT_EQ(appState.currentProjectName(), "Chosen");
    scheduler->advance(DesignCanvasController::notificationMs);
    EXPECT_FALSE(c->showSuccessNotification());
    EXPECT_EQ(dialogs->alerts.size(), 2);
}

TEST_F(ControllerTest, SaveAsMakesTheChosenFileAProjectOfItsOwnThatLaterSavesReach) {
    // The application lists and selects what the editor hands it.
    std::vector<Project> opened;
    c->setProjectOpener([&](const Project& p) {
        opened.push_back(p);
        appState.setSelectedProject(p);
    });
    const Project original = project("BeatA");
    appState.setSelectedProject(original);
    c->onAppearSetup();
    drawRect({10, 10}, {60, 60});
    ASSERT_TRUE(c->saveWorkingFile());
    const QString originalFile = *c->projectFileURL(original);
    ASSERT_EQ(c->documentManager().projectURL().toLocalFile(), originalFile);
    // The project's own file, as the panel proposes it, chosen again: a save, no new project.
    dialogs->saveAnswer = QUrl::fromLocalFile(originalFile);
    ASSERT_TRUE(c->exportProjectAs());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(c->projectTitle(), "BeatA");
    const QByteArray originalBytes = readAll(originalFile);
    drawRect({100, 100}, {160, 160}); // unsaved when Save As comes: it goes with the new file

    QDir().mkpath(home.documents() + "/Elsewhere");
    const QString chosen = home.documents() + "/Elsewhere/BeatA2.quennet";
    dialogs->saveAnswer = QUrl::fromLocalFile(chosen);
    ASSERT_TRUE(c->exportProjectAs());
    ASSERT_EQ(opened.size(), 1u);
    const Project copy = opened.front();
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(copy.name, "BeatA2");
    EXPECT_EQ(copy.fileURL, QUrl::fromLocalFile(chosen));
    EXPECT_EQ(c->projectTitle(), "BeatA2");
    EXPECT_EQ(appState.currentProjectName(), "BeatA2");
    EXPECT_EQ(c->projectFileURL(copy), chosen);
    // The design stayed on screen as it was, its history with it.
    EXPECT_EQ(c->canvasElements().size(), 4u);
    EXPECT_TRUE(c->undoRedoManager().canUndo());

    // One more change, left to the auto-save: it reaches the chosen file, never the original.
    drawRect({200, 200}, {260, 260});
    scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    EXPECT_EQ(ProjectData::decode(readAll(chosen)).elements.size(), 5u);
    EXPECT_EQ(readAll(originalFile), originalBytes);
    EXPECT_EQ(ProjectData::decode(originalBytes).elements.size(), 3u);

    // Each opens again from its own file.
    for (const auto& [p, count] : {std::pair{copy, 5u}, std::pair{original, 3u}}) {
        auto editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        appState.setSelectedProject(p);
        editor->onAppearSetup();
        EXPECT_EQ(editor->canvasElements().size(), count) << p.name.toStdString();
        EXPECT_EQ(editor->projectTitle(), p.name);
    }
}

namespace {

// A folder whose files cannot be changed: a tmpfs made read-only once the files given are in it
// (as root, whom permissions do not stop), else a folder without write permission.
class ReadOnlyFolder {
public:
    ReadOnlyFolder(const QString& path, const std::map<QString, QByteArray>& files) : path_(path) {
        QDir().mkpath(path);
        const bool root = ::geteuid() == 0;
        if (root) {
            mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", path}) == 0;
            if (!mounted_)
                return;
        }
        for (const auto& [name, bytes] : files)
            writeAll(path + '/' + name, bytes);
        made_ = root ? QProcess::execute("mount", {"-o", "remount,ro", path}) == 0
                     : QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~ReadOnlyFolder() {
        if (mounted_)
            QProcess::execute("umount", {path_});
        else
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool isMade() const { return made_; }

private:
    QString path_;
    bool mounted_ = false;
    bool made_ = false;
};

// Every file under a folder, hidden ones included.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

} // namespace

// A project file opened where it lies is the one saves write, by hand and by the auto-save;
// nothing is copied into the projects folder.
TEST_F(ControllerTest, AnOpenedFileIsTheWorkingFileThatSavesWrite) {
    ProjectData saved;
    saved.elements = {rect({100, 100}, {40, 30})};
    QDir().mkpath(home.documents() + "/Elsewhere");
    const QString file =
        home.documents() + "/Elsewhere/Client Cut_1B4E28BA-2FA1-11D2-883F-0016D3CCA427.quennet";
    ASSERT_TRUE(writeAll(file, saved.encode(ProjectData::Format::pretty)));
    std::vector<Project> opened;
    c->setProjectOpener([&](const Project& p) {
        opened.push_back(p);
        appState.setSelectedProject(p);
    });
    const Project before = project("Before");
    appState.setSelectedProject(before);
    c->onAppearSetup();

    c->openProject(file);
    ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].name, "Client Cut");
    EXPECT_EQ(opened[0].fileURL, QUrl::fromLocalFile(file));
    EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(file));
    EXPECT_EQ(c->canvasElements().size(), 1u);

    drawRect({200, 200}, {260, 260});
    ASSERT_TRUE(c->saveWorkingFile());
    EXPECT_EQ(ProjectData::decode(readAll(file)).elements.size(), 2u);
    drawRect({300, 300}, {360, 360});
    scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    EXPECT_EQ(ProjectData::decode(readAll(file)).elements.size(), 3u);
    // The project open before was saved to its own file; nothing else is in the folder.
    EXPECT_EQ(filesUnder(home.projectsFolder()), QStringList{*c->projectFileURL(before)});
}

// Save As into a folder that cannot be written: the alert says why, naming the chosen file once
// (its folder is not named again).
TEST_F(ControllerTest, ASaveAsIntoAFolderThatCannotBeWrittenNamesTheFileOnce) {
    const QString folder = home.documents() + "/Locked";
    const ReadOnlyFolder locked(folder, {});
    if (!locked.isMade())
        GTEST_SKIP() << "no read-only folder can be made here";
    c->onAppearSetup();
    const QString file = folder + "/Reel.quennet";
    dialogs->saveAnswer = QUrl::fromLocalFile(file);
    EXPECT_FALSE(c->exportProjectAs());
    ASSERT_EQ(dialogs->alerts.size(), 1);
    const QString alert = dialogs->alerts.back();
    EXPECT_TRUE(
        alert.startsWith("Save Failed: Could not write \"" + file + "\": its folder cannot be written ("))
        << alert.toStdString();
    EXPECT_EQ(alert.count(folder), 1) << alert.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
}

// A file that cannot be written opens; its first save writes nothing anywhere and offers Save
// As, the automatic saves ask once and each Save asked for asks again, and Save As chosen there
// keeps the design in the file chosen.
TEST_F(ControllerTest, AFileThatCannotBeWrittenOffersSaveAsAndWritesNothingElsewhere) {
    ProjectData saved;
    saved.elements = {rect({100, 100}, {40, 30})};
    const QByteArray bytes = saved.encode(ProjectData::Format::pretty);
    enum class Kind { readOnlyFile, readOnlyFolder };
    for (const Kind kind : {Kind::readOnlyFile, Kind::readOnlyFolder}) {
        SCOPED_TRACE(kind == Kind::readOnlyFile ? "read-only file" : "read-only folder");
        const QString folder = home.documents() + (kind == Kind::readOnlyFile ? "/Shared" : "/Locked");
        const QString file = folder + "/Reel.quennet";
        std::optional<ReadOnlyFolder> locked;
        if (kind == Kind::readOnlyFile) {
            QDir().mkpath(folder);
            ASSERT_TRUE(writeAll(file, bytes));
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            locked.emplace(folder, std::map<QString, QByteArray>{{"Reel.quennet", bytes}});
            if (!locked->isMade())
                GTEST_SKIP() << "no read-only folder can be made here";
        }
        appState.setSelectedProject(std::nullopt);
        const QStringList everythingBefore = filesUnder(home.documents());
        dialogs->alerts.clear();
        dialogs->unsavedQuestions.clear();
        dialogs->saveElsewhereOffers = 0;
        dialogs->saveElsewhereAnswer = EditorDialogs::UnsavedChoice::cancel;

        auto editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        editor->onAppearSetup();
        editor->openProject(file);
        ASSERT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
        ASSERT_EQ(editor->canvasElements().size(), 1u) << "the file did not open";
        editor->setSelectedTool(DesignTool::rectangle);
        editor->updateShapeDrawing({200, 200}, {260, 260}, false);
        editor->finishShapeDrawing({260, 260});

        // The auto-save: one offer, then quiet; the change stays unsaved.
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        ASSERT_EQ(dialogs->saveElsewhereOffers, 1);
        const QString question = dialogs->unsavedQuestions.back();
        EXPECT_TRUE(question.startsWith(
            "The Project Cannot Be Saved Here | Your changes cannot be written to " + file))
            << question.toStdString();
        // The file and its folder are named once, by the path.
        EXPECT_EQ(question.count(folder), 1) << question.toStdString();
        EXPECT_TRUE(question.contains("Save As")) << question.toStdString();
        EXPECT_TRUE(question.endsWith(" | "))
            << "no button that lets the changes go: " << question.toStdString();
        editor->setSelectedTool(DesignTool::rectangle);
        editor->updateShapeDrawing({300, 300}, {360, 360}, false);
        editor->finishShapeDrawing({360, 360});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_EQ(dialogs->saveElsewhereOffers, 1);
        EXPECT_TRUE(editor->documentManager().hasUnsavedChanges());
        EXPECT_EQ(dialogs->savePanels, 0);

        // Save, asked for: asked again; cancelled, nothing is written.
        EXPECT_FALSE(editor->saveWorkingFile());
        EXPECT_EQ(dialogs->saveElsewhereOffers, 2);
        EXPECT_EQ(dialogs->unsavedQuestions.size(), 2);
        EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
        EXPECT_EQ(readAll(file), bytes);
        EXPECT_EQ(filesUnder(home.documents()), everythingBefore)
            << filesUnder(home.documents()).join('\n').toStdString() << "\nbefore:\n"
            << everythingBefore.join('\n').toStdString();

        // Save As chosen there, a file chosen: the design goes there, the file opened stays.
        const QString chosen = home.documents() + "/Mine.quennet";
        dialogs->saveElsewhereAnswer = EditorDialogs::UnsavedChoice::saveAs;
        dialogs->saveAnswer = QUrl::fromLocalFile(chosen);
        EXPECT_TRUE(editor->saveWorkingFile());
        EXPECT_EQ(dialogs->savePanels, 1);
        EXPECT_EQ(ProjectData::decode(readAll(chosen)).elements.size(), 3u);
        EXPECT_EQ(editor->documentManager().projectURL(), QUrl::fromLocalFile(chosen));
        EXPECT_EQ(readAll(file), bytes);
        QStringList expected = everythingBefore;
        expected << chosen;
        expected.sort();
        EXPECT_EQ(filesUnder(home.documents()), expected)
            << filesUnder(home.documents()).join('\n').toStdString();
        editor.reset();
        QFile::remove(chosen);
        dialogs->saveAnswer.reset();
        dialogs->savePanels = 0;
    }
}

// A project open in another window is not opened here, whichever way it is asked for; once
// that window lets go of it, or dies, it opens.
TEST_F(ControllerTest, AProjectOpenInAnotherWindowIsNotOpenedForWriting) {
    ProjectData saved;
    saved.elements = {rect({100, 100}, {40, 30})};
    const QByteArray bytes = saved.encode(ProjectData::Format::pretty);
    const Project listed = project("Shared Reel");
    const QString file = *c->projectFileURL(listed);
    ASSERT_TRUE(writeAll(file, bytes));
    const QString alert =
        "Project Open in Another Window: The project file at " + file + " is open in another Tavrello window";

    for (const bool diesHolding : {false, true}) {
        SCOPED_TRACE(diesHolding ? "the other window dies" : "the other window closes it");
        HeldElsewhere otherWindow(file);
        ASSERT_TRUE(otherWindow.isHolding());
        dialogs->alerts.clear();

        // The home screen's tile.
        EXPECT_FALSE(DesignCanvasController::checkListedProject(listed, *dialogs));
        ASSERT_EQ(dialogs->alerts.size(), 1);
        EXPECT_TRUE(dialogs->alerts.back().startsWith(alert)) << dialogs->alerts.back().toStdString();
        // Open Project on its file.
        EXPECT_FALSE(DesignCanvasController::projectFromFile(file, *dialogs));
        EXPECT_EQ(dialogs->alerts.size(), 2);
        // Selected all the same: the editor holds no file of it, writes nothing and goes home.
        auto editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        appState.setSelectedProject(listed);
        editor->onAppearSetup();
        EXPECT_EQ(dialogs->alerts.size(), 3);
        EXPECT_TRUE(dialogs->alerts.back().startsWith(alert));
        EXPECT_TRUE(editor->documentManager().projectURL().isEmpty());
        editor->setSelectedTool(DesignTool::rectangle);
        editor->updateShapeDrawing({10, 10}, {60, 60}, false);
        editor->finishShapeDrawing({60, 60});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_FALSE(appState.selectedProject()) << "the editor did not go back home";
        editor.reset();
        EXPECT_EQ(readAll(file), bytes);

        if (diesHolding)
            otherWindow.kill();
        else
            otherWindow.letGo();
        EXPECT_TRUE(DesignCanvasController::checkListedProject(listed, *dialogs));
        editor = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        appState.setSelectedProject(listed);
        editor->onAppearSetup();
        EXPECT_EQ(editor->documentManager().projectURL(), QUrl::fromLocalFile(file));
        EXPECT_EQ(dialogs->alerts.size(), 3);
        // Now this window holds it: another one is refused; back home lets go.
        EXPECT_FALSE(HeldElsewhere(file).isHolding());
        editor->closeToHome();
        EXPECT_TRUE(HeldElsewhere(file).isHolding()) << "back home still holds the file";
        editor.reset();
    }
}

TEST_F(ControllerTest, SelectingAwayFromTimeZeroKeepsTimeZeroKeyframes) {
    CanvasElement mover = rect({100, 100}, {40, 40}, "Mover");
    const QString trackId = uuidText(mover.id) + "_position";
    load({mover},
         {TrackData{
             trackId, "CGPoint", {{0.0, "{100.0,100.0}", "bounce"}, {2.0, "{300.0,300.0}", "linear"}}}});
    c->animationController().seek(1.0);
    const QPointF animated = c->element(mover.id)->position;
    ASSERT_NE(animated, QPointF(100, 100));

    c->selectElement(mover.id);
    auto track = c->animationController().getTrack<QPointF>(trackId);
    ASSERT_TRUE(track);
    ASSERT_EQ(track->keyframeCount(), 2u);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(100, 100));
    EXPECT_EQ(track->keyframes()[0].easingFunction, EasingFunction::bounce());
    // Tracks the element lacked are still made, holding its resting values.
    auto opacity = c->animationController().getTrack<double>(uuidText(mover.id) + "_opacity");
    ASSERT_TRUE(opacity);
    EXPECT_EQ(opacity->keyframes()[0].value, 1.0);

    // At time 0 the element's own values become the time-0 keyframes.
    c->animationController().seek(0.0);
    c->setSnapToGridEnabled(false);
    c->moveElement(mover.id, QPointF(40, 0), QPointF(0, 0));
    c->endElementDrag();
    c->selectElement(mover.id);
    EXPECT_EQ(track->keyframes()[0].value, QPointF(140, 100));
    EXPECT_EQ(track->keyframes()[0].easingFunction, EasingFunction::bounce());
    EXPECT_EQ(track->keyframes()[1].value, QPointF(300, 300));
}

// Selecting an element while the playhead stands away from 0 changes none of its keyframes,
// whichever property is animated and whether its aspect is locked or not (a locked size
// shows a height no keyframe holds); edits of its other fields there (inspector, turn,
// drag) change only their own keyframes at 0.
TEST_F(ControllerTest, SelectingAwayFromTimeZeroChangesNoKeyframe) {
    struct Case {
        const char* suffix;
        const char* valueType;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"_position", "CGPoint", "{300.0,200.0}", "{700.0,400.0}"},
        {"_size", "CGSize", "{100.0,66.0}", "{400.0,266.0}"},
        {"_rotation", "Double", "0.0", "90.0"},
        {"_color", "Color", "rgba(0.1,0.3,0.8,1.0)", "rgba(0.9,0.2,0.1,1.0)"},
        {"_opacity", "Double", "1.0", "0.25"},
        {"_fontSize", "CGFloat", "20.0", "60.0"},
    };
    const auto keyframesOf = [&](const QString& id) {
        const std::shared_ptr<AnyKeyframeTrack> track = c->animationController().track(id);
        return track ? track->anyKeyframes() : std::vector<KeyframeProtocol>{};
    };
    const auto expectSameKeyframes = [](const std::vector<KeyframeProtocol>& expected,
                                        const std::vector<KeyframeProtocol>& actual, const char* when) {
        ASSERT_EQ(actual.size(), expected.size()) << when;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i].time, expected[i].time) << when;
            EXPECT_EQ(actual[i].easingFunction, expected[i].easingFunction) << when;
            EXPECT_TRUE(sameValue(actual[i].anyValue, expected[i].anyValue)) << when << ", keyframe " << i;
        }
    };
    for (const Case& k : cases)
        for (const bool locked : {true, false}) {
            SCOPED_TRACE(std::string(k.suffix) + (locked ? ", aspect locked" : ", aspect free"));
            const bool text = QLatin1String(k.suffix) == QLatin1String("_fontSize");
            CanvasElement animated(text ? CanvasElement::ElementType::text
                                        : CanvasElement::ElementType::rectangle,
                                   {300, 200}, {100, 66}, QStringLiteral("Animated"));
            animated.isAspectRatioLocked = locked;
            animated.color = Color::rgba(0.1, 0.3, 0.8);
            animated.fontSize = 20;
            const CanvasElement other = rect({900, 600}, {40, 40}, "Other");
            const QString id = uuidText(animated.id) + QLatin1String(k.suffix);
            load({animated, other}, {TrackData{id,
                                               QLatin1String(k.valueType),
                                               {{0.0, QLatin1String(k.from), QStringLiteral("easeIn")},
                                                {1.0, QLatin1String(k.to), QStringLiteral("linear")}}}});
            const std::vector<KeyframeProtocol> saved = keyframesOf(id);
            ASSERT_EQ(saved.size(), 2u);

            // Another element selected, the playhead at 0.5 s, then the animated one.
            c->selectElement(other.id);
            c->animationController().seek(0.5);
            ASSERT_NE(*c->element(animated.id), animated) << "the playhead shows no animated value";
            c->selectElement(animated.id);
            expectSameKeyframes(saved, keyframesOf(id), "after selecting");
            const CanvasElement rest = c->elementsAtRest().front();
            EXPECT_EQ(AnimationPropertyManager::changedFields(animated, rest), AnimatedFields())
                << "the element no longer rests where it did";

            // Edits of other fields at 0.5 s keep this property's keyframes.
            CanvasElement named = *c->selectedElement();
            const bool turning = QLatin1String(k.suffix) != QLatin1String("_rotation");
            if (turning)
                named.rotation = 30;
            else
                named.opacity = 0.5;
            c->setSelectedElement(named);
            expectSameKeyframes(saved, keyframesOf(id), "after an inspector edit");
            if (turning) {
                EXPECT_EQ(c->animationController()
                              .getTrack<double>(uuidText(animated.id) + "_rotation")
                              ->valueAt(0),
                          30.0);
                c->rotateElement(animated.id, 45);
                c->endElementGesture();
                expectSameKeyframes(saved, keyframesOf(id), "after a turn");
            }
            if (QLatin1String(k.suffix) != QLatin1String("_position")) {
                c->setSnapToGridEnabled(false);
                c->moveElement(animated.id, QPointF(10, 0), QPointF(0, 0));
                c->endElementDrag();
                expectSameKeyframes(saved, keyframesOf(id), "after a drag");
                EXPECT_EQ(c->animationController()
                              .getTrack<QPointF>(uuidText(animated.id) + "_position")
                              ->valueAt(0),
                          QPointF(310, 200));
            }
        }
}

TEST_F(ControllerTest, MoveSnapsAndRecordsOneSnapshotPerDrag) {
    struct Case {
        QPointF unsnapped;
        bool snap;
        QPointF expected;
    };
    const Case cases[] = {{{31, 49}, true, {40, 40}},
                          {{30, 10}, true, {40, 20}},
                          {{-10, -29}, true, {-20, -20}},
                          {{31, 49}, false, {31, 49}}};
    for (const Case& k : cases) {
        CanvasElement box = rect({0, 0}, {40, 40});
        load({box});
        c->setGridSize(20);
        c->setSnapToGridEnabled(k.snap);
        // Three pointer reports of one drag: one snapshot, one change mark at the end.
        c->moveElement(box.id, k.unsnapped / 3, QPointF(0, 0));
        c->moveElement(box.id, k.unsnapped / 2, QPointF(0, 0));
        c->moveElement(box.id, k.unsnapped, QPointF(0, 0));
        EXPECT_EQ(c->undoRedoManager().undoStack().size(), 1);
        EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
        c->endElementDrag();
        EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
        EXPECT_EQ(c->element(box.id)->position, k.expected);
        c->performUndo();
        EXPECT_EQ(c->element(box.id)->position, QPointF(0, 0));
    }
    // Another tool moves nothing.
    CanvasElement box = rect({0, 0}, {40, 40});
    load({box});
    c->setSelectedTool(DesignTool::rectangle);
    c->moveElement(box.id, QPointF(100, 100), QPointF(0, 0));
    c->endElementDrag();
    EXPECT_EQ(c->element(box.id)->position, QPointF(0, 0));
    EXPECT_TRUE(c->undoRedoManager().undoStack().isEmpty());
}

// Elements are looked up by id through an index of the list that nothing tells of edits: after
// each edit that moves elements in the list (a delete before them, a clear, an undo, new
// elements) every lookup still finds the element of that id, and a track moves its own element.
TEST_F(ControllerTest, LookupsFollowEveryEditThatMovesElementsInTheList) {
    const CanvasElement a = rect({10, 10}, {20, 20}, "A");
    const CanvasElement b = rect({50, 50}, {20, 20}, "B");
    const CanvasElement d = rect({90, 90}, {20, 20}, "D");
    load({a, b, d});
    c->setSnapToGridEnabled(false);
    const auto expectFound = [&](std::initializer_list<CanvasElement> present,
                                 std::initializer_list<CanvasElement> absent, const char* after) {
        SCOPED_TRACE(after);
        // The ones gone first: their old places now hold other elements.
        for (const CanvasElement& e : absent)
            EXPECT_EQ(c->element(e.id), nullptr) << e.displayName.toStdString();
        for (const CanvasElement& e : present) {
            ASSERT_NE(c->element(e.id), nullptr) << e.displayName.toStdString();
            EXPECT_EQ(c->element(e.id)->displayName, e.displayName);
        }
    };
    expectFound({a, b, d}, {}, "the load");

    // D gets its tracks where it lies third, then moves to second place.
    c->selectElement(d.id);
    c->deleteElement(b.id, QStringLiteral("Delete Element"));
    expectFound({a, d}, {b}, "a delete before an element");
    c->deleteElement(a.id, QStringLiteral("Delete Element"));
    expectFound({d}, {a, b}, "a delete of the first element");
    c->animationController()
        .getTrack<QPointF>(uuidText(d.id) + "_position")
        ->addKeyframe({1.0, QPointF(400, 400), {}});
    c->animationController().setCurrentTimeValue(1.0);
    c->animationController().updateAnimatedProperties();
    EXPECT_EQ(c->element(d.id)->position, QPointF(400, 400)) << "the track lost its element";
    c->animationController().setCurrentTimeValue(0.0);
    c->animationController().updateAnimatedProperties();

    c->performUndo();
    c->performUndo();
    expectFound({a, b, d}, {}, "two undo steps");
    EXPECT_EQ(c->element(b.id)->position, QPointF(50, 50));

    c->clearCanvas();
    expectFound({}, {a, b, d}, "a cleared canvas");
    c->performUndo();
    drawRect({200, 200}, {240, 240});
    ASSERT_EQ(c->canvasElements().size(), 4u);
    const CanvasElement drawn = c->canvasElements().back();
    expectFound({a, b, d, drawn}, {}, "an undone clear and a new element");
}

// Dragging an element that is not selected selects it, and the move is kept by its time-0
// keyframe: it survives the clock, a save, and undo followed by redo.
TEST_F(ControllerTest, DraggingAnUnselectedElementSelectsAndKeepsTheMove) {
    CanvasElement first = rect({100, 100}, {40, 40}, "First");
    CanvasElement second = rect({300, 300}, {40, 40}, "Second");
    load({first, second});
    c->setSnapToGridEnabled(false);
    c->selectElement(second.id);
    c->selectElement(first.id); // both have tracks now
    c->moveElement(second.id, QPointF(50, 20), QPointF(0, 0));
    c->endElementDrag();
    EXPECT_EQ(c->selectedElementId(), second.id);
    auto track = c->animationController().getTrack<QPointF>(uuidText(second.id) + "_position");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->valueAt(0.0), QPointF(350, 320));
    c->animationController().updateAnimatedProperties();
    EXPECT_EQ(c->element(second.id)->position, QPointF(350, 320));
    EXPECT_EQ(c->elementsAtRest()[1].position, QPointF(350, 320));

    c->performUndo();
    EXPECT_EQ(c->element(second.id)->position, QPointF(300, 300));
    c->performRedo();
    EXPECT_EQ(c->element(second.id)->position, QPointF(350, 320));
}

// Edits made away from time 0 go into the time-0 keyframe of the field edited only: the
// fields that show animated values keep their resting keyframes.
TEST_F(ControllerTest, EditAwayFromTimeZeroKeepsOtherFieldsResting) {
    CanvasElement box = rect({100, 100}, {40, 40});
    const QString id = uuidText(box.id);
    load({box}, {TrackData{id + "_position",
                           "CGPoint",
                           {{0.0, "{100.0,100.0}", "linear"}, {2.0, "{300.0,100.0}", "linear"}}},
                 TrackData{id + "_opacity", "Double", {{0.0, "1.0", "linear"}}}});
    c->selectElement(box.id);
    c->animationController().seek(1.0);
    ASSERT_EQ(c->element(box.id)->position, QPointF(200, 100));
    CanvasElement edited = *c->selectedElement();
    edited.opacity = 0.5;
    c->setSelectedElement(edited);
    auto position = c->animationController().getTrack<QPointF>(id + "_position");
    auto opacity = c->animationController().getTrack<double>(id + "_opacity");
    EXPECT_EQ(position->valueAt(0.0), QPointF(100, 100));
    EXPECT_EQ(opacity->valueAt(0.0), 0.5);
    EXPECT_EQ(c->elementsAtRest()[0].position, QPointF(100, 100));
    EXPECT_EQ(c->elementsAtRest()[0].opacity, 0.5);
}

// The context menu's changes reach the time-0 keyframes too.
TEST_F(ControllerTest, ContextMenuChangesAreKept) {
    CanvasElement box = rect({100, 100}, {40, 40});
    load({box});
    c->selectElement(box.id);
    c->changeElementOpacity(box.id, 0.25);
    c->animationController().updateAnimatedProperties();
    EXPECT_EQ(c->element(box.id)->opacity, 0.25);
    EXPECT_EQ(c->elementsAtRest()[0].opacity, 0.25);
}

TEST_F(ControllerTest, ResizeAndRotateRecordOneSnapshotPerGesture) {
    CanvasElement box = rect({100, 100}, {100, 50});
    load({box});
    c->setSelectedElementId(box.id);
    for (int i = 1; i <= 5; ++i)
        c->resizeElement(box.id, QSizeF(100 + 10 * i, 50));
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), 1);
    EXPECT_EQ(c->selectedElement()->size, QSizeF(150, 50));
    EXPECT_EQ(c->element(box.id)->position, QPointF(100, 100)); // grows about its centre
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    c->endElementGesture();
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());

    c->rotateElement(box.id, 10);
    c->rotateElement(box.id, 45);
    c->endElementGesture();
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), 2);
    EXPECT_EQ(c->element(box.id)->rotation, 45.0);
    c->performUndo();
    EXPECT_EQ(c->element(box.id)->rotation, 0.0);
    EXPECT_EQ(c->element(box.id)->size, QSizeF(150, 50));
    c->performUndo();
    EXPECT_EQ(c->element(box.id)->size, QSizeF(100, 50));
}

TEST_F(ControllerTest, DrawingToolsCreateShapes) {
    load({});
    drawRect({100, 100}, {50, 180});
    ASSERT_EQ(c->canvasElements().size(), 1u);
    CanvasElement r = c->canvasElements().back();
    EXPECT_EQ(r.position, QPointF(75, 140));
    EXPECT_EQ(r.size, QSizeF(50, 80));
    EXPECT_EQ(r.displayName, "Rectangle");
    EXPECT_EQ(r.color, Color::rgba(0.2, 0.5, 0.9, 1.0));
    EXPECT_EQ(c->selectedElementId(), r.id);
    EXPECT_EQ(c->selectedTool(), DesignTool::rectangle);
    EXPECT_TRUE(c->aspectRatioInfoVisible());
    scheduler->advance(DesignCanvasController::aspectInfoMs);
    EXPECT_FALSE(c->aspectRatioInfoVisible());
    c->performUndo();
    EXPECT_TRUE(c->canvasElements().empty());

    drawRect({100, 100}, {50, 180}, true);
    EXPECT_EQ(c->canvasElements().back().size, QSizeF(50, 50));
    EXPECT_EQ(c->canvasElements().back().position, QPointF(75, 125));

    load({});
    c->setSelectedTool(DesignTool::ellipse);
    c->updateShapeDrawing({10, 10}, {16, 40}, false);
    c->finishShapeDrawing({16, 40});
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(c->canvasElements()[0].type, CanvasElement::ElementType::ellipse);
    EXPECT_EQ(c->canvasElements()[0].size, QSizeF(6, 30));
    EXPECT_EQ(c->canvasElements()[0].position, QPointF(13, 25));
    EXPECT_EQ(c->canvasElements()[0].color, Color::rgba(0.3, 0.7, 0.3, 1.0));
    for (QPointF end : {QPointF(15, 50), QPointF(50, 15), QPointF(15, 15)}) {
        c->updateShapeDrawing({10, 10}, end, false);
        c->finishShapeDrawing(end);
    }
    EXPECT_EQ(c->canvasElements().size(), 1u);
    EXPECT_FALSE(c->isDrawingEllipse());

    // Text tool: a tap creates, the next only ends editing, the third creates again.
    load({});
    c->setSelectedTool(DesignTool::text);
    c->handleCanvasTap({300, 200});
    ASSERT_EQ(c->canvasElements().size(), 1u);
    EXPECT_EQ(c->canvasElements()[0].position, QPointF(300, 200));
    EXPECT_EQ(c->canvasElements()[0].size, QSizeF(200, 50));
    EXPECT_TRUE(c->isEditingText());
    EXPECT_EQ(c->editingText(), "Text");
    c->handleCanvasTap({500, 500});
    EXPECT_EQ(c->canvasElements().size(), 1u);
    EXPECT_FALSE(c->isEditingText());
    c->handleCanvasTap({500, 500});
    EXPECT_EQ(c->canvasElements().size(), 2u);

    // Select tool: a tap on the background clears the selection.
    c->setSelectedTool(DesignTool::select);
    c->handleCanvasTap({900, 600}); // ends the text editing
    c->handleCanvasTap({900, 600});
    EXPECT_FALSE(c->selectedElementId());
    EXPECT_FALSE(c->selectedElement());
}

TEST_F(ControllerTest, PanningFollowsTheToolAndTheSpaceBar) {
    c->setSelectedTool(DesignTool::hand);
    c->panCanvas(QSizeF(30, -20));
    c->panCanvas(QSizeF(40, -10));
    c->endPan();
    EXPECT_EQ(c->viewportOffset(), QSizeF(40, -10));
    c->panCanvas(QSizeF(5, 5));
    c->endPan();
    EXPECT_EQ(c->viewportOffset(), QSizeF(45, -5));

    c->setSelectedTool(DesignTool::rectangle);
    c->panCanvas(QSizeF(100, 100));
    c->endPan();
    EXPECT_EQ(c->viewportOffset(), QSizeF(45, -5));
    c->setSpaceBarPressed(true);
    c->panCanvas(QSizeF(-45, 5));
    c->endPan();
    EXPECT_EQ(c->viewportOffset(), QSizeF(0, 0));
    c->zoomIn();
    c->centerContent();
    EXPECT_EQ(c->zoom(), 1.25);
}

TEST_F(ControllerTest, ZoomStepsAndBounds) {
    const double in[] = {1.25,           1.5625,           1.953125, 2.44140625, 3.0517578125,
                         3.814697265625, 4.76837158203125, 5.0,      5.0};
    for (double z : in) {
        c->zoomIn();
        EXPECT_DOUBLE_EQ(c->zoom(), z);
        EXPECT_TRUE(c->showZoomIndicator());
    }
    c->zoomOut();
    EXPECT_DOUBLE_EQ(c->zoom(), 4.0);
    c->resetZoom();
    for (int i = 0; i < 10; ++i)
        c->zoomOut();
    EXPECT_NEAR(c->zoom(), 0.1073741824, 1e-12);
    c->zoomOut();
    EXPECT_EQ(c->zoom(), 0.1);
    c->zoomIn();
    EXPECT_DOUBLE_EQ(c->zoom(), 0.125);
    EXPECT_EQ(canvasmath::wholeNumberText(c->zoom() * 100), "12");
    // The badge goes when the oldest pending hide runs.
    c->resetZoom();
    scheduler->advance(DesignCanvasController::zoomIndicatorMs);
    EXPECT_FALSE(c->showZoomIndicator());
}

TEST_F(ControllerTest, SelectionWriteBackAndDelete) {
    CanvasElement a = rect({100, 100}, {50, 50}, "A");
    CanvasElement t(CanvasElement::ElementType::text, QPointF(10, 10), QSizeF(100, 20), "T");
    t.text = "Hello";
    load({a, t});
    c->selectElement(t.id);
    EXPECT_TRUE(c->isEditingText());
    EXPECT_EQ(c->editingText(), "Hello");
    c->selectElement(a.id);
    EXPECT_FALSE(c->isEditingText());
    EXPECT_EQ(c->editingText(), "Hello");

    CanvasElement copy = *c->selectedElement();
    c->setSelectedElement(copy); // equal in every compared property: nothing recorded
    EXPECT_TRUE(c->undoRedoManager().undoStack().isEmpty());
    copy.isAspectRatioLocked = false;
    c->setSelectedElement(copy);
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), 1);
    EXPECT_FALSE(c->element(a.id)->isAspectRatioLocked);
    copy.size = QSizeF(std::nan(""), 10); // never stored: it could not be saved again
    c->setSelectedElement(copy);
    EXPECT_EQ(c->element(a.id)->size, QSizeF(50, 50));

    c->deleteElement(a.id, "Delete Element");
    EXPECT_FALSE(c->selectedElementId());
    EXPECT_FALSE(c->selectedElement());
    for (const QString& id : c->animationController().allTrackIds())
        EXPECT_FALSE(id.startsWith(uuidText(a.id))) << "the deleted element's tracks go with it";
    EXPECT_EQ(c->animationController().trackCount(), 6u); // the text element's six
    EXPECT_EQ(c->canvasElements().size(), 1u);
    // Deleting it again (a second Delete request arriving late) records no empty undo step.
    const auto steps = c->undoRedoManager().undoStack().size();
    c->deleteElement(a.id, "Delete Element");
    EXPECT_EQ(c->undoRedoManager().undoStack().size(), steps);
    c->setSelectedElementId(QUuid::createUuid());
    EXPECT_FALSE(c->selectedElement());

    // Deleting the selection names the element it deleted, read before the selection went.
    c->selectElement(t.id);
    MessageCapture log;
    c->deleteSelectedElement();
    EXPECT_TRUE(c->canvasElements().empty());
    EXPECT_EQ(linesAfter(log, "🗑️ Element deleted and Delete Element completed. Animation tracks "
                              "cleaned up for element: "),
              QStringList{uuidText(t.id)});
}

TEST(CanvasMath, AspectRatioLabels) {
    struct Case {
        double w, h;
        const char* label;
    };
    const Case cases[] = {{1920, 1080, "16:9"},  {1366, 768, "16:9"},   {1024, 768, "4:3"},
                          {1080, 1080, "1:1"},   {2100, 900, "21:9"},   {1500, 1000, "3:2"},
                          {2560, 1080, "64:27"}, {3440, 1440, "43:18"}, {720, 1280, "9:16"},
                          {1000, 500, "2:1"},    {1280, 1024, "5:4"},   {1280, 0, "–"},
                          {0, 0, "–"},           {NAN, 720, "–"}};
    for (const Case& k : cases)
        EXPECT_EQ(canvasmath::aspectRatioLabel(k.w, k.h), QString::fromUtf8(k.label)) << k.w << "x" << k.h;
    EXPECT_EQ(canvasmath::wholeNumberText(1280.9), "1280");
    EXPECT_EQ(canvasmath::wholeNumberText(-20.5), "-20");
}

// A sheet goes where it hides the least of the design's elements, then of the canvas: the
// inspector's side first, top first.
TEST(CanvasMath, SheetPlacementLeavesTheDesignInView) {
    const QRect editor(0, 0, 1400, 1000);
    const QRect canvas(0, 210, 1150, 580);
    const QList<QRect> middle{QRect(490, 400, 200, 60), QRect(580, 512, 160, 160)};
    struct Case {
        const char* what;
        QSize sheet;
        QList<QRect> design;
        QPoint expected;
    };
    const Case cases[] = {
        {"a design in the middle: over the inspector's side, at the top", {600, 490}, middle, {800, 0}},
        {"a design down the right: the left side", {600, 490}, {QRect(1000, 0, 200, 1000)}, {0, 0}},
        {"a design along the top: the bottom", {600, 490}, {QRect(0, 0, 1400, 100)}, {800, 510}},
        {"no element: the least of the canvas, the first of equals", {600, 490}, {}, {800, 0}},
        {"a sheet that cannot leave it all: the least of it", {800, 600}, middle, {600, 0}},
        {"a sheet larger than the editor: centred", {1600, 600}, middle, {-100, 200}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(canvasmath::sheetPlacement(k.sheet, editor, k.design, canvas), k.expected) << k.what;
}

TEST(CanvasMath, AccessibilityValue) {
    CanvasElement e(CanvasElement::ElementType::rectangle, QPointF(640, 360), QSizeF(120, 120), "R");
    EXPECT_EQ(canvasmath::elementAccessibilityValue(e), "Position: 640, 360, Size: 120 by 120");
    e.position = QPointF(100.9, -20.5);
    e.size = QSizeF(50.5, 10);
    e.rotation = 45.7;
    e.opacity = 0.25;
    EXPECT_EQ(canvasmath::elementAccessibilityValue(e),
              "Position: 100, -20, Size: 50 by 10, Rotation: 45 degrees, Opacity: 25%");
    e = CanvasElement(CanvasElement::ElementType::text, QPointF(0, 0), QSizeF(1, 1), "T");
    e.text = "Hello";
    EXPECT_TRUE(canvasmath::elementAccessibilityValue(e).endsWith(", Text: Hello"));
    // Of a long text, its start.
    e.text = QString(canvasmath::spokenTextLength, 'a');
    EXPECT_TRUE(canvasmath::elementAccessibilityValue(e).endsWith(", Text: " + e.text));
    e.text += "b";
    EXPECT_TRUE(canvasmath::elementAccessibilityValue(e).endsWith(
        ", Text: " + QString(canvasmath::spokenTextLength, 'a') + QChar(0x2026)));
}

// The document session on its own, with the viewport it resets and the hooks the editor
// gives it: what the front relies on when content is replaced.
namespace {

class DocumentSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        scheduler = std::make_shared<ManualScheduler>();
        viewport = std::make_unique<CanvasViewport>(scheduler);
        session = std::make_unique<DocumentSession>(appState, scheduler, std::make_shared<ScriptedDialogs>(),
                                                    *viewport);
    }

    void hookUp() {
        session->setEditorHooks({
            .clearSelection = [this] { calls << QStringLiteral("clearSelection"); },
            .keepSelection = [this] { calls << QStringLiteral("keepSelection"); },
            .historyRestored = [this] { calls << QStringLiteral("historyRestored"); },
        });
    }

    static ProjectData design(const QString& name, int audioLayers) {
        ProjectData data;
        data.elements = {rect(QPointF(100, 100), QSizeF(40, 40), name)};
        for (int i = 0; i < audioLayers; ++i) {
            AudioLayer layer;
            layer.id = QUuid::createUuid();
            layer.name = QStringLiteral("Track %1").arg(i);
            layer.assetURL = QUrl::fromLocalFile(QStringLiteral("/media/track%1.m4a").arg(i));
            layer.duration = 2.0;
            data.audioLayers.push_back(layer);
        }
        return data;
    }

    PrivateHome home;
    AppStateManager appState;
    std::shared_ptr<ManualScheduler> scheduler;
    std::unique_ptr<CanvasViewport> viewport;
    std::unique_ptr<DocumentSession> session;
    QStringList calls;
};

} // namespace

TEST_F(DocumentSessionTest, WorksWithoutHooks) {
    // A session nobody hooked up (a tool, a test) applies content and undoes like any other.
    session->applyProjectData(design(QStringLiteral("First"), 0));
    session->recordStateBeforeChange(QStringLiteral("Rename"));
    session->editableElements().front().displayName = QStringLiteral("Second");
    session->markDocumentAsChanged(QStringLiteral("Rename"));
    session->performUndo();
    ASSERT_EQ(session->canvasElements().size(), 1u);
    EXPECT_EQ(session->canvasElements().front().displayName, "First");
}

TEST_F(DocumentSessionTest, NewContentClearsSelectionAndResetsViewUndoKeepsBoth) {
    hookUp();
    viewport->zoomIn();
    viewport->pan(QSizeF(30, 40));
    viewport->endPan();
    session->applyProjectData(design(QStringLiteral("First"), 2));
    EXPECT_EQ(calls, QStringList{QStringLiteral("clearSelection")});
    EXPECT_EQ(viewport->zoom(), 1.0);
    EXPECT_EQ(viewport->viewportOffset(), QSizeF(0, 0));
    EXPECT_EQ(session->audioLayers().size(), 2u);
    EXPECT_EQ(session->audioLayerManager().audioLayers().size(), 2u);

    // An undo step restores the content with the audio layers it had, and leaves the view
    // and the selection to the editor.
    session->recordStateBeforeChange(QStringLiteral("Remove Audio Layer"));
    session->removeAudioLayerFromTimeline(session->audioLayers().front());
    EXPECT_EQ(session->audioLayers().size(), 1u);
    viewport->zoomIn();
    const double zoomed = viewport->zoom();
    calls.clear();
    session->performUndo();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("keepSelection"), QStringLiteral("historyRestored")}));
    EXPECT_EQ(viewport->zoom(), zoomed);
    ASSERT_EQ(session->canvasElements().size(), 1u);
    EXPECT_EQ(session->canvasElements().front().displayName, "First");
    EXPECT_EQ(session->audioLayers().size(), 2u);
    EXPECT_EQ(session->audioLayerManager().audioLayers().size(), 2u);
}
