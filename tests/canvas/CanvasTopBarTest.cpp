// The editor's top bar under the offscreen platform: its menus, their shortcuts, the export
// entries and the dialog they open, the project title and the buttons of the right-hand group.
#include "canvas/CanvasTopBar.h"

#include "MessageCapture.h"
#include "animation/AnimationController.h"
#include "document/CanvasPreferencesStore.h"
#include "document/DocumentManager.h"
#include "document/UndoRedoManager.h"
#include "export_ui/ExportModal.h"
#include "export_ui/ExportSettings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <map>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Boxes differ only in x; tests count them and do not look at their geometry.
CanvasElement box(double x) {
    return CanvasElement(CanvasElement::ElementType::rectangle, QPointF(x, 100), QSizeF(50, 40),
                         QStringLiteral("Box"));
}

// Builds a top bar whose callbacks only record: plain commands are counted in calls, toggles
// append the value they were given to writes. Each test calls make() itself, so it can first
// prepare the environment handed to the bar.
class TopBarTest : public ::testing::Test {
protected:
    // With recordDialogs set, opening an export stores its inputs and shows nothing; without it
    // the environment's own exportDialog stays in place, which is how one test gets the real
    // dialog. An ASSERT failing in here ends make(), not the calling test.
    void make(EditorEnvironment environment = {}, bool recordDialogs = true) {
        CanvasTopBar::Callbacks c;
        // Makes a handler that adds one to the counter of that name. The name is kept as a
        // pointer, so it has to be a string literal.
        auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        c.onClose = count("close");
        c.onCameraRecord = count("camera");
        c.onMediaLibrary = count("media");
        c.onHelpAndSupport = count("help");
        c.onCut = count("cut");
        c.onCopy = count("copy");
        c.onPaste = count("paste");
        c.onUndo = count("undo");
        c.onRedo = count("redo");
        c.onSave = count("save");
        c.onSaveAs = count("saveAs");
        c.onOpenProject = count("open");
        c.onZoomIn = count("zoomIn");
        c.onZoomOut = count("zoomOut");
        c.onZoomReset = count("zoomReset");
        // The setters do not report the new value back to the bar. What a toggle shows therefore
        // changes only when a test calls the matching setter on the bar.
        c.setShowGrid = [this](bool on) { writes["grid"].push_back(on); };
        c.setShowRulers = [this](bool on) { writes["rulers"].push_back(on); };
        c.setInspectorVisible = [this](bool on) { writes["inspector"].push_back(on); };
        c.setShowAnimationPreview = [this](bool on) { writes["timeline"].push_back(on); };
        // These read the fixture's members at the time of the call, so a change made after an
        // export opened is visible through them.
        c.liveCanvasElements = [this] { return elements; };
        c.liveAnimationController = [this] { return &animation; };
        c.liveAudioLayers = [this] { return layers; };
        // Returning no dialog still counts as showing the export, and the test ends it through the
        // stored onDismiss.
        if (recordDialogs)
            environment.exportDialog = [this](ExportModal::Inputs in, QWidget*) -> QDialog* {
                recorded.push_back(std::move(in));
                return nullptr;
            };
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        // The window is the Qt parent and deletes the bar; the raw pointer in the fixture only
        // refers to it.
        bar = new CanvasTopBar(std::move(c), appState, undo, document, std::move(environment), window.get());
        column->addWidget(bar);
        column->addStretch(1);
        bar->setCanvasSize(640, 360);
        window->resize(1400, 200);
        window->show();
        // Keyboard shortcuts fire only in the active window, so key presses sent before activation
        // would be lost.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // A missing action is reported here by name, and null is returned. EXPECT is used because
    // ASSERT cannot leave a function that returns a value.
    QAction* action(const char* name) const {
        QAction* a = bar->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // Returns null without failing, so a test can also check that a button is absent.
    QToolButton* button(const char* name) const {
        return bar->findChild<QToolButton*>(QString::fromLatin1(name));
    }

    // "Save [Ctrl+S]", "-" for a divider, " (disabled)" for a greyed-out item.
    static QStringList describe(const QMenu* menu) {
        QStringList out;
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator()) {
                out << QStringLiteral("-");
                continue;
            }
            // The part before a tab is the label; the part after it is a key shown as text only.
            QString text = a->text().section(QLatin1Char('\t'), 0, 0);
            QString key = a->shortcut().toString(QKeySequence::PortableText);
            // An item without a shortcut of its own falls back to the key in its text, so
            // "Save\tCtrl+S" and a Save action bound to Ctrl+S both read "Save [Ctrl+S]". This
            // listing cannot tell who handles the key.
            if (key.isEmpty())
                key = a->text().section(QLatin1Char('\t'), 1);
            if (!key.isEmpty())
                text += QStringLiteral(" [") + key + QStringLiteral("]");
            if (!a->isEnabled())
                text += QStringLiteral(" (disabled)");
            out << text;
        }
        return out;
    }

