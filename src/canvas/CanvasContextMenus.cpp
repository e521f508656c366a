/*
 * Describes the canvas menu and the element menu as plain lists of entries, then turns such a list
 * into a QMenu and opens it. Small helpers each fill one entry; canvasContextMenu and
 * elementContextMenu put them together from what the controller reports at that moment. The
 * actions hold a reference to the controller and run later, so the controller must outlive the
 * menus and lists made from it. addEntries walks a list recursively and copies each action into
 * its connection, so the list itself may be gone by the time a command is chosen.
 */
#include "canvas/CanvasContextMenus.h"

#include "canvas/DesignCanvasController.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidgetAction>
#include <cmath>

namespace tavrello {

namespace {

using Kind = ContextMenuEntry::Kind;

// The base for commands and toggles: the entry stays enabled and unchecked unless the caller
// changes it afterwards, as the grid sizes and colours do.
ContextMenuEntry command(const QString& title, const QString& symbol, std::function<void()> action,
                         const QKeySequence& shortcut = {}) {
    ContextMenuEntry e;
    e.kind = Kind::action;
    e.title = title;
    e.symbol = symbol;
    e.action = std::move(action);
    e.shortcut = shortcut;
    return e;
}

// A key as the menus show their shortcuts here ("Ctrl+G"): the Command key of other systems is
// Control on this one.
QString shortcutCaption(const QKeySequence& keys, const QString& what) {
    return keys.toString(QKeySequence::NativeText) + QStringLiteral(": ") + what;
}

// The state is a snapshot for display. The action has to do the flipping itself; the grid toggles
// read the controller again when chosen, so they invert the state of that moment and not the one
// shown.
ContextMenuEntry toggle(const QString& title, const QString& symbol, bool on, std::function<void()> action) {
    ContextMenuEntry e = command(title, symbol, std::move(action));
    e.kind = Kind::toggle;
    e.checked = on;
    return e;
}

ContextMenuEntry submenu(const QString& title, ContextMenuEntries entries) {
    ContextMenuEntry e;
    e.kind = Kind::submenu;
    e.title = title;
    e.submenu = std::move(entries);
    return e;
}

// Its title stays empty, which is why find passes over dividers: a search for an empty title would
// otherwise stop at one.
ContextMenuEntry divider() {
    ContextMenuEntry e;
    e.kind = Kind::divider;
    return e;
}

// The disabled flag serves code that reads the list; addEntries disables a caption's action
// whatever the flag says.
ContextMenuEntry caption(const QString& text) {
    ContextMenuEntry e;
    e.kind = Kind::caption;
    e.title = text;
    e.enabled = false;
    return e;
}

ContextMenuEntries gridSettingsMenu(DesignCanvasController& c) {
    ContextMenuEntries sizes;
    const std::pair<const char*, double> choices[] = {
        {"Small (10px)", 10.0}, {"Medium (20px)", 20.0}, {"Large (40px)", 40.0}};
    // The init-capture copies the number into the action, which runs long after the loop and the
    // local array are gone.
    for (const auto& [title, size] : choices) {
        ContextMenuEntry e =
            command(QString::fromLatin1(title), QString(), [&c, size = size] { c.setGridSize(size); });
        // An exact comparison, so a grid size that is none of the three, such as 15, leaves them
        // all unchecked.
        e.checked = c.gridSize() == size;
        // The symbol matters beyond its looks: addEntries makes a command checkable when it
        // carries "checkmark". Only the size in force gets a check mark, though its kind stays
        // action.
        e.symbol = e.checked ? QStringLiteral("checkmark") : QString();
        sizes.push_back(std::move(e));
    }
    // The toggles and sizes are view settings: no undo step, no change mark.
    return {
        toggle(QStringLiteral("Show Grid"), QStringLiteral("grid"), c.showGrid(),
               [&c] { c.setShowGrid(!c.showGrid()); }),
        toggle(QStringLiteral("Snap to Grid"), QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"),
               c.snapToGridEnabled(), [&c] { c.setSnapToGridEnabled(!c.snapToGridEnabled()); }),
        submenu(QStringLiteral("Grid Size"), std::move(sizes)),
        divider(),
        caption(QStringLiteral("Keyboard Shortcuts:")),
        caption(shortcutCaption(QKeySequence(Qt::CTRL | Qt::Key_G), QStringLiteral("Toggle Grid"))),
        caption(shortcutCaption(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                                QStringLiteral("Toggle Snap to Grid"))),
    };
}

// Reads nothing from the controller while building; it is touched only when an entry is chosen.
ContextMenuEntries viewMenu(DesignCanvasController& c) {
    return {
        command(QStringLiteral("Center Content"),
                QStringLiteral("arrow.up.left.and.down.right.magnifyingglass"), [&c] { c.centerContent(); }),
        command(
            QStringLiteral("Zoom In"), QStringLiteral("plus.magnifyingglass"), [&c] { c.zoomIn(); },
            QKeySequence(Qt::CTRL | Qt::Key_Plus)),
        command(
            QStringLiteral("Zoom Out"), QStringLiteral("minus.magnifyingglass"), [&c] { c.zoomOut(); },
            QKeySequence(Qt::CTRL | Qt::Key_Minus)),
        command(
            QStringLiteral("Reset Zoom"), QStringLiteral("1.magnifyingglass"), [&c] { c.resetZoom(); },
            QKeySequence(Qt::CTRL | Qt::Key_0)),
    };
}

// A filled circle in the colour, for the colour and opacity entries.
QIcon swatch(const Color& color) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so without this fill the corners around the circle could
    // show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color.toQColor());
    // Leaves a margin of 2 pixels on each side: the circle spans 2 to 14 of the 16.
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return QIcon(pixmap);
}

// Appends the entries in list order and calls itself for submenus, so nesting may go to any depth.
// Everything created here belongs to the menu it is added to and goes away with it.
void addEntries(QMenu* menu, const ContextMenuEntries& entries) {
    for (const ContextMenuEntry& entry : entries) {
        switch (entry.kind) {
        case Kind::divider:
            menu->addSeparator();
            break;
        case Kind::caption: {
            auto* label = new QLabel(entry.title, menu);
            label->setObjectName(QStringLiteral("context-menu-caption"));
            label->setContentsMargins(12, 2, 12, 2);
            QFont font = label->font();
            font.setPointSizeF(font.pointSizeF() * 0.85);
            label->setFont(font);
            label->setForegroundRole(QPalette::PlaceholderText);
            // A QWidgetAction lets the menu show the label with its own font and colour, which a
            // plain action could not do for a single line.
            auto* holder = new QWidgetAction(menu);
            holder->setDefaultWidget(label);
            // The label does the drawing; the text is set as well so that code looking at the
            // menu's actions can still read the caption.
            holder->setText(entry.title);
            // Being disabled also keeps popUpContextMenu from picking a caption as the first
            // command.
            holder->setEnabled(false);
            menu->addAction(holder);
            break;
        }
        case Kind::submenu: {
            QMenu* sub = menu->addMenu(entry.title);
            sub->setAccessibleName(entry.title);
            addEntries(sub, entry.submenu);
            break;
        }
        case Kind::action:
        case Kind::toggle: {
            QAction* action = menu->addAction(entry.title);
            // The symbol name is only stored as a property here. No icon is made from it; an icon
            // comes from the tint alone.
            action->setProperty("symbol", entry.symbol);
            action->setEnabled(entry.enabled);
            if (entry.kind == Kind::toggle || entry.symbol == QLatin1String("checkmark")) {
                action->setCheckable(true);
                action->setChecked(entry.checked);
            }
            if (!entry.shortcut.isEmpty()) {
                // Shown beside the title; the editor's key handling performs the key.
                action->setShortcut(entry.shortcut);
                // The default context would let the key fire across the whole window and compete
                // with the editor's own handling. This one limits it to the moments when the menu
                // itself has the focus.
                action->setShortcutContext(Qt::WidgetShortcut);
            }
            if (entry.tint)
                action->setIcon(swatch(*entry.tint));
            // Forces the icon to show even where the application or platform hides icons in menus.
            // The title stays, and opacity entries, which leave the flag unset, follow the general
            // setting.
            if (entry.iconOnly)
                action->setIconVisibleInMenu(true);
            // An entry without an action gets no connection, since calling an empty std::function
            // throws. With the menu as context object, the connection ends when the menu is
            // destroyed.
            if (entry.action)
                QObject::connect(action, &QAction::triggered, menu, [run = entry.action] { run(); });
            break;
        }
        }
    }
}

} // namespace

