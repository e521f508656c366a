// What the editor writes to a project file, and when: only the file it holds, never over a file
// another program moved, deleted or replaced unasked, never a file opened and left unchanged,
// never over what its reader left out unasked; and each failed save said once.
#include "EditorFixture.h"
#include "support/FileSizeLimit.h"
#include "support/HeldElsewhere.h"

#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/JsonCoding.h"
#include "document/ValueText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <utility>

using namespace tavrello;
using namespace tavrello::test;
using Choice = EditorDialogs::UnsavedChoice;

namespace {

CanvasElement box(QPointF centre, const QString& name) {
    return CanvasElement(CanvasElement::ElementType::rectangle, centre, QSizeF(40, 30), name);
}

// A design of two boxes, the first fading from time 0, written compactly: a save of the editor
// (indented) would never give these bytes again.
ProjectData twoBoxes() {
    ProjectData data;
    data.elements = {box({100, 100}, "First"), box({300, 200}, "Second")};
    data.tracks = {TrackData{uuidText(data.elements[0].id) + "_opacity",
                             "Double",
                             {{0.0, "1.0", "linear"}, {2.0, "0.25", "linear"}}}};
    data.duration = 3.0;
    return data;
}

class ProjectFileSafetyTest : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        c->setProjectOpener([this](const Project& p) { appState.setSelectedProject(p); });
        QDir().mkpath(folder());
    }

    // A new editor with nothing selected, and the dialogs as new.
    void freshEditor() {
        c.reset();
        c = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
        c->setProjectOpener([this](const Project& p) { appState.setSelectedProject(p); });
        appState.setSelectedProject(std::nullopt);
        dialogs->alerts.clear();
        dialogs->unsavedQuestions.clear();
        dialogs->unsavedAnswers.clear();
        dialogs->saveElsewhereAnswer = Choice::cancel;
    }

    QString folder() const { return home.documents() + "/Work"; }

    // Writes the bytes as a project file of the folder and opens it in the editor.
    QString openFile(const QString& name, const QByteArray& bytes) {
        const QString file = folder() + '/' + name;
        EXPECT_TRUE(writeAll(file, bytes));
        c->onAppearSetup();
        c->openProject(file);
        EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(file));
        return file;
    }

    void drawBox(QPointF at) {
        c->setSelectedTool(DesignTool::rectangle);
        c->updateShapeDrawing(at, at + QPointF(30, 30), false);
        c->finishShapeDrawing(at + QPointF(60, 60));
    }

    int elementsIn(const QString& file) { return int(ProjectData::decode(readAll(file)).elements.size()); }

    int alertsStartingWith(const QString& start) const {
        return int(std::count_if(dialogs->alerts.begin(), dialogs->alerts.end(),
                                 [&](const QString& a) { return a.startsWith(start); }));
    }
};

} // namespace

// Save As onto a file another window holds is refused before anything is written, with the
// alert that names it; the design stays in its own file, unsaved. Save As to a free file holds
// that one and lets the one before go.
TEST_F(ProjectFileSafetyTest, SaveAsOntoAFileAnotherWindowHoldsWritesNothing) {
    const QString theirs = folder() + "/Theirs.quennet";
    const QByteArray theirBytes = twoBoxes().encode(ProjectData::Format::compact);
    ASSERT_TRUE(writeAll(theirs, theirBytes));
    HeldElsewhere otherWindow(theirs);
    ASSERT_TRUE(otherWindow.isHolding());

    const QString mine = openFile("Mine.quennet", twoBoxes().encode(ProjectData::Format::compact));
    drawBox({500, 400});
    dialogs->saveAnswer = QUrl::fromLocalFile(theirs);
    EXPECT_FALSE(c->exportProjectAs());
    ASSERT_EQ(dialogs->alerts.size(), 1) << dialogs->alerts.join('\n').toStdString();
    EXPECT_TRUE(dialogs->alerts.front().startsWith("Project Open in Another Window: The project file at " +
                                                   theirs +
                                                   " is open in another Tavrello window, so nothing "
                                                   "was saved to it"))
        << dialogs->alerts.front().toStdString();
    EXPECT_EQ(readAll(theirs), theirBytes);
    EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(mine));
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    EXPECT_EQ(c->projectTitle(), "Mine");
    // Nothing beside it either: no working file of a write left behind.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // The design's own file is saved as usual; the held file still never is.
    ASSERT_TRUE(c->saveWorkingFile());
    EXPECT_EQ(elementsIn(mine), 3);
    EXPECT_EQ(readAll(theirs), theirBytes);

    // Save As to a free file: held from then on, and the file before let go.
    const QString copy = folder() + "/Copy.quennet";
    dialogs->saveAnswer = QUrl::fromLocalFile(copy);
    ASSERT_TRUE(c->exportProjectAs());
    EXPECT_EQ(elementsIn(copy), 3);
    EXPECT_FALSE(HeldElsewhere(copy).isHolding());
    EXPECT_TRUE(HeldElsewhere(mine).isHolding());
    EXPECT_EQ(readAll(theirs), theirBytes);
    EXPECT_EQ(dialogs->alerts.size(), 1);
}