    // These are declared before the window, and members are destroyed in reverse order, so the bar
    // goes away while the managers it was given still exist.
    AppStateManager appState;
    UndoRedoManager undo;
    DocumentManager document;
    AnimationController animation;
    // The two boxes are the live content; tests expect the document to hold 2 elements after an
    // export opens.
    std::vector<CanvasElement> elements{box(100), box(300)};
    std::vector<AudioLayer> layers;
    std::vector<ExportModal::Inputs> recorded;
    // Looking up a name that was never called creates it with 0, so tests can compare any counter
    // directly.
    std::map<std::string, int> calls;
    std::map<std::string, std::vector<bool>> writes;
    std::unique_ptr<QWidget> window;
    CanvasTopBar* bar = nullptr;
};

TEST_F(TopBarTest, MenusHoldTheirEntriesInOrderWithShortcutsAndEnabledStates) {
    make();
    EXPECT_EQ(describe(bar->menu("File")), (QStringList{"Open Project...", "-", "Save [Ctrl+S]",
                                                        "Export Project...", "-", "Quit [Ctrl+Q]"}));
    // Undo and Redo start disabled because the history is still empty.
    EXPECT_EQ(describe(bar->menu("Edit")),
              (QStringList{"Undo [Ctrl+Z] (disabled)", "Redo [Ctrl+Shift+Z] (disabled)", "-", "Cut [Ctrl+X]",
                           "Copy [Ctrl+C]", "Paste [Ctrl+V]"}));
    EXPECT_EQ(describe(bar->menu("View")),
              (QStringList{"Zoom In [Ctrl++]", "Zoom Out [Ctrl+-]", "Zoom to 100% [Ctrl+0]", "-",
                           "Show Grid [Ctrl+G]", "Show Rulers [Ctrl+R]", "-", "Show Inspector [Ctrl+I]",
                           "Show Animation Timeline [Ctrl+T]"}));
    EXPECT_EQ(describe(bar->menu("Help")),
              (QStringList{"Keyboard Shortcuts [Ctrl+/]", "Screen Reader Compatibility",
                           "Screen Reader Testing Checklist", "-", "Help Center"}));

    // The four menu buttons sit left to right in that order.
    const char* order[] = {"top-bar-menu-file", "top-bar-menu-edit", "top-bar-menu-view",
                           "top-bar-menu-help"};
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(button(order[i])->x(), button(order[i + 1])->x());

    // Undo and Redo follow the undo history as it changes.
    undo.saveState(QByteArray("one"));
    EXPECT_TRUE(action("top-bar-undo")->isEnabled());
    EXPECT_FALSE(action("top-bar-redo")->isEnabled());
    // Works on the history directly, as the bar's own undo callback only counts.
    undo.undo(QByteArray("now"));
    EXPECT_TRUE(action("top-bar-redo")->isEnabled());
}