// Searches depth first: an entry is compared before its submenu, and its submenu before the next
// entry, so the first of several equal titles wins. The pointer refers into the given list and is
// valid only while that list lives unchanged.
const ContextMenuEntry* ContextMenuEntry::find(const std::vector<ContextMenuEntry>& entries,
                                               const QString& title) {
    for (const ContextMenuEntry& e : entries) {
        if (e.kind != Kind::divider && e.title == title)
            return &e;
        if (const ContextMenuEntry* inner = find(e.submenu, title))
            return inner;
    }
    return nullptr;
}

QString opacityPresetTitle(double opacity) {
    // Truncation shows where the product falls just short: 0.29 · 100 is slightly under 29 and
    // gives "28%". The presets 1.0, 0.75, 0.5 and 0.25 are exact in binary, so their titles are
    // exact too.
    return QString::number(static_cast<int>(std::trunc(opacity * 100))) + QLatin1Char('%');
}

ContextMenuEntries canvasContextMenu(DesignCanvasController& c) {
    ContextMenuEntries menu{
        command(QStringLiteral("Add Rectangle"), QStringLiteral("rectangle"),
                [&c] { c.addRectangleAtPointer(); }),
        command(QStringLiteral("Add Ellipse"), QStringLiteral("circle"), [&c] { c.addEllipseAtPointer(); }),
        command(QStringLiteral("Add Text"), QStringLiteral("text.cursor"), [&c] { c.addTextAtPointer(); }),
        divider(),
        submenu(QStringLiteral("Grid Settings"), gridSettingsMenu(c)),
        divider(),
        submenu(QStringLiteral("View"), viewMenu(c)),
    };
    // Selecting and clearing need something on the canvas, so an empty one ends the menu at
    // "View".
    if (c.canvasElements().empty())
        return menu;
    menu.push_back(divider());
    menu.push_back(command(QStringLiteral("Select Tool"),
                           QStringLiteral("arrow.up.left.and.arrow.down.right"),
                           [&c] { c.setSelectedTool(DesignTool::select); }));
    menu.push_back(
        command(QStringLiteral("Select All"), QStringLiteral("checkmark.circle"), [&c] { c.selectAll(); }));
    // Decided when the menu is built: without a selection the entry is left out, not disabled.
    if (c.selectedElementId())
        menu.push_back(command(QStringLiteral("Deselect All"), QStringLiteral("rectangle.dashed"),
                               [&c] { c.setSelectedElementId(std::nullopt); }));
    menu.push_back(divider());
    menu.push_back(
        command(QStringLiteral("Clear Canvas"), QStringLiteral("xmark.square"), [&c] { c.clearCanvas(); }));
    return menu;
}