// A working file this window could not hold when it opened it (no lock could be made then) and
// that another window holds now is never written: each save says so and offers Save As; Save As
// keeps the design in a file of its own.
TEST_F(ProjectFileSafetyTest, AWorkingFileAnotherWindowTookIsNotWritten) {
    const QByteArray bytes = twoBoxes().encode(ProjectData::Format::compact);
    const QString file = folder() + "/Shared.quennet";
    ASSERT_TRUE(writeAll(file, bytes));
    {
        // No runtime folder, and the home folder (where the data folder is) lies under a file: no
        // lock can be made, and the file opens unguarded.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray homeFolder = qgetenv("HOME");
        const QString blocked = folder() + "/not-a-folder";
        ASSERT_TRUE(writeAll(blocked, "x"));
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("HOME", (blocked + "/home").toUtf8());
        c->onAppearSetup();
        c->openProject(file);
        const auto restore = [](const char* name, const QByteArray& value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        restore("XDG_RUNTIME_DIR", runtime);
        restore("HOME", homeFolder);
    }
    ASSERT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(file));
    HeldElsewhere otherWindow(file);
    ASSERT_TRUE(otherWindow.isHolding());

    drawBox({500, 400});
    scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
    ASSERT_EQ(dialogs->unsavedQuestions.size(), 1);
    EXPECT_TRUE(
        dialogs->unsavedQuestions.front().startsWith("Project Open in Another Window | The project file at " +
                                                     file + " is open in another Tavrello window"))
        << dialogs->unsavedQuestions.front().toStdString();
    EXPECT_FALSE(c->saveWorkingFile());
    EXPECT_EQ(dialogs->unsavedQuestions.size(), 2);
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_TRUE(c->documentManager().hasUnsavedChanges());

    const QString mine = folder() + "/Mine.quennet";
    dialogs->saveAnswer = QUrl::fromLocalFile(mine);
    dialogs->unsavedAnswers = {Choice::saveAs};
    EXPECT_TRUE(c->saveWorkingFile());
    EXPECT_EQ(elementsIn(mine), 3);
    EXPECT_EQ(readAll(file), bytes);
    EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
}