TEST_F(TopBarTest, EveryAdvertisedShortcutReachesItsHandler) {
    // Created before the bar, so that warnings given while its shortcuts are set up are captured
    // as well.
    MessageCapture messages;
    make();
    // Known starting values for the toggles. Rulers start off and the others on, so the inverse is
    // tested in both directions.
    bar->setShowGrid(true);
    bar->setShowRulers(false);
    bar->setInspectorVisible(true);
    bar->setShowAnimationPreview(true);
    // Without a saved state Undo would be disabled and Ctrl+Z would reach no handler.
    undo.saveState(QByteArray("one"));

    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* handler;
    };
    // Zoom In is listed twice because Ctrl+= has to work too: on many layouts the plus sign needs
    // Shift.
    const KeyCase cases[] = {
        {Qt::Key_S, Qt::ControlModifier, "save"},       {Qt::Key_Z, Qt::ControlModifier, "undo"},
        {Qt::Key_X, Qt::ControlModifier, "cut"},        {Qt::Key_C, Qt::ControlModifier, "copy"},
        {Qt::Key_V, Qt::ControlModifier, "paste"},      {Qt::Key_Plus, Qt::ControlModifier, "zoomIn"},
        {Qt::Key_Equal, Qt::ControlModifier, "zoomIn"}, {Qt::Key_Minus, Qt::ControlModifier, "zoomOut"},
        {Qt::Key_0, Qt::ControlModifier, "zoomReset"},
    };
    for (const KeyCase& k : cases) {
        SCOPED_TRACE(k.handler);
        // The count is compared with its value before the key press, since zoomIn goes from 0 to 1
        // and later from 1 to 2.
        const int before = calls[k.handler];
        QTest::keyClick(window.get(), k.key, k.modifiers);
        EXPECT_EQ(calls[k.handler], before + 1);
    }
    // Redo became possible through the undo history, not through the key.
    undo.undo(QByteArray("now"));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls["redo"], 1);

    // The toggles write the inverse of what they show.
    QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(writes["grid"], std::vector<bool>{false});
    EXPECT_EQ(writes["rulers"], std::vector<bool>{true});
    EXPECT_EQ(writes["inspector"], std::vector<bool>{false});
    EXPECT_EQ(writes["timeline"], std::vector<bool>{false});

    // Help has no callback for this entry; the effect is read from the application state.
    QTest::keyClick(window.get(), Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::keyboardShortcuts);
    EXPECT_TRUE(appState.isDocumentationVisible());

    // Qt logs an ambiguous shortcut when two enabled actions claim the same key, and then triggers
    // neither in the normal way.
    EXPECT_EQ(messages.containing(QStringLiteral("Ambiguous")), 0) << messages.lines.join('\n').toStdString();
}

TEST_F(TopBarTest, UndoShortcutDoesNothingWhileThereIsNothingToUndo) {
    make();
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calls["undo"], 0);
    EXPECT_EQ(calls["redo"], 0);
    // The same key now works, which shows that the earlier zeros came from the disabled action and
    // not from keys that missed the window. A count of exactly 1 also rules out a delayed first
    // press.
    undo.saveState(QByteArray("one"));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(calls["undo"], 1);
}

TEST_F(TopBarTest, KeysOfTheApplicationMenuBarAreShownButLeftToIt) {
    EditorEnvironment environment;
    // Save, Cut and the help key are claimed by the application; Copy is left out on purpose as
    // the control case.
    environment.applicationShortcuts = {QKeySequence(Qt::CTRL | Qt::Key_S),
                                        QKeySequence(Qt::CTRL | Qt::Key_X),
                                        QKeySequence(Qt::CTRL | Qt::Key_Slash)};
    make(environment);
    // The action gives up its shortcut but keeps the key visible as text after a tab, in the
    // platform's own notation. Keeping both would make the key ambiguous with the application's
    // menu bar.
    EXPECT_TRUE(action("top-bar-save")->shortcuts().isEmpty());
    EXPECT_EQ(action("top-bar-save")->text(),
              QStringLiteral("Save\t") +
                  QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText));
    EXPECT_TRUE(action("top-bar-cut")->shortcuts().isEmpty());
    EXPECT_FALSE(action("top-bar-copy")->shortcuts().isEmpty());
    // No menu bar exists in this test, so Ctrl+S reaches nobody. Ctrl+C, sent the same way, proves
    // that the window does receive keys.
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(calls["save"], 0);
    EXPECT_EQ(calls["copy"], 1);
    // Chosen from the menu, the item still runs its own handler.
    action("top-bar-save")->trigger();
    EXPECT_EQ(calls["save"], 1);
}

