#pragma once

// The editor as tests build it: its surroundings (a private home folder, the application
// state, a scheduler whose clock the test advances and dialogs that answer from the test),
// the controller alone, or the editor widget shown with its controller and canvas surface.

#include "CanvasTestSupport.h"

#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"

#include <QSize>
#include <gtest/gtest.h>
#include <memory>

namespace tavrello::test {

// What the editor is built from. The home folder comes first so that everything after it
// reads and writes the private one.
struct EditorSurroundings {
    PrivateHome home;
    AppStateManager appState;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
};

// The controller without widgets, made in SetUp.
class ControllerFixture : public ::testing::Test, protected EditorSurroundings {
protected:
    void SetUp() override;

    std::unique_ptr<DesignCanvasController> c;
};

// The editor widget; a test's SetUp calls openEditor once its settings and project are in place.
class EditorFixture : public ::testing::Test, protected EditorSurroundings {
protected:
    // Shows the editor at the given size; `activate` also makes it the active window and
    // waits for that (a false result is reported as a test failure).
    void openEditor(QSize size = {1600, 1200}, bool activate = false);

    std::unique_ptr<DesignCanvas> editor;
    DesignCanvasController* c = nullptr;
    CanvasSurface* surface = nullptr;
};

} // namespace tavrello::test
