// The canvas and element context menus: their entries for each state, what each entry does
// and the one undo step it records, the colour table, and the QMenu built from the entries.
#include "CanvasLogCapture.h"
#include "EditorFixture.h"

#include "canvas/CanvasContextMenus.h"
#include "canvas/CanvasSurface.h"
#include "canvas/DesignCanvas.h"
#include "canvas/DesignCanvasController.h"
#include "canvas_views/CanvasElementView.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace tavrello;
using namespace tavrello::test;

namespace {

// Builds a test element around its centre point, not its corner. Each one is 80 by 40, and
// everything the constructor isn't given here keeps its default, so a test sets rotation or
// opacity itself when it matters.
CanvasElement element(CanvasElement::ElementType type, QPointF centre, const QString& name) {
    return CanvasElement(type, centre, QSizeF(80, 40), name);
}

// The titles of a menu level, dividers as "—".
QStringList titles(const ContextMenuEntries& entries) {
    QStringList out;
    for (const ContextMenuEntry& e : entries)
        out << (e.kind == ContextMenuEntry::Kind::divider ? QStringLiteral("—") : e.title);
    return out;
}

// Looks an entry up by title, nested ones included: callers pass a whole menu and still get "25%"
// or "Zoom In" from a submenu. A missing title throws, which fails the test with the title in the
// message instead of dereferencing null. The result refers into the list, so keep the list in a
// variable if the reference outlives the statement.
const ContextMenuEntry& entry(const ContextMenuEntries& entries, const QString& title) {
    const ContextMenuEntry* found = ContextMenuEntry::find(entries, title);
    if (!found)
        throw std::runtime_error("no entry " + title.toStdString());
    return *found;
}

// Runs an entry's action as a user's choice would. ASSERT_TRUE in a void helper leaves only the
// helper, so after a failure here the calling test still goes on to its next line. A menu built
// inside the call's argument stays alive until the action has returned.
void choose(const ContextMenuEntries& entries, const QString& title) {
    const ContextMenuEntry& e = entry(entries, title);
    ASSERT_TRUE(e.action) << title.toStdString();
    e.action();
}

class ContextMenuTest : public ControllerFixture {
protected:
    // Replaces the project's elements and then empties the log, so undo steps and change marks
    // read later come only from what the test does after loading. The elements keep their ids,
    // which lets tests select by the id of their own copy.
    void load(std::vector<CanvasElement> elements) {
        ProjectData data;
        data.elements = std::move(elements);
        c->applyProjectData(data);
        log.lines.clear();
    }

    // The display names in canvas order, so a comparison checks the order of the elements as well
    // as which ones are there.
    QStringList names() const {
        QStringList out;
        for (const CanvasElement& e : c->canvasElements())
            out << e.displayName;
        return out;
    }

    // undoSteps and changeMarks read the recorded step names out of these lines. Clear them before
    // an action whose steps are to be counted alone.
    MessageCapture log;
};

} // namespace