TEST_F(TopBarTest, MenuItemsCallTheirCallbacksAndHelpTexts) {
    make();
    const std::pair<const char*, const char*> items[] = {
        {"top-bar-open-project", "open"},
        {"top-bar-save", "save"},
        {"top-bar-export-project", "saveAs"},
        {"top-bar-cut", "cut"},
        {"top-bar-copy", "copy"},
        {"top-bar-paste", "paste"},
        {"top-bar-zoom-in", "zoomIn"},
        {"top-bar-zoom-out", "zoomOut"},
        {"top-bar-zoom-reset", "zoomReset"},
        {"top-bar-help-center", "help"},
    };
    // Every entry has its own handler name, so a count of exactly 1 also shows that no other item
    // called it.
    for (const auto& [name, handler] : items) {
        SCOPED_TRACE(name);
        action(name)->trigger();
        EXPECT_EQ(calls[handler], 1);
    }
    // The help texts go through the shared application state, not through callbacks.
    action("top-bar-screen-reader-checklist")->trigger();
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::voiceOverTestingChecklist);
    EXPECT_TRUE(appState.isDocumentationVisible());
    // Another text while the overlay shows switches it.
    action("top-bar-screen-reader-compatibility")->trigger();
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::voiceOverCompatibility);
    action("top-bar-keyboard-shortcuts")->trigger();
    EXPECT_EQ(appState.activeDocumentationType(), DocumentationType::keyboardShortcuts);

    // Toggles show the bound values and write through.
    bar->setShowRulers(true);
    EXPECT_TRUE(action("top-bar-show-rulers")->isChecked());
    // Triggering unchecks the action, and the value written is the new one: shown true, so false
    // is written.
    action("top-bar-show-rulers")->trigger();
    EXPECT_EQ(writes["rulers"], std::vector<bool>{false});
}

// The parameter is an index into exportEntries(), so each menu entry runs as a separate test.
class ExportEntryTest : public TopBarTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ExportEntryTest, EntryOpensTheDialogOnItsFormatWithTheLiveContent) {
    Project project;
    project.timelineLength = 2.5;
    make();
    // Supplies the timeline length of 2.5 that the dialog inputs must carry further down.
    bar->setProject(project);
    const CanvasTopBar::ExportEntry& entry = CanvasTopBar::exportEntries()[GetParam()];
    SCOPED_TRACE(entry.text.toStdString());
    QAction* a = bar->exportMenu()->findChild<QAction*>(entry.objectName);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), entry.text);

    // Disabled entries end here: triggering one would open nothing, so the checks on the inputs do
    // not apply.
    if (entry.format == ExportFormat::gif()) {
        // The engine refuses GIF: the entry is shown disabled with the reason.
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->toolTip(), *ExportSettings::unavailableReason(ExportFormat::gif()));
        EXPECT_TRUE(a->toolTip().contains(QStringLiteral("cannot write GIF")));
        // Qt menus hide the tooltips of their actions unless this is switched on, and then the
        // reason could not be read.
        EXPECT_TRUE(qobject_cast<QMenu*>(a->parent())->toolTipsVisible());
        return;
    }
    EXPECT_TRUE(a->isEnabled());
    a->trigger();
    ASSERT_EQ(recorded.size(), 1u);
    // Refers to the recorded inputs themselves; nothing more is recorded in this test, so the
    // reference stays valid.
    const ExportModal::Inputs& in = recorded.back();
    EXPECT_EQ(in.initialFormat, entry.format);
    EXPECT_EQ(bar->exportModalInitialFormat(), entry.format);
    // True although the recording factory returned no dialog: the flag follows the request to
    // export.
    EXPECT_TRUE(bar->isShowingExportModal());
    EXPECT_EQ(in.canvasWidth, 640);
    EXPECT_EQ(in.canvasHeight, 360);
    ASSERT_TRUE(in.timelineLength.has_value());
    EXPECT_DOUBLE_EQ(*in.timelineLength, 2.5);

    // The editor's document manager got the content before the dialog opened.
    EXPECT_EQ(document.canvasElements().size(), 2u);
    EXPECT_EQ(document.canvasWidth(), 640.0);
    EXPECT_EQ(document.canvasHeight(), 360.0);

    // The dialog reads the content when it asks, not a copy from the opening.
    elements.push_back(box(500));
    EXPECT_EQ(in.getCanvasElements()->size(), 3u);
    // The address is compared, so a copy of the controller would fail.
    EXPECT_EQ(in.getAnimationController(), &animation);
    EXPECT_TRUE(in.getAudioLayers()->empty());

    // The real dialog opens with what the entry promised.
    ExportModal modal(in);
    const ExportSettings& s = modal.settings();
    auto* profile = modal.findChild<QComboBox*>(QStringLiteral("video-format-picker"));
    ASSERT_NE(profile, nullptr);
    // Three kinds of entry lead to three states. A ProRes entry is stored as video plus a profile,
    // an image entry as a sequence plus its image format, and whatever remains is standard video
    // without a profile.
    if (const auto proRes = entry.format.proResProfile()) {
        EXPECT_EQ(s.selectedFormat, ExportFormat::video());
        EXPECT_EQ(s.selectedProResProfile, ExportSettings::proResProfileOf(*proRes));
        EXPECT_EQ(profile->currentText(), entry.text);
        // The profile travels separately, so the requested format is plain video even for a ProRes
        // entry.
        EXPECT_EQ(s.requestFormat(), ExportFormat::video());
    } else if (entry.format.imageFormat()) {
        EXPECT_EQ(s.selectedFormat.kind(), ExportFormat::Case::imageSequence);
        EXPECT_EQ(s.selectedImageFormat, *entry.format.imageFormat());
    } else {
        EXPECT_EQ(s.selectedFormat, ExportFormat::video());
        EXPECT_FALSE(s.selectedProResProfile.has_value());
        EXPECT_EQ(profile->currentText(), QStringLiteral("Standard MP4"));
    }
}

