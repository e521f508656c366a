#pragma once

#include "document/DocumentDialogs.h"

#include <QString>
#include <optional>

namespace tavrello {

// The modal questions the editor asks the user (and, through the document manager, its
// save panel), behind an interface so that tests can answer them. The window installs
// file dialogs and message boxes.
class EditorDialogs : public DocumentDialogs {
public:
    // The answers to changes that could not be saved as the editor is left.
    enum class UnsavedChangesChoice { saveAs, leaveWithoutSaving, cancel };

    // The project file chosen in an open panel that accepts only project files, starting in
    // the given folder; nothing when the user cancels.
    virtual std::optional<QString> chooseProjectToOpen(const QString& startFolder) = 0;
    // A modal alert with one "OK" button.
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;
    // A modal alert for changes whose save failed as the window or the editor closes, with the
    // buttons "Save As…", the given leaving button ("Quit Without Saving") and "Cancel", which
    // Escape presses too.
    virtual UnsavedChangesChoice askAboutUnsavedChanges(const QString& message,
                                                        const QString& informativeText,
                                                        const QString& leaveLabel) = 0;
};

} // namespace tavrello
