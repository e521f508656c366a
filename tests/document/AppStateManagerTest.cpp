/*
 * Checks the application-wide state: the stored appearance choice, and the mirroring of whichever
 * editor is bound at the moment. Appearance passes through QSettings, so tests either choose it
 * through the manager and read the store, or write the store and ask the manager to apply it.
 * Binding copies the undo history's and document's current values and follows their later changes
 * until an unbind or another bind cuts the connection.
 */
#include "document/AppStateManager.h"
#include "document/DocumentManager.h"
#include "document/UndoRedoManager.h"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tavrello;

namespace {

class AppStateManagerTest : public ::testing::Test {
protected:
    // QSettings outlives each test, so a choice stored by one would otherwise decide the start of
    // the next.
    void SetUp() override { QSettings().clear(); }

    // Empty means that the desktop cannot tell whether it is dark.
    std::optional<bool> systemDark;
    // Reads the member at each call, so a test can change the desktop's answer after the manager
    // was built.
    AppStateManager::SystemDarkProvider provider() {
        return [this] { return systemDark; };
    }
    // A missing key reads as 0 here and as false below, the same as the system choice with a light
    // flag.
    static int storedAppearance() { return QSettings().value(QStringLiteral("appearance")).toInt(); }
    static bool storedDark() { return QSettings().value(QStringLiteral("isDarkMode")).toBool(); }
};

} // namespace

TEST_F(AppStateManagerTest, StartsWithTheDocumentedValues) {
    AppStateManager state(nullptr, provider());
    EXPECT_FALSE(state.selectedProject());
    EXPECT_FALSE(state.isDarkMode());
    EXPECT_EQ(state.appearance(), 0);
    EXPECT_FALSE(state.isDocumentationVisible());
    EXPECT_EQ(state.scenePhase(), ScenePhase::active);
    EXPECT_TRUE(state.projectURL().isEmpty());
    EXPECT_EQ(state.currentTimelineScale(), 1.0);
    EXPECT_EQ(state.currentTimelineOffset(), 0.0);
    EXPECT_EQ(state.currentProjectName(), QStringLiteral("Untitled Project"));
    EXPECT_FALSE(state.pendingTemplateID());
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.undoAction);
    EXPECT_FALSE(state.undoRedoManager().canUndo());
    // First start: light, whatever the desktop shows.
    EXPECT_FALSE(state.isAppliedAppearanceDark());
    EXPECT_EQ(&AppStateManager::shared(), &AppStateManager::shared());
}

TEST_F(AppStateManagerTest, AppearanceChoicesStoreTheirValues) {
    AppStateManager state(nullptr, provider());
    QSignalSpy applied(&state, &AppStateManager::appearanceApplied);

    state.setAppearance(AppAppearance::dark);
    EXPECT_EQ(storedAppearance(), 2);
    EXPECT_TRUE(storedDark());
    EXPECT_TRUE(state.isAppliedAppearanceDark());

    state.setAppearance(AppAppearance::light);
    EXPECT_EQ(storedAppearance(), 1);
    EXPECT_FALSE(storedDark());
    EXPECT_FALSE(state.isAppliedAppearanceDark());

    // Choosing the system appearance copies the desktop's answer into the stored flag, so the flag
    // turns true although the choice itself is stored as 0.
    systemDark = true;
    state.setAppearance(AppAppearance::system);
    EXPECT_EQ(storedAppearance(), 0);
    EXPECT_TRUE(storedDark());
    EXPECT_TRUE(state.isAppliedAppearanceDark());

    // When the desktop cannot tell, the stored flag stays.
    systemDark.reset();
    state.setAppearance(AppAppearance::system);
    EXPECT_TRUE(storedDark());
    // Four choices give four signals; the last one counts too, although it changed nothing.
    EXPECT_EQ(applied.count(), 4);
    EXPECT_EQ(applied.last()[0].toBool(), true);
}

TEST_F(AppStateManagerTest, StoredValuesDecideTheAppliedAppearance) {
    AppStateManager state(nullptr, provider());
    struct Case {
        int appearance;
        bool darkFlag;
        bool dark;
    };
    // A stored 1 or 2 beats the flag: {1, true} is light and {2, false} is dark. With 0, and with
    // values outside the known range such as 7 or -1, the flag decides.
    for (const Case c : {Case{0, false, false}, Case{0, true, true}, Case{1, true, false},
                         Case{2, false, true}, Case{7, true, true}, Case{-1, false, false}}) {
        // Written past the manager, so applyAppearance() has to read the store anew each time.
        QSettings().setValue(QStringLiteral("appearance"), c.appearance);
        QSettings().setValue(QStringLiteral("isDarkMode"), c.darkFlag);
        state.applyAppearance();
        EXPECT_EQ(state.isAppliedAppearanceDark(), c.dark) << c.appearance << c.darkFlag;
    }
}