// The range stops before size(), and a newly added entry is covered without any change here.
INSTANTIATE_TEST_SUITE_P(AllEntries, ExportEntryTest,
                         ::testing::Range(std::size_t(0), CanvasTopBar::exportEntries().size()));

TEST_F(TopBarTest, ExportMenuLayout) {
    make();
    EXPECT_EQ(button("top-bar-export")->toolTip(), QStringLiteral("Export Project"));
    // Submenus appear by their title alone; their contents are listed separately below.
    EXPECT_EQ(describe(bar->exportMenu()),
              (QStringList{"Export...", "-", "Quick Export as Video", "Quick Export as GIF (disabled)",
                           "Export as Image Sequence", "-", "Export Project File"}));
    auto* video = bar->exportMenu()->findChild<QMenu*>(QStringLiteral("export-menu-video"));
    // "ProRes Options:" is a heading made from a disabled item, which is why it carries the mark.
    EXPECT_EQ(describe(video),
              (QStringList{"Standard MP4", "-", "ProRes Options: (disabled)", "ProRes 422 Proxy",
                           "ProRes 422 LT", "ProRes 422", "ProRes 422 HQ", "ProRes 4444", "ProRes 4444 XQ"}));
    auto* sequence = bar->exportMenu()->findChild<QMenu*>(QStringLiteral("export-menu-image-sequence"));
    EXPECT_EQ(describe(sequence), (QStringList{"PNG Sequence", "JPEG Sequence"}));
    auto* projectFile = bar->exportMenu()->findChild<QMenu*>(QStringLiteral("export-menu-project-file"));
    EXPECT_EQ(describe(projectFile), (QStringList{"Tavrello Project (.quennet)"}));
}

TEST_F(TopBarTest, ProjectFileEntryCallsSaveAsWithoutTheDialog) {
    make();
    QAction* native = bar->exportMenu()->findChild<QAction*>(QStringLiteral("export-menu-project"));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->toolTip(),
              QStringLiteral("Export as a Tavrello native project file that can be reopened later"));
    // This entry bypasses the export dialog: the save-as handler runs once, and neither the flag
    // nor the recorded inputs change.
    native->trigger();
    EXPECT_EQ(calls["saveAs"], 1);
    EXPECT_FALSE(bar->isShowingExportModal());
    EXPECT_TRUE(recorded.empty());
}

TEST_F(TopBarTest, DismissResetsTheFormatForTheNextExport) {
    make();
    // PNG is chosen because it differs from the default, so the reset to video can be seen.
    bar->exportMenu()->findChild<QAction*>(QStringLiteral("export-menu-png-sequence"))->trigger();
    ASSERT_EQ(recorded.size(), 1u);
    // Stands in for closing the dialog, as the recording factory never created one.
    recorded.back().onDismiss();
    EXPECT_FALSE(bar->isShowingExportModal());
    EXPECT_EQ(bar->exportModalInitialFormat(), ExportFormat::video());
    bar->exportMenu()->findChild<QAction*>(QStringLiteral("export-menu-export"))->trigger();
    // back() is now the second opening, not the PNG one.
    EXPECT_EQ(recorded.back().initialFormat, ExportFormat::video());
}