// A file renamed, moved or deleted by another program while it is open: the next save asks
// (save where it is now, Save As, or cancel), and each answer does what it says; no save ever
// makes a new file at the old name unasked, the auto-save included.
TEST_F(ProjectFileSafetyTest, AFileMovedOrDeletedUnderTheEditorIsAskedAbout) {
    enum class Fate { renamed, movedToAnotherFolder, deleted };
    const struct {
        const char* name;
        Fate fate;
        Choice answer;
    } cases[] = {
        {"renamed, Cancel", Fate::renamed, Choice::cancel},
        {"renamed, Save There", Fate::renamed, Choice::save},
        {"renamed, Save As", Fate::renamed, Choice::saveAs},
        {"moved to another folder, Save There", Fate::movedToAnotherFolder, Choice::save},
        {"deleted, Cancel", Fate::deleted, Choice::cancel},
        {"deleted, Save Here", Fate::deleted, Choice::save},
    };
    const QByteArray bytes = twoBoxes().encode(ProjectData::Format::compact);
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ++n;
        freshEditor();
        const QString file = openFile(QString("Reel %1.quennet").arg(n), bytes);
        drawBox({500, 400});
        ASSERT_TRUE(c->saveWorkingFile());
        const QByteArray saved = readAll(file);
        drawBox({600, 450});

        QString now;
        if (k.fate == Fate::renamed) {
            now = folder() + QString("/Reel %1 final.quennet").arg(n);
        } else if (k.fate == Fate::movedToAnotherFolder) {
            QDir().mkpath(home.documents() + "/Archive");
            now = home.documents() + QString("/Archive/Reel %1.quennet").arg(n);
        }
        if (now.isEmpty())
            ASSERT_TRUE(QFile::remove(file));
        else
            ASSERT_TRUE(QFile::rename(file, now));

        // The auto-save asks once and writes nothing; later ones stay quiet.
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        ASSERT_EQ(dialogs->unsavedQuestions.size(), 1);
        const QString question = dialogs->unsavedQuestions.front();
        if (now.isEmpty())
            EXPECT_TRUE(question.startsWith("The Project File Is Gone | Another program deleted, moved or "
                                            "replaced the project file at " +
                                            file))
                << question.toStdString();
        else
            EXPECT_TRUE(question.startsWith("The Project File Was Moved | Another program moved or renamed "
                                            "the project file: it was at " +
                                            file + " and is now at " + now))
                << question.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        drawBox({700, 500});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_EQ(dialogs->unsavedQuestions.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(c->documentManager().hasUnsavedChanges());

        // Ctrl+S asks again, and the answer decides.
        const QString chosen = folder() + QString("/Chosen %1.quennet").arg(n);
        dialogs->saveAnswer = QUrl::fromLocalFile(chosen);
        dialogs->unsavedAnswers = {k.answer};
        const bool savedNow = c->saveWorkingFile();
        EXPECT_EQ(dialogs->unsavedQuestions.size(), 2);
        EXPECT_EQ(savedNow, k.answer != Choice::cancel);
        EXPECT_EQ(c->documentManager().hasUnsavedChanges(), k.answer == Choice::cancel);
        switch (k.answer) {
        case Choice::cancel:
            EXPECT_FALSE(QFileInfo::exists(file));
            if (!now.isEmpty()) {
                EXPECT_EQ(readAll(now), saved);
            }
            EXPECT_FALSE(QFileInfo::exists(chosen));
            break;
        case Choice::save:
            if (now.isEmpty()) {
                // Written again at its place, as asked.
                EXPECT_EQ(elementsIn(file), 5);
            } else {
                EXPECT_FALSE(QFileInfo::exists(file));
                EXPECT_EQ(elementsIn(now), 5);
                EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(now));
                EXPECT_EQ(appState.selectedProject()->fileURL, QUrl::fromLocalFile(now));
                // Held where it is now; later saves, the automatic ones too, go there unasked.
                EXPECT_FALSE(HeldElsewhere(now).isHolding());
                drawBox({800, 550});
                scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
                EXPECT_EQ(elementsIn(now), 6);
                EXPECT_EQ(dialogs->unsavedQuestions.size(), 2);
                EXPECT_FALSE(QFileInfo::exists(file));
            }
            break;
        case Choice::saveAs:
            EXPECT_EQ(elementsIn(chosen), 5);
            EXPECT_EQ(readAll(now), saved);
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(chosen));
            break;
        case Choice::discard:
            break;
        }
        EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
        c.reset();
    }
}

// A file opened and left without a change, whichever way it is left, keeps its bytes: looking at
// it (selecting at time 0 and away from it, playing) is no change.
TEST_F(ProjectFileSafetyTest, AFileOpenedAndLeftUnchangedKeepsItsBytes) {
    enum class Way { backToHome, quit, anotherProject, leavingTheScreen, background };
    const struct {
        const char* name;
        Way way;
    } cases[] = {
        {"Back to Home", Way::backToHome},
        {"quit", Way::quit},
        {"another project opened", Way::anotherProject},
        {"the editor leaves the screen", Way::leavingTheScreen},
        {"the application goes to the background", Way::background},
    };
    const ProjectData design = twoBoxes();
    const QByteArray bytes = design.encode(ProjectData::Format::compact);
    const QString other = folder() + "/Other.quennet";
    ASSERT_TRUE(writeAll(other, bytes));
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        freshEditor();
        const QString file = openFile(QString("Still %1.quennet").arg(++n), bytes);
        ASSERT_EQ(c->canvasElements().size(), 2u);
        c->selectElement(design.elements[0].id);
        c->animationController().setCurrentTimeValue(1.0);
        c->animationController().updateAnimatedProperties();
        c->selectElement(design.elements[1].id);
        c->selectElement(design.elements[0].id);
        c->animationController().setCurrentTimeValue(0.0);
        c->animationController().updateAnimatedProperties();
        c->setSelectedElementId(std::nullopt);
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_FALSE(c->documentManager().hasUnsavedChanges());

        switch (k.way) {
        case Way::backToHome:
            c->handleClose();
            scheduler->advance(DesignCanvasController::closeDelayMs);
            EXPECT_FALSE(appState.selectedProject());
            break;
        case Way::quit:
            EXPECT_TRUE(c->saveOrAskBeforeLeaving(DocumentSession::Leaving::quit));
            break;
        case Way::anotherProject:
            c->openProject(other);
            EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(other));
            break;
        case Way::leavingTheScreen:
            c->onDisappearCleanup();
            break;
        case Way::background:
            c->saveOnBackground(true);
            break;
        }
        EXPECT_EQ(readAll(file), bytes);
        EXPECT_EQ(readAll(other), bytes);
        EXPECT_TRUE(dialogs->alerts.isEmpty()) << dialogs->alerts.join('\n').toStdString();
        EXPECT_TRUE(dialogs->unsavedQuestions.isEmpty());
        c.reset();
    }
}