TEST_F(AppStateManagerTest, TheBoundEditorIsMirroredUntilUnbound) {
    AppStateManager state(nullptr, provider());
    UndoRedoManager history;
    DocumentManager document;
    // These changes come before the bind, so no signal can carry them over; bindEditor() has to
    // read them itself.
    history.saveState("S1");
    document.setHasUnsavedChanges(true);
    document.setProjectURL(QUrl::fromLocalFile(QStringLiteral("/tmp/a.quennet")));
    int undos = 0, redos = 0;
    state.bindEditor([&] { ++undos; }, [&] { ++redos; }, &history, &document);

    // Current values at once, later changes as they happen.
    EXPECT_TRUE(state.canUndo());
    EXPECT_TRUE(state.hasUnsavedChanges());
    EXPECT_EQ(state.projectURL(), document.projectURL());
    // The single saved state is used up by one undo, which turns canUndo off and canRedo on.
    history.undo("X");
    EXPECT_FALSE(state.canUndo());
    EXPECT_TRUE(state.canRedo());
    document.setHasUnsavedChanges(false);
    EXPECT_FALSE(state.hasUnsavedChanges());
    // The actions run the editor's own functions and leave the history alone, hence the separate
    // counters.
    state.undoAction();
    state.redoAction();
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);

    // Set directly rather than through bindEditor(); unbinding must clear these as well, or a menu
    // could still call into an editor that has gone.
    state.saveAction = [] {};
    state.deleteAction = [] {};
    state.unbindEditor();
    EXPECT_FALSE(state.isEditorBound());
    for (const auto* action : {&state.undoAction, &state.redoAction, &state.deleteAction, &state.cutAction,
                               &state.copyAction, &state.pasteAction, &state.selectAllAction,
                               &state.saveAction, &state.saveAsAction, &state.openProjectAction})
        EXPECT_FALSE(*action);
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.canRedo());
    EXPECT_FALSE(state.hasUnsavedChanges());
    EXPECT_TRUE(state.projectURL().isEmpty());

    // Every forwarding is gone, the document's too.
    history.saveState("S2");
    document.setHasUnsavedChanges(true);
    document.setProjectURL(QUrl::fromLocalFile(QStringLiteral("/tmp/b.quennet")));
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.hasUnsavedChanges());
    EXPECT_TRUE(state.projectURL().isEmpty());
}

TEST_F(AppStateManagerTest, ASecondBindReplacesTheFirstEditorEntirely) {
    AppStateManager state(nullptr, provider());
    UndoRedoManager firstHistory, secondHistory;
    DocumentManager firstDocument, secondDocument;
    state.bindEditor({}, {}, &firstHistory, &firstDocument);
    state.bindEditor({}, {}, &secondHistory, &secondDocument);

    // The first editor is still alive and changing, so a connection left over from the first bind
    // would show up here.
    firstHistory.saveState("S1");
    firstDocument.setHasUnsavedChanges(true);
    firstDocument.setProjectURL(QUrl::fromLocalFile(QStringLiteral("/tmp/first.quennet")));
    EXPECT_FALSE(state.canUndo());
    EXPECT_FALSE(state.hasUnsavedChanges());
    EXPECT_TRUE(state.projectURL().isEmpty());

    secondHistory.saveState("S1");
    secondDocument.setHasUnsavedChanges(true);
    EXPECT_TRUE(state.canUndo());
    EXPECT_TRUE(state.hasUnsavedChanges());
}

TEST_F(AppStateManagerTest, AnEditorGoingAwayEndsItsForwarding) {
    AppStateManager state(nullptr, provider());
    {
        // Both objects are destroyed at the end of this scope while still bound.
        UndoRedoManager history;
        DocumentManager document;
        state.bindEditor({}, {}, &history, &document);
        document.setHasUnsavedChanges(true);
    }
    // Destruction sends no new value, so the last mirrored one stays until the unbind resets it.
    EXPECT_TRUE(state.hasUnsavedChanges());
    state.unbindEditor(); // must not touch the destroyed objects
    EXPECT_FALSE(state.hasUnsavedChanges());
}