TEST_F(TopBarTest, TheRealDialogOpensAndItsCloseButtonEndsTheSheet) {
    // No factory is supplied, so the bar creates its own ExportModal.
    make({}, false);
    bar->exportMenu()->findChild<QAction*>(QStringLiteral("export-menu-jpeg-sequence"))->trigger();
    // A guarded pointer becomes null when the dialog is deleted, so the test can watch for
    // deletion without touching freed memory.
    QPointer<QDialog> dialog = bar->exportDialog();
    ASSERT_TRUE(dialog);
    auto* modal = qobject_cast<ExportModal*>(dialog.data());
    ASSERT_NE(modal, nullptr);
    EXPECT_TRUE(modal->isVisible());
    EXPECT_EQ(modal->settings().selectedImageFormat, ImageFormat::jpeg);
    QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("export-modal-close")), Qt::LeftButton);
    EXPECT_FALSE(bar->isShowingExportModal());
    EXPECT_EQ(bar->exportModalInitialFormat(), ExportFormat::video());
    // Closing clears the flag at once, but the dialog itself is deleted later from the event loop,
    // which qWaitFor keeps running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));

    // Escape closes it the same way.
    bar->exportMenu()->findChild<QAction*>(QStringLiteral("export-menu-standard-mp4"))->trigger();
    dialog = bar->exportDialog();
    ASSERT_TRUE(dialog);
    // QDialog answers the Escape key with reject(), so calling it directly follows that path
    // without needing keyboard focus.
    dialog->reject();
    EXPECT_FALSE(bar->isShowingExportModal());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
}

// A project name as stored and the title expected for it; {U} and {u} in the text stand for the
// sample identifier below.
struct NameCase {
    const char* stored;
    const char* shown;
};

// Sample identifier in the usual 8-4-4-4-12 form, written in upper case; the {u} marker inserts it
// in lower case.
const char* const U = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";

class ProjectNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ProjectNameTest, CleanedAsShown) {
    QString stored = QString::fromUtf8(GetParam().stored);
    // QString::replace is case-sensitive by default, so the two markers stay distinct.
    stored.replace(QStringLiteral("{U}"), QString::fromLatin1(U));
    stored.replace(QStringLiteral("{u}"), QString::fromLatin1(U).toLower());
    QString shown = QString::fromUtf8(GetParam().shown);
    // Only the upper-case marker is needed here, since the lower-case identifier never survives
    // into an expected title.
    shown.replace(QStringLiteral("{U}"), QString::fromLatin1(U));
    EXPECT_EQ(CanvasTopBar::displayProjectName(stored), shown);
}

// Identifier, extension and trailing number can combine: "Intro 12 {U}" loses the identifier and
// then the 12. A number goes only after a space, so "Scene2" stays, and "2024 Reel" keeps its
// leading one. An identifier is removed only at the end and only if something precedes it. The
// extension must be lower case, and a name that is nothing but the extension becomes empty.
INSTANTIATE_TEST_SUITE_P(
    Names, ProjectNameTest,
    ::testing::Values(NameCase{"Promo_{U}", "Promo"}, NameCase{"Promo {U}", "Promo"},
                      NameCase{"Promo-{U}", "Promo"}, NameCase{"Promo--{U}", "Promo"},
                      NameCase{"Promo_{u}", "Promo"}, NameCase{"Promo - {U}", "Promo -"},
                      NameCase{"Promo_-_{U}", "Promo_-"}, NameCase{"Promo_{U}.vorkel", "Promo"},
                      NameCase{"Promo.VORKEL", "Promo.VORKEL"}, NameCase{"Scene 2", "Scene"},
                      NameCase{"Scene2", "Scene2"}, NameCase{"2024 Reel", "2024 Reel"},
                      NameCase{"Intro 12 {U}", "Intro"}, NameCase{"{U}", "{U}"},
                      NameCase{"Before {U} after", "Before {U} after"}, NameCase{"  Spaced  ", "Spaced"},
                      NameCase{"", ""}, NameCase{".vorkel", ""}));