// A file whose reader left something out (a keyframe whose value does not read, a key it does
// not know): the editor says what at opening, and its first save of that file asks before
// writing over it; the automatic saves ask once and write nothing unasked.
TEST_F(ProjectFileSafetyTest, WhatTheReaderLeftOutIsToldAtOpeningAndTheFirstSaveAsks) {
    ProjectData design = twoBoxes();
    design.tracks[0].keyframes.push_back({1.0, "half", "linear"});
    const QByteArray badKeyframe = design.encode(ProjectData::Format::compact);
    Json unknown = Json::parse(twoBoxes().encode(ProjectData::Format::compact).toStdString());
    unknown["elements"][1]["glowRadius"] = 12;
    unknown["soundtrackMood"] = "calm";
    const std::string unknownText = unknown.dump();
    const QByteArray unknownKey(unknownText.data(), qsizetype(unknownText.size()));

    const struct {
        const char* name;
        QByteArray bytes;
        QStringList told;
        Choice answer;
    } cases[] = {
        {"a keyframe whose value does not read, Cancel",
         badKeyframe,
         {"the keyframe at 1.0 s of track " + design.tracks[0].id +
          ": its value \u201chalf\u201d does not read"},
         Choice::cancel},
        {"a keyframe whose value does not read, Save", badKeyframe, {"the keyframe at 1.0 s"}, Choice::save},
        {"unknown keys, Save As",
         unknownKey,
         {"the key \u201celements[1].glowRadius\u201d, which this version does not know",
          "the key \u201csoundtrackMood\u201d"},
         Choice::saveAs},
        {"unknown keys, Cancel", unknownKey, {"elements[1].glowRadius"}, Choice::cancel},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ++n;
        freshEditor();
        const QString file = openFile(QString("Damaged %1.quennet").arg(n), k.bytes);

        ASSERT_EQ(dialogs->alerts.size(), 1);
        const QString alert = dialogs->alerts.front();
        EXPECT_TRUE(
            alert.startsWith("Parts of the Project Could Not Be Read: Tavrello left out what it could "
                             "not read in " +
                             file))
            << alert.toStdString();
        for (const QString& told : k.told)
            EXPECT_TRUE(alert.contains(told)) << alert.toStdString();
        EXPECT_EQ(c->canvasElements().size(), 2u);

        // Leaving it unchanged writes nothing and asks nothing.
        EXPECT_TRUE(c->saveOrAskBeforeLeaving(DocumentSession::Leaving::forAnother));
        EXPECT_EQ(readAll(file), k.bytes);
        EXPECT_TRUE(dialogs->unsavedQuestions.isEmpty());

        // The auto-save asks once and writes nothing.
        drawBox({500, 400});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        ASSERT_EQ(dialogs->unsavedQuestions.size(), 1);
        EXPECT_TRUE(dialogs->unsavedQuestions.front().startsWith(
            "Save Over a File That Was Not Read Whole? | When " + file))
            << dialogs->unsavedQuestions.front().toStdString();
        drawBox({600, 450});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_EQ(dialogs->unsavedQuestions.size(), 1);
        EXPECT_EQ(readAll(file), k.bytes);

        // Save asks again; the answer decides, and once written over, the file is saved unasked.
        const QString chosen = folder() + QString("/Kept %1.quennet").arg(n);
        dialogs->saveAnswer = QUrl::fromLocalFile(chosen);
        dialogs->unsavedAnswers = {k.answer};
        EXPECT_EQ(c->saveWorkingFile(), k.answer != Choice::cancel);
        EXPECT_EQ(dialogs->unsavedQuestions.size(), 2);
        switch (k.answer) {
        case Choice::cancel:
            EXPECT_EQ(readAll(file), k.bytes);
            EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
            EXPECT_FALSE(QFileInfo::exists(chosen));
            break;
        case Choice::save:
            EXPECT_EQ(elementsIn(file), 4);
            drawBox({700, 500});
            EXPECT_TRUE(c->saveWorkingFile());
            EXPECT_EQ(elementsIn(file), 5);
            EXPECT_EQ(dialogs->unsavedQuestions.size(), 2);
            break;
        case Choice::saveAs:
            EXPECT_EQ(readAll(file), k.bytes);
            EXPECT_EQ(elementsIn(chosen), 4);
            EXPECT_EQ(c->documentManager().projectURL(), QUrl::fromLocalFile(chosen));
            break;
        case Choice::discard:
            break;
        }
        EXPECT_EQ(dialogs->alerts.size(), 1) << dialogs->alerts.join('\n').toStdString();
        c.reset();
    }
}

