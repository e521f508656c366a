#pragma once

#include "document/AppStateManager.h"
#include "export_ui/ExportModal.h"

#include <QKeySequence>
#include <QList>
#include <functional>

class QDialog;
class QWidget;

namespace tavrello {

// What the application hands the editor of its own views and facilities. The editor's folder
// cannot reach the application's: each view comes as a factory. A missing factory (tests) leaves
// that item out of the top bar.
struct EditorEnvironment {
    // The preferences sheet; the caller shows and deletes it.
    std::function<QDialog*(QWidget* parent)> preferences;
    // A compact help button that opens one help text.
    std::function<QWidget*(DocumentationType type, QWidget* parent)> documentationButton;
    // The account control ("Sign in" or the signed-in profile).
    std::function<QWidget*(QWidget* parent)> accountControl;
    // Opens the help centre's web page; without it "Help Center" only logs.
    std::function<void()> openHelpCenter;
    // Keys that the application's menu bar already binds. The top bar shows them in its menus but
    // leaves the key to the menu bar, whose commands reach the same editor operations (two actions
    // with one key are ambiguous, and Qt then fires neither).
    QList<QKeySequence> applicationShortcuts;
    // Lists a project the editor made (a project file the user opened) and selects it, or
    // selects the listed project whose file that already is; without it the editor only
    // selects it.
    std::function<void(const Project&)> openProject;
    // Builds the export dialog; by default an ExportModal. The top bar shows what it returns.
    std::function<QDialog*(ExportModal::Inputs inputs, QWidget* parent)> exportDialog;
};

} // namespace tavrello