TEST_F(TopBarTest, TitleBackButtonAndTheRightHandButtons) {
    make();
    // The setter takes the stored name; the label must show the cleaned one.
    bar->setProjectName(QStringLiteral("Promo_") + QString::fromLatin1(U));
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Promo"));
    EXPECT_EQ(bar->objectName(), QStringLiteral("canvas-top-bar"));
    EXPECT_EQ(bar->accessibleName(), QStringLiteral("Design Canvas Navigation Bar"));

    QToolButton* back = button("top-bar-close");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to Home"));
    EXPECT_EQ(back->accessibleName(), QStringLiteral("Back to Home"));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(calls["close"], 1);

    EXPECT_EQ(button("top-bar-media-library")->toolTip(), QStringLiteral("Open Media Library"));
    EXPECT_EQ(button("top-bar-media-library")->text(), QStringLiteral("Media"));
    QTest::mouseClick(button("top-bar-media-library"), Qt::LeftButton);
    QTest::mouseClick(button("top-bar-camera"), Qt::LeftButton);
    EXPECT_EQ(calls["media"], 1);
    EXPECT_EQ(calls["camera"], 1);
    // The camera button is the one here that has no tooltip.
    EXPECT_TRUE(button("top-bar-camera")->toolTip().isEmpty());
    // Without the application's views, their places stay empty.
    EXPECT_EQ(button("top-bar-preferences"), nullptr);
}

TEST_F(TopBarTest, ApplicationViewsTakeTheirPlacesAndPreferencesOpen) {
    EditorEnvironment environment;
    // The factories below fill these locals by reference: the help types while make() builds the
    // bar, the sheet only on the click further down.
    std::vector<DocumentationType> helpTypes;
    QPointer<QDialog> sheet;
    environment.documentationButton = [&](DocumentationType type, QWidget* parent) -> QWidget* {
        helpTypes.push_back(type);
        auto* b = new QToolButton(parent);
        // The name is built from the enum's number, so the "help-0" and "help-1" expected below
        // depend on the values of the two help types.
        b->setObjectName(QStringLiteral("help-%1").arg(int(type)));
        return b;
    };
    environment.accountControl = [](QWidget* parent) -> QWidget* {
        auto* w = new QToolButton(parent);
        w->setObjectName(QStringLiteral("account"));
        return w;
    };
    // The dialog is returned hidden; showing it is the bar's job, which the visibility check
    // confirms.
    environment.preferences = [&](QWidget* parent) -> QDialog* {
        sheet = new QDialog(parent);
        return sheet;
    };
    make(environment);
    // Also fixes the order in which the bar asks for the buttons.
    EXPECT_EQ(helpTypes, (std::vector<DocumentationType>{DocumentationType::keyboardShortcuts,
                                                         DocumentationType::voiceOverCompatibility}));
    // Left to right: help buttons, media, camera, export, preferences, account.
    const char* order[] = {"help-0",         "help-1",         "top-bar-media-library",
                           "top-bar-camera", "top-bar-export", "top-bar-preferences",
                           "account"};
    // Compares each neighbouring pair, so the first one out of order is named in the failure.
    for (int i = 0; i + 1 < int(std::size(order)); ++i)
        EXPECT_LT(button(order[i])->x(), button(order[i + 1])->x()) << order[i];

    EXPECT_EQ(button("top-bar-preferences")->toolTip(), QStringLiteral("Preferences"));
    QTest::mouseClick(button("top-bar-preferences"), Qt::LeftButton);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(bar->isShowingPreferences());
    // Any way of finishing the dialog must clear the flag, or the bar would go on reporting it as
    // open; deletion follows from the event loop.
    sheet->reject();
    EXPECT_FALSE(bar->isShowingPreferences());
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }));
}

TEST_F(TopBarTest, ExportKeepsTheCanvasSettingsStoreOfTheDocumentManager) {
    make();
    // The smallest store that compiles: its contents do not matter, as only its address is
    // compared.
    struct Store : CanvasPreferencesStore {
        CanvasPreferences canvasPreferences() const override { return {}; }
        void setCanvasPreferences(const CanvasPreferences&) override {}
    } store;
    // Installs the store before the export, which then hands the live content to the same document
    // manager.
    document.configure({}, nullptr, Project{}, {}, &store, QSizeF(100, 100));
    bar->exportMenu()->findChild<QAction*>(QStringLiteral("export-menu-export"))->trigger();
    EXPECT_EQ(document.preferences(), &store);
    // Shows that the content really was handed over, so the unchanged store is not just the result
    // of an export that did nothing.
    EXPECT_EQ(document.canvasElements().size(), 2u);
}

} // namespace