// After Save As the design holds no unsaved change: the chosen file holds all of it.
TEST_F(ProjectFileSafetyTest, SaveAsLeavesNothingUnsaved) {
    const QString file = openFile("Start.quennet", twoBoxes().encode(ProjectData::Format::compact));
    drawBox({500, 400});
    ASSERT_TRUE(c->documentManager().hasUnsavedChanges());
    dialogs->saveAnswer = QUrl::fromLocalFile(folder() + "/Next.quennet");
    ASSERT_TRUE(c->exportProjectAs());
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
    EXPECT_FALSE(appState.hasUnsavedChanges());
    EXPECT_EQ(elementsIn(folder() + "/Next.quennet"), 3);
    EXPECT_EQ(elementsIn(file), 2);
}

// Each auto-save that fails on a full disk says so once: no second attempt, and no other save
// started while its alert is up (the window going to the background, another change) stacks a
// second alert.
TEST_F(ProjectFileSafetyTest, AFailedAutoSaveSaysSoOnce) {
    const QString file = openFile("Full.quennet", twoBoxes().encode(ProjectData::Format::pretty));
    const QByteArray bytes = readAll(file);
    bool inAlert = false;
    dialogs->duringAlert = [&] {
        if (std::exchange(inAlert, true))
            return;
        c->saveOnBackground(true);
        c->autoSaveProject();
        inAlert = false;
    };
    FileSizeLimit full(64);
    ASSERT_TRUE(full.isSet());
    for (int failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        drawBox({500.0 + failure * 10, 400});
        scheduler->advance(DesignCanvasController::autoSaveDelayMs + 10);
        EXPECT_EQ(alertsStartingWith("Save Failed"), failure) << dialogs->alerts.join('\n').toStdString();
        EXPECT_EQ(dialogs->alerts.size(), failure);
        EXPECT_TRUE(c->documentManager().hasUnsavedChanges());
    }
    full.lift();
    dialogs->duringAlert = nullptr;
    EXPECT_EQ(readAll(file), bytes);
    ASSERT_TRUE(c->saveWorkingFile());
    EXPECT_EQ(elementsIn(file), 4);
}

// The window's question before writing: the save button the question names comes first and is
// the default (Return), Save As… next, Escape cancels; without one, Save As… is the default.
TEST(ProjectFileQuestionTest, TheSaveButtonComesFirstAndIsTheDefault) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    const std::shared_ptr<EditorDialogs> dialogs = DesignCanvas::widgetDialogs(&window);
    const struct {
        const char* name;
        QString saveLabel;
        QStringList buttons;
        std::function<void(QMessageBox*)> answer;
        Choice expected;
    } cases[] = {
        {"Return",
         "Save There",
         {"Save There", "Save As…", "Cancel"},
         [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
         Choice::save},
        {"Escape",
         "Save There",
         {"Save There", "Save As…", "Cancel"},
         [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
         Choice::cancel},
        {"Save As… clicked",
         "Save",
         {"Save", "Save As…", "Cancel"},
         [](QMessageBox* box) {
             QTest::mouseClick(box->findChild<QPushButton*>("save-elsewhere-save-as"), Qt::LeftButton);
         },
         Choice::saveAs},
        {"no save button, Return",
         QString(),
         {"Save As…", "Cancel"},
         [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
         Choice::saveAs},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
            std::sort(buttons.begin(), buttons.end(),
                      [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
            for (QPushButton* button : buttons)
                shown << button->text();
            k.answer(box);
        });
        EditorDialogs::SaveProblem question;
        question.message = QStringLiteral("The Project File Was Moved");
        question.informativeText = QStringLiteral("It is elsewhere now.");
        question.saveLabel = k.saveLabel;
        EXPECT_EQ(dialogs->askToSaveElsewhere(question), k.expected);
        EXPECT_EQ(shown, k.buttons);
    }
}
