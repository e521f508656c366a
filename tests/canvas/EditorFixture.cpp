/*
 * Both fixtures build on their own appState, scheduler and dialogs, so a test steers the result
 * through those members.
 */
#include "EditorFixture.h"

#include <QApplication>
#include <QTest>

namespace tavrello::test {

void ControllerFixture::SetUp() {
    c = std::make_unique<DesignCanvasController>(appState, scheduler, dialogs);
}

void EditorFixture::openEditor(QSize size, bool activate) {
    editor = std::make_unique<DesignCanvas>(appState, scheduler, dialogs);
    editor->resize(size);
    editor->show();
    if (activate) {
        QApplication::setActiveWindow(editor.get());
        // EXPECT, not ASSERT: after a failed wait the pointers below are still set.
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get())) << "the editor did not become active";
    }
    // Taken anew on each call, because assigning `editor` destroys the previous one.
    c = &editor->controller();
    surface = editor->surface();
}

} // namespace tavrello::test