TEST_F(ContextMenuTest, CanvasMenuEntriesFollowTheState) {
    // The part of the menu that doesn't depend on the state. Each case adds its own tail: with
    // nothing selected, 7 common titles and 5 more make 12, and a selection adds "Deselect All"
    // for 13.
    const QStringList common{"Add Rectangle", "Add Ellipse", "Add Text", "—", "Grid Settings", "—", "View"};
    struct Case {
        const char* state;
        int elements;
        bool selected;
        QStringList tail;
    };
    // The selected case must stay last: each pass replaces the elements, and the checks after the
    // loop build their menu from the state the last pass leaves.
    const Case cases[] = {
        {"empty canvas", 0, false, {}},
        {"elements, nothing selected", 2, false, {"—", "Select Tool", "Select All", "—", "Clear Canvas"}},
        {"an element selected",
         2,
         true,
         {"—", "Select Tool", "Select All", "Deselect All", "—", "Clear Canvas"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        std::vector<CanvasElement> elements;
        for (int i = 0; i < k.elements; ++i)
            elements.push_back(element(CanvasElement::ElementType::rectangle, QPointF(100 + 50 * i, 100),
                                       QStringLiteral("Box %1").arg(i)));
        // Passes a copy, because the id of the first element is still needed below for the
        // selection.
        load(elements);
        if (k.selected)
            c->selectElement(elements.front().id);
        EXPECT_EQ(titles(canvasContextMenu(*c)), common + k.tail);
    }

    const ContextMenuEntries menu = canvasContextMenu(*c);
    EXPECT_EQ(titles(entry(menu, "Grid Settings").submenu),
              QStringList({"Show Grid", "Snap to Grid", "Grid Size", "—", "Keyboard Shortcuts:",
                           "Ctrl+G: Toggle Grid", "Ctrl+Shift+G: Toggle Snap to Grid"}));
    for (const char* text : {"Keyboard Shortcuts:", "Ctrl+G: Toggle Grid"}) {
        // A caption sits among the entries like any other and is found by title, but it has no
        // action, so passing one to choose would fail there.
        const ContextMenuEntry& caption = entry(menu, QString::fromUtf8(text));
        EXPECT_EQ(caption.kind, ContextMenuEntry::Kind::caption);
        EXPECT_FALSE(caption.action);
    }
    EXPECT_EQ(titles(entry(menu, "View").submenu),
              QStringList({"Center Content", "Zoom In", "Zoom Out", "Reset Zoom"}));
    EXPECT_EQ(entry(menu, "Zoom In").shortcut, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(entry(menu, "Reset Zoom").shortcut, QKeySequence(Qt::CTRL | Qt::Key_0));
    EXPECT_EQ(entry(menu, "Add Rectangle").symbol, "rectangle");
    EXPECT_EQ(entry(menu, "Clear Canvas").symbol, "xmark.square");
}

TEST_F(ContextMenuTest, GridEntriesChangeTheViewWithoutAnUndoStep) {
    load({element(CanvasElement::ElementType::rectangle, QPointF(100, 100), "Box")});
    // 16 matches none of the presets, so the first check expects no checkmark at all. Choosing 20
    // then marks the second entry, and 40 moves the mark to the third.
    c->setGridSize(16);
    // Builds a fresh menu on each call, because the checkmarks are fixed when the entries are
    // made. A list kept from before a choice would still show the old size.
    auto checks = [&] {
        QList<bool> out;
        const ContextMenuEntries menu = canvasContextMenu(*c);
        for (const ContextMenuEntry& e : entry(menu, "Grid Size").submenu)
            out << (e.symbol == QLatin1String("checkmark"));
        return out;
    };
    EXPECT_EQ(checks(), QList<bool>({false, false, false}));
    choose(canvasContextMenu(*c), "Medium (20px)");
    EXPECT_EQ(c->gridSize(), 20.0);
    EXPECT_EQ(checks(), QList<bool>({false, true, false}));
    choose(canvasContextMenu(*c), "Large (40px)");
    EXPECT_EQ(checks(), QList<bool>({false, false, true}));

    // The starting values are read, not assumed, so the test holds whatever the defaults are: each
    // entry must flip its own setting once.
    const bool grid = c->showGrid();
    const bool snap = c->snapToGridEnabled();
    EXPECT_EQ(entry(canvasContextMenu(*c), "Show Grid").checked, grid);
    choose(canvasContextMenu(*c), "Show Grid");
    choose(canvasContextMenu(*c), "Snap to Grid");
    EXPECT_EQ(c->showGrid(), !grid);
    EXPECT_EQ(c->snapToGridEnabled(), !snap);
    EXPECT_EQ(entry(canvasContextMenu(*c), "Snap to Grid").checked, !snap);

    // Covers all four choices above. Grid settings belong to the view, so they leave no undo step,
    // no change mark and no unsaved changes in the document.
    EXPECT_TRUE(undoSteps(log).isEmpty());
    EXPECT_TRUE(changeMarks(log).isEmpty());
    EXPECT_FALSE(c->documentManager().hasUnsavedChanges());
}

TEST_F(ContextMenuTest, ElementsAreCreatedAtThePointerAsOneStepEach) {
    load({element(CanvasElement::ElementType::rectangle, QPointF(300, 300), "Box")});

    // No pointer over the canvas: nothing is added and no step recorded.
    c->setCurrentMousePosition(std::nullopt);
    choose(canvasContextMenu(*c), "Add Rectangle");
    EXPECT_EQ(c->canvasElements().size(), 1u);
    EXPECT_TRUE(undoSteps(log).isEmpty());

    // One "Add" entry with the element it must create. The action is the name expected for both
    // the undo step and the change mark.
    struct Case {
        const char* entry;
        CanvasElement::ElementType type;
        QSizeF size;
        Color color;
        const char* name;
        const char* action;
    };
    // The order counts. The passes build on one another, so the names after the undo follow this
    // order, and text comes last because the checks after the loop expect its editing to be open.
    const Case cases[] = {
        {"Add Rectangle", CanvasElement::ElementType::rectangle, QSizeF(150, 100), Color::rgba(0.2, 0.5, 0.9),
         "Rectangle", "Create Rectangle"},
        {"Add Ellipse", CanvasElement::ElementType::ellipse, QSizeF(100, 100), Color::rgba(0.3, 0.7, 0.3),
         "Ellipse", "Create Ellipse"},
        {"Add Text", CanvasElement::ElementType::text, QSizeF(200, 50), Color::rgba(0.1, 0.1, 0.1), "Text",
         "Create Text"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        // Cleared in each pass, so the one-item lists expected below prove that this creation
        // alone recorded exactly one step and one mark.
        log.lines.clear();
        const std::size_t before = c->canvasElements().size();
        // Counted against the size before the choice because the stack isn't reset between passes:
        // every creation must raise it by one.
        const qsizetype undoBefore = c->undoRedoManager().undoStack().size();
        // The pointer 50 points below the canvas's top edge: the element's centre goes
        // there, under the pointer.
        const ContextMenuEntries menu = canvasContextMenu(*c);
        // Set after the menu is built. In the first pass the menu is made while there is no
        // pointer, yet the element lands at (100, 50), so the action reads the pointer when it is
        // chosen and not when the entries are made.
        c->setCurrentMousePosition(QPointF(100, 50));
        choose(menu, k.entry);
        ASSERT_EQ(c->canvasElements().size(), before + 1);
        const CanvasElement& made = c->canvasElements().back();
        EXPECT_EQ(made.type, k.type);
        EXPECT_EQ(made.position, QPointF(100, 50));
        EXPECT_EQ(made.size, k.size);
        EXPECT_EQ(made.color, k.color);
        EXPECT_EQ(made.displayName, k.name);
        // The text and font size are expected on the shapes too, not only on the text element.
        EXPECT_EQ(made.text, "Text");
        EXPECT_EQ(made.fontSize, 16.0);
        EXPECT_EQ(made.rotation, 0.0);
        EXPECT_EQ(made.opacity, 1.0);
        EXPECT_TRUE(made.isAspectRatioLocked);
        EXPECT_FALSE(made.assetURL);
        EXPECT_EQ(c->selectedElementId(), made.id);
        EXPECT_EQ(undoSteps(log), QStringList{k.action});
        EXPECT_EQ(changeMarks(log), QStringList{k.action});
        EXPECT_EQ(c->undoRedoManager().undoStack().size(), undoBefore + 1);
    }
    // Left over from the last pass: adding text also opens the new element for editing, with its
    // initial text.
    EXPECT_TRUE(c->isEditingText());
    EXPECT_EQ(c->editingText(), "Text");

    // Each creation is undone on its own.
    c->performUndo();
    EXPECT_EQ(names(), QStringList({"Box", "Rectangle", "Ellipse"}));
}

TEST_F(ContextMenuTest, SelectionAndToolEntries) {
    load({element(CanvasElement::ElementType::rectangle, QPointF(100, 100), "A"),
          element(CanvasElement::ElementType::ellipse, QPointF(200, 100), "B"),
          element(CanvasElement::ElementType::text, QPointF(300, 100), "C")});
    const QUuid first = c->canvasElements()[0].id;
    // Starts from the third element and a drawing tool, so "Select All" and "Select Tool" each
    // have something to change. If the first element were already selected, an entry that did
    // nothing would pass.
    c->selectElement(c->canvasElements()[2].id);
    c->setSelectedTool(DesignTool::rectangle);

    choose(canvasContextMenu(*c), "Select Tool");
    EXPECT_EQ(c->selectedTool(), DesignTool::select);
    // Only one element can be selected: "Select All" selects the first.
    choose(canvasContextMenu(*c), "Select All");
    EXPECT_EQ(c->selectedElementId(), first);
    choose(canvasContextMenu(*c), "Deselect All");
    // The selected id and the separate copy of the selected element must both be cleared, while
    // the three elements themselves stay.
    EXPECT_FALSE(c->selectedElementId());
    EXPECT_FALSE(c->selectedElement());
    EXPECT_EQ(c->canvasElements().size(), 3u);
    EXPECT_TRUE(undoSteps(log).isEmpty());
}

TEST_F(ContextMenuTest, ViewEntriesZoomAndCentre) {
    load({});
    // One list serves the whole test, since these actions work on the controller's current state
    // each time they run.
    const ContextMenuEntries menu = canvasContextMenu(*c);
    choose(menu, "Zoom In");
    // A step in multiplies the zoom by 1.25 and a step out takes that back: 1 goes to 1.25, then
    // to 1, then to 0.8. The comparison allows for rounding, while "Reset Zoom" must give exactly
    // 1.
    EXPECT_DOUBLE_EQ(c->zoom(), 1.25);
    choose(menu, "Zoom Out");
    choose(menu, "Zoom Out");
    EXPECT_DOUBLE_EQ(c->zoom(), 0.8);
    choose(menu, "Reset Zoom");
    EXPECT_EQ(c->zoom(), 1.0);
    // Moves the view away first, so that centring has an offset to remove. The canvas is empty
    // here, and centring it must bring the offset back to zero.
    c->panCanvas(QSizeF(40, -30));
    c->endPan();
    choose(menu, "Center Content");
    EXPECT_EQ(c->viewportOffset(), QSizeF(0, 0));
}

TEST_F(ContextMenuTest, ClearCanvasIsOneStepAndUndoRestoresTheDesign) {
    CanvasElement box = element(CanvasElement::ElementType::rectangle, QPointF(100, 100), "Box");
    ProjectData data;
    data.elements = {box, element(CanvasElement::ElementType::text, QPointF(200, 200), "Title")};
    // The track belongs to the box through its name, the element's id text followed by
    // "_position".
    data.tracks = {TrackData{uuidText(box.id) + "_position",
                             "CGPoint",
                             {{0.0, "{100.0,100.0}", "linear"}, {2.0, "{300.0,300.0}", "linear"}}}};
    c->applyProjectData(data);
    c->selectElement(box.id);
    // Makes sure the track really was loaded. Without this, the count of zero after clearing would
    // prove nothing.
    ASSERT_GT(c->animationController().trackCount(), 0u);
    log.lines.clear();

    choose(canvasContextMenu(*c), "Clear Canvas");
    EXPECT_TRUE(c->canvasElements().empty());
    EXPECT_EQ(c->animationController().trackCount(), 0u);
    EXPECT_FALSE(c->selectedElementId());
    EXPECT_EQ(undoSteps(log), QStringList{"Clear Canvas"});
    EXPECT_EQ(changeMarks(log), QStringList{"Clear Canvas"});
    // Counts the whole log line, so clearing must report itself exactly once.
    EXPECT_EQ(
        log.lines.count(QString::fromUtf8("🧹 Canvas cleared. All elements and animation tracks removed.")),
        1);

    c->performUndo();
    EXPECT_EQ(names(), QStringList({"Box", "Title"}));
}

TEST_F(ContextMenuTest, ElementMenuEntriesByKind) {
    const QStringList head{"Duplicate", "Delete", "—"};
    const QStringList tail{"Color", "Opacity"};
    struct Case {
        CanvasElement::ElementType type;
        bool textEntries;
    };
    // Only text gets the two extra entries, which sit between the divider and "Color". The other
    // four kinds must show the same five titles.
    for (const Case k :
         {Case{CanvasElement::ElementType::rectangle, false},
          Case{CanvasElement::ElementType::ellipse, false}, Case{CanvasElement::ElementType::text, true},
          Case{CanvasElement::ElementType::image, false}, Case{CanvasElement::ElementType::video, false}}) {
        SCOPED_TRACE(CanvasElement::rawValue(k.type).toStdString());
        const CanvasElement e = element(k.type, QPointF(50, 50), "E");
        load({e});
        const ContextMenuEntries menu = elementContextMenu(*c, e, c->canvasElements());
        const QStringList middle = k.textEntries ? QStringList{"Edit Text", "Text Alignment"} : QStringList{};
        EXPECT_EQ(titles(menu), head + middle + tail);
        EXPECT_EQ(titles(entry(menu, "Color").submenu),
                  QStringList({"Red", "Blue", "Green", "Orange", "Purple", "Black"}));
        EXPECT_EQ(titles(entry(menu, "Opacity").submenu), QStringList({"100%", "75%", "50%", "25%"}));
        if (k.textEntries) {
            EXPECT_EQ(titles(entry(menu, "Text Alignment").submenu),
                      QStringList({"Left", "Center", "Right"}));
        }
    }
    // The element left by the last pass, a video. The entries checked from here on are ones that
    // all the kinds share.
    const CanvasElement e = c->canvasElements().front();
    const ContextMenuEntries menu = elementContextMenu(*c, e, c->canvasElements());
    const ContextMenuEntry& quarter = entry(menu, "25%");
    EXPECT_EQ(quarter.symbol, "circle.fill");
    // The tint is optional, so it is checked before it is dereferenced. Its alpha is the preset
    // itself: "25%" gives 0.25.
    ASSERT_TRUE(quarter.tint);
    EXPECT_EQ(*quarter.tint, Color::rgba(1.0, 0.8, 0.0, 0.25));
    EXPECT_TRUE(entry(menu, "Purple").iconOnly);
    EXPECT_EQ(entry(menu, "Purple").symbol, "paintpalette");
    EXPECT_EQ(entry(menu, "Delete").symbol, "trash");
}

TEST_F(ContextMenuTest, ElementEntriesChangeTheElementAsOneNamedStep) {
    struct Case {
        const char* entry;
        const char* action;
        // Run twice in each pass, on the canvas element and on the controller's copy of the
        // selected one, so a change that reached only one of them fails.
        std::function<void(const CanvasElement& after)> check;
    };
    // The entries come from all three submenus, which is why the test uses a text element. "Right"
    // is stored as trailing.
    const Case cases[] = {
        {"Black", "Change Element Color",
         [](const CanvasElement& e) { EXPECT_EQ(e.color, Color::rgba(0, 0, 0)); }},
        {"Red", "Change Element Color",
         [](const CanvasElement& e) { EXPECT_EQ(e.color, Color::rgba(1.0, 0.231, 0.188)); }},
        {"25%", "Change Element Opacity", [](const CanvasElement& e) { EXPECT_EQ(e.opacity, 0.25); }},
        {"75%", "Change Element Opacity", [](const CanvasElement& e) { EXPECT_EQ(e.opacity, 0.75); }},
        {"Center", "Change Text Alignment",
         [](const CanvasElement& e) { EXPECT_EQ(e.textAlignment, TextAlignment::center); }},
        {"Right", "Change Text Alignment",
         [](const CanvasElement& e) { EXPECT_EQ(e.textAlignment, TextAlignment::trailing); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        const CanvasElement text = element(CanvasElement::ElementType::text, QPointF(100, 100), "Title");
        load({text});
        c->selectElement(text.id);
        log.lines.clear();
        choose(elementContextMenu(*c, text, c->canvasElements()), k.entry);
        k.check(c->canvasElements().front());
        // The inspector's copy follows.
        ASSERT_TRUE(c->selectedElement());
        k.check(*c->selectedElement());
        EXPECT_EQ(undoSteps(log), QStringList{k.action});
        EXPECT_EQ(changeMarks(log), QStringList{k.action});
        c->performUndo();
        // Compares with the element as it was loaded, so the undo must bring back the value from
        // before the choice.
        EXPECT_EQ(c->canvasElements().front(), text);
    }

    // An element that is gone by the time its entry is chosen changes nothing.
    const CanvasElement gone = element(CanvasElement::ElementType::rectangle, QPointF(10, 10), "Gone");
    load({gone});
    // The menu is built while the element exists, and loading an empty project then removes it.
    // The actions can still be called, but they must find nothing to change and record no step.
    const ContextMenuEntries menu = elementContextMenu(*c, gone, c->canvasElements());
    load({});
    choose(menu, "Blue");
    choose(menu, "50%");
    EXPECT_TRUE(undoSteps(log).isEmpty());
}

TEST_F(ContextMenuTest, DuplicateAndDelete) {
    CanvasElement box = element(CanvasElement::ElementType::rectangle, QPointF(10, 10), "Box");
    // Rotation and opacity get values other than the defaults, so the checks below show that the
    // duplicate takes them over.
    box.rotation = 30;
    box.opacity = 0.6;
    load({box, element(CanvasElement::ElementType::ellipse, QPointF(300, 300), "Other")});

    choose(elementContextMenu(*c, box, c->canvasElements()), "Duplicate");
    ASSERT_EQ(c->canvasElements().size(), 3u);
    // Taken by value: the next duplicate changes the element list, and a reference into it could
    // be left dangling.
    const CanvasElement copy = c->canvasElements().back();
    EXPECT_EQ(copy.displayName, "Copy of Box");
    // Each duplicate is moved by 20 in both directions from its source: (10, 10) gives (30, 30),
    // and duplicating that copy gives (50, 50). The name gains another "Copy of " each time.
    EXPECT_EQ(copy.position, QPointF(30, 30));
    EXPECT_NE(copy.id, box.id);
    EXPECT_EQ(copy.rotation, 30.0);
    EXPECT_EQ(copy.opacity, 0.6);
    EXPECT_EQ(copy.size, box.size);
    EXPECT_EQ(c->selectedElementId(), copy.id);
    EXPECT_EQ(undoSteps(log), QStringList{"Duplicate Element"});
    EXPECT_EQ(changeMarks(log), QStringList{"Duplicate Element"});

    choose(elementContextMenu(*c, copy, c->canvasElements()), "Duplicate");
    EXPECT_EQ(c->canvasElements().back().displayName, "Copy of Copy of Box");
    EXPECT_EQ(c->canvasElements().back().position, QPointF(50, 50));

    log.lines.clear();
    // Deletes an element from the middle of the list, so the undo must put it back at its old
    // place and not at the end.
    choose(elementContextMenu(*c, copy, c->canvasElements()), "Delete");
    EXPECT_EQ(names(), QStringList({"Box", "Other", "Copy of Copy of Box"}));
    EXPECT_EQ(undoSteps(log), QStringList{"Delete Element"});
    c->performUndo();
    EXPECT_EQ(names(), QStringList({"Box", "Other", "Copy of Box", "Copy of Copy of Box"}));
}

TEST_F(ContextMenuTest, ColorNamesTable) {
    struct Case {
        const char* name;
        Color color;
    };
    // The result for a name that isn't in the table. Upper and lower case don't matter, but spaces
    // do: "BLUE" is found, while " red" gives grey.
    const Color grey = Color::rgba(0.5, 0.5, 0.5);
    const Case cases[] = {
        {"Red", Color::rgba(1.0, 0.231, 0.188)},
        {"red", Color::rgba(1.0, 0.231, 0.188)},
        {"BLUE", Color::rgba(0.2, 0.5, 0.9)},
        {"Green", Color::rgba(0.204, 0.78, 0.349)},
        {"Orange", Color::rgba(1.0, 0.584, 0.0)},
        {"Purple", Color::rgba(0.69, 0.322, 0.871)},
        {"Black", Color::rgba(0, 0, 0)},
        {"Teal", grey},
        {"", grey},
        {" red", grey},
    };
    for (const Case& k : cases)
        EXPECT_EQ(DesignCanvasController::colorFromName(QString::fromLatin1(k.name)), k.color) << k.name;
    // The order matters as well, since the "Opacity" submenu lists 100%, 75%, 50% and 25% in turn.
    EXPECT_EQ(elementMenuOpacityPresets, (std::array<double, 4>{1.0, 0.75, 0.5, 0.25}));
}

TEST_F(ContextMenuTest, QMenuMirrorsTheEntries) {
    CanvasElement box = element(CanvasElement::ElementType::rectangle, QPointF(100, 100), "Box");
    load({box});
    c->selectElement(box.id);
    // 20 is the middle preset, so the second action of the size submenu must come out checked.
    c->setGridSize(20);
    QWidget parent;
    QMenu* menu = buildContextMenu(canvasContextMenu(*c), "Canvas Menu", &parent);
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(shown,
              QStringList({"Add Rectangle", "Add Ellipse", "Add Text", "—", "Grid Settings", "—", "View", "—",
                           "Select Tool", "Select All", "Deselect All", "—", "Clear Canvas"}));
    // Dividers count as actions in a QMenu, so index 4 is "Grid Settings" after three entries and
    // a divider, and index 6 below is "View".
    QMenu* grid = menu->actions()[4]->menu();
    ASSERT_TRUE(grid);
    QAction* showGrid = grid->actions()[0];
    EXPECT_TRUE(showGrid->isCheckable());
    EXPECT_EQ(showGrid->isChecked(), c->showGrid());
    // Captions are text, not commands.
    auto* caption = qobject_cast<QWidgetAction*>(grid->actions().last());
    ASSERT_TRUE(caption);
    EXPECT_FALSE(caption->isEnabled());
    EXPECT_EQ(qobject_cast<QLabel*>(caption->defaultWidget())->text(),
              QStringLiteral("Ctrl+Shift+G: Toggle Snap to Grid"));
    QMenu* sizes = grid->actions()[2]->menu();
    ASSERT_TRUE(sizes);
    EXPECT_TRUE(sizes->actions()[1]->isChecked());
    // Triggering the Qt action must run the entry's own action: the third size sets the grid to
    // 40, and the last action of the menu clears the canvas.
    sizes->actions()[2]->trigger();
    EXPECT_EQ(c->gridSize(), 40.0);
    QMenu* view = menu->actions()[6]->menu();
    EXPECT_EQ(view->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    menu->actions().last()->trigger();
    EXPECT_TRUE(c->canvasElements().empty());
}

// The real editor in a window, holding one rectangle "Box" at (600, 400).
struct EditorWithABox {
    EditorWithABox() {
        editor.resize(1600, 1200);
        editor.show();
        ProjectData data;
        data.elements = {
            CanvasElement(CanvasElement::ElementType::rectangle, QPointF(600, 400), QSizeF(100, 80), "Box")};
        editor.controller().applyProjectData(data);
    }
    // The members are built in this order and destroyed in reverse. The editor takes a reference
    // to appState, so it has to stay below it.
    PrivateHome home;
    AppStateManager appState;
    DesignCanvas editor{appState, std::make_shared<ManualScheduler>(), std::make_shared<ScriptedDialogs>()};
};

// A secondary click on the real editor opens the canvas menu on empty canvas and the
// element menu on an element; the canvas menu's element lands under the pointer.
TEST(ContextMenuWidgetTest, SecondaryClicksOpenTheMenus) {
    EditorWithABox e;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.editor));
    DesignCanvasController& c = e.editor.controller();
    CanvasSurface* surface = e.editor.surface();

    // Converts the canvas point to the surface and then to the target's own coordinates, which for
    // the surface are the same. sendEvent returns once the event is handled, so the popup is
    // already active on the next line, provided the menu is opened without blocking. The result is
    // null if no menu opened.
    auto openAt = [&](QWidget* target, QPointF canvasPoint) -> QMenu* {
        const QPoint local = target->mapFrom(surface, surface->widgetPointOf(canvasPoint).toPoint());
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
        QApplication::sendEvent(target, &event);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    auto texts = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                out << a->text();
        return out;
    };

    QMenu* canvasMenu = openAt(surface, QPointF(200, 150));
    ASSERT_TRUE(canvasMenu);
    EXPECT_EQ(texts(canvasMenu).first(), "Add Rectangle");
    // The pointer stays where the menu was opened while the menu covers the surface.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(surface, &leave);
    canvasMenu->actions().first()->trigger();
    // Triggering an action from code doesn't close its popup, so the menu is closed by hand.
    canvasMenu->close();
    ASSERT_EQ(c.canvasElements().size(), 2u);
    const QPointF placed = c.canvasElements().back().position;
    // The click was rounded to whole pixels on its way to the widget, hence the tolerance of 1.
    EXPECT_NEAR(placed.x(), 200, 1.0);
    EXPECT_NEAR(placed.y(), 150, 1.0);
    QCoreApplication::processEvents(); // the closed menu goes on the next turn

    // New elements go to the end of the list, so the first is still "Box".
    CanvasElementView* view = surface->elementView(c.canvasElements().front().id);
    ASSERT_TRUE(view);
    QMenu* elementMenu = openAt(view, QPointF(600, 400));
    ASSERT_TRUE(elementMenu);
    EXPECT_EQ(texts(elementMenu), QStringList({"Duplicate", "Delete", "Color", "Opacity"}));
    elementMenu->actions().first()->trigger();
    elementMenu->close();
    EXPECT_EQ(c.canvasElements().back().displayName, "Copy of Box");
}

// A screen reader finds the canvas's menus: each is a named popup menu of named items (its
// submenus named by their titles) that the canvas lists among its children while it is open.
// Opened from the keyboard, the menu's first command is current, so the focus is in the menu.
TEST(ContextMenuWidgetTest, AScreenReaderFindsTheMenusAndTheirItems) {
    EditorWithABox e;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e.editor));
    DesignCanvasController& c = e.editor.controller();
    CanvasSurface* surface = e.editor.surface();
    CanvasElementView* view = surface->elementView(c.canvasElements().front().id);
    ASSERT_TRUE(view);

    static std::vector<std::pair<QAccessible::Event, QObject*>> events;
    QAccessible::installUpdateHandler(
        [](QAccessibleEvent* event) { events.emplace_back(event->type(), event->object()); });

    // The reason tells a click from the menu key, which decides whether an item is current when
    // the menu opens. An element's menu is named after both the element and its kind.
    const struct Case {
        const char* name;
        QWidget* target;
        QPointF canvasPoint;
        QContextMenuEvent::Reason reason;
        QString menuName;
        QString firstItem;
    } cases[] = {
        {"the canvas menu by a click", surface, QPointF(200, 150), QContextMenuEvent::Mouse, "Canvas Menu",
         "Add Rectangle"},
        {"the canvas menu by the menu key", surface, QPointF(200, 150), QContextMenuEvent::Keyboard,
         "Canvas Menu", "Add Rectangle"},
        {"an element's menu by a click", view, QPointF(600, 400), QContextMenuEvent::Mouse,
         "Menu of Box, Rectangle", "Duplicate"},
    };
    // No pass triggers an action, so the elements don't change and the view found above stays
    // valid for the last case.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QPoint local = k.target->mapFrom(surface, surface->widgetPointOf(k.canvasPoint).toPoint());
        QContextMenuEvent event(k.reason, local, k.target->mapToGlobal(local));
        QApplication::sendEvent(k.target, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu);

        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(menu);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->role(), QAccessible::PopupMenu);
        EXPECT_EQ(reader->text(QAccessible::Name), k.menuName);
        ASSERT_GT(reader->childCount(), 0);
        EXPECT_EQ(reader->child(0)->text(QAccessible::Name), k.firstItem);
        for (int i = 0; i < reader->childCount(); ++i) {
            QAccessibleInterface* item = reader->child(i);
            // Dividers are children too, but they have neither the role nor the name of a command.
            if (item->role() == QAccessible::Separator)
                continue;
            EXPECT_EQ(item->role(), QAccessible::MenuItem) << i;
            EXPECT_FALSE(item->text(QAccessible::Name).trimmed().isEmpty()) << i;
        }
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                EXPECT_EQ(QAccessible::queryAccessibleInterface(sub)->text(QAccessible::Name),
                          action->text());
            }
        }

        // Walking down from the editor's window comes to the open menu under the canvas.
        QAccessibleInterface* canvas = QAccessible::queryAccessibleInterface(surface);
        ASSERT_TRUE(canvas);
        // indexOfChild gives -1 for a menu that isn't among the children, so the index is checked
        // before it is used.
        const int index = canvas->indexOfChild(reader);
        ASSERT_GE(index, 0) << "the canvas does not list its open menu";
        EXPECT_EQ(canvas->child(index)->object(), menu);

        // From the keyboard the first command must be active at once. After a click no action may
        // be active, which the comparison below expects as an empty text.
        const bool current = k.reason == QContextMenuEvent::Keyboard;
        EXPECT_EQ(menu->activeAction() ? menu->activeAction()->text() : QString(),
                  current ? k.firstItem : QString());
        menu->close();
        // The closed menu is removed on the next turn of the event loop, so that turn has to run
        // before the children are searched for leftovers.
        QCoreApplication::processEvents();
        for (int i = 0; i < canvas->childCount(); ++i)
            EXPECT_FALSE(qobject_cast<QMenu*>(canvas->child(i)->object())) << "a closed menu stays listed";
    }
}