ContextMenuEntries elementContextMenu(DesignCanvasController& c, const CanvasElement& element,
                                      const std::vector<CanvasElement>& canvasElements) {
    // The actions keep the id and not the reference, because the element may have moved or gone by
    // the time one of them runs.
    const QUuid id = element.id;
    // "Duplicate" carries its own copy of canvasElements, so it passes on the list as it was when
    // the menu was built, even if the canvas has changed since.
    ContextMenuEntries menu{
        command(QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
                [&c, id, canvasElements] { c.duplicateElement(id, canvasElements); }),
        command(QStringLiteral("Delete"), QStringLiteral("trash"),
                [&c, id] { c.deleteElement(id, QStringLiteral("Delete Element")); }),
        divider(),
    };
    if (element.type == CanvasElement::ElementType::text) {
        menu.push_back(
            command(QStringLiteral("Edit Text"), QStringLiteral("pencil"), [&c, id] { c.editTextOf(id); }));
        const std::tuple<const char*, const char*, TextAlignment> alignments[] = {
            {"Left", "text.alignleft", TextAlignment::leading},
            {"Center", "text.aligncenter", TextAlignment::center},
            {"Right", "text.alignright", TextAlignment::trailing}};
        ContextMenuEntries alignmentEntries;
        // The current alignment is not marked; the three entries are plain commands.
        for (const auto& [title, symbol, alignment] : alignments)
            alignmentEntries.push_back(command(QString::fromLatin1(title), QString::fromLatin1(symbol),
                                               [&c, id, a = alignment] { c.changeTextAlignment(id, a); }));
        menu.push_back(submenu(QStringLiteral("Text Alignment"), std::move(alignmentEntries)));
    }
    ContextMenuEntries colors;
    for (const QString& name : elementMenuColorNames()) {
        // The name is both the title and the value handed to changeElementColor, so rewording a
        // title here also changes what the controller receives.
        ContextMenuEntry e =
            command(name, QStringLiteral("paintpalette"), [&c, id, name] { c.changeElementColor(id, name); });
        e.iconOnly = true;
        e.tint = DesignCanvasController::colorFromName(name);
        colors.push_back(std::move(e));
    }
    menu.push_back(submenu(QStringLiteral("Color"), std::move(colors)));
    ContextMenuEntries opacities;
    for (const double value : elementMenuOpacityPresets) {
        ContextMenuEntry e = command(opacityPresetTitle(value), QStringLiteral("circle.fill"),
                                     [&c, id, value] { c.changeElementOpacity(id, value); });
        // The same yellow for each preset, whatever the element's own colour; only the last
        // component follows the opacity.
        e.tint = Color::rgba(1.0, 0.8, 0.0, value);
        opacities.push_back(std::move(e));
    }
    menu.push_back(submenu(QStringLiteral("Opacity"), std::move(opacities)));
    return menu;
}

