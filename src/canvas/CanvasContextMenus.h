#pragma once

#include "animation/Color.h"
#include "document/CanvasElement.h"

#include <QKeySequence>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace tavrello {

class DesignCanvasController;

// One entry of a context menu as data: what the menu shows and what choosing it does.
// Tests read these lists directly; buildContextMenu turns them into a QMenu.
struct ContextMenuEntry {
    enum class Kind {
        action,  // a command
        toggle,  // a command with an on/off state (checked)
        submenu, // a titled list of entries
        divider,
        caption, // plain text in the secondary colour, not a command
    };

    Kind kind = Kind::action;
    QString title;
    // The symbol name the entry carries ("rectangle", "trash", "checkmark", …).
    QString symbol;
    bool enabled = true;
    bool checked = false;
    // The key shown beside the title (the editor's own key handling performs it).
    QKeySequence shortcut;
    // Colour entries show their symbol only; opacity entries draw it in a tint.
    bool iconOnly = false;
    std::optional<Color> tint;
    std::vector<ContextMenuEntry> submenu;
    std::function<void()> action;

    // Finds an entry of this list or of its submenus by title; nothing when absent.
    static const ContextMenuEntry* find(const std::vector<ContextMenuEntry>& entries, const QString& title);
};

using ContextMenuEntries = std::vector<ContextMenuEntry>;

// The colour names and opacity values the element menu offers, in order.
inline const std::array<QString, 6>& elementMenuColorNames() {
    static const std::array<QString, 6> names{QStringLiteral("Red"),    QStringLiteral("Blue"),
                                              QStringLiteral("Green"),  QStringLiteral("Orange"),
                                              QStringLiteral("Purple"), QStringLiteral("Black")};
    return names;
}
inline constexpr std::array<double, 4> elementMenuOpacityPresets{1.0, 0.75, 0.5, 0.25};

// The opacity entry's title: the value in percent, truncated ("75%").
QString opacityPresetTitle(double opacity);

// The canvas menu (secondary click on empty canvas), built from the controller's state at
// the time of the call; entries act on the controller's live state when chosen.
ContextMenuEntries canvasContextMenu(DesignCanvasController& controller);

// The menu of one element, with the element list as the element view saw it.
ContextMenuEntries elementContextMenu(DesignCanvasController& controller, const CanvasElement& element,
                                      const std::vector<CanvasElement>& canvasElements);

// A QMenu of the entries, owned by parent. Actions call the entries' actions. The menu is
// named for screen readers (a submenu by its title).
QMenu* buildContextMenu(const ContextMenuEntries& entries, const QString& accessibleName, QWidget* parent);

// Builds the menu and opens it at a global screen point without blocking; it deletes
// itself when closed. Opened from the keyboard or while a screen reader listens, its first
// command is made current, so that the screen reader announces the menu and where the keys are.
QMenu* popUpContextMenu(const ContextMenuEntries& entries, const QString& accessibleName, QWidget* parent,
                        const QPoint& globalPos, bool fromKeyboard = false);

} // namespace tavrello