// The object name goes to the outermost menu only; submenus are told apart by their titles.
QMenu* buildContextMenu(const ContextMenuEntries& entries, const QString& accessibleName, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("canvas-context-menu"));
    menu->setAccessibleName(accessibleName);
    addEntries(menu, entries);
    return menu;
}

QMenu* popUpContextMenu(const ContextMenuEntries& entries, const QString& accessibleName, QWidget* parent,
                        const QPoint& globalPos, bool fromKeyboard) {
    QMenu* menu = buildContextMenu(entries, accessibleName, parent);
    // The returned pointer dangles once the menu has closed; a caller that keeps it needs a
    // QPointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Opened from the keyboard, or while a screen reader listens, the first command is made
    // current: the focus goes into the menu, and the screen reader announces it with the menu's
    // name (Qt tells screen readers nothing when a popup opens).
    QAction* first = nullptr;
    if (fromKeyboard || QAccessible::isActive())
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
                // A submenu's action would qualify as well. In the menus built above the choice
                // falls on "Add Rectangle" or "Duplicate".
                first = action;
                break;
            }
    // Given an action, popup places the menu so that this action lies at the point; with null, the
    // menu itself opens there.
    menu->popup(globalPos, first);
    if (first)
        menu->setActiveAction(first);
    return menu;
}

} // namespace tavrello
