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
    // The project file chosen in an open panel that accepts only project files, starting in
    // the given folder; nothing when the user cancels.
    virtual std::optional<QString> chooseProjectToOpen(const QString& startFolder) = 0;
    // A modal alert with one "OK" button.
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;

    // Changes that cannot be saved where they belong (a file or folder that cannot be
    // written, a save that failed), or that should not be saved there unasked (the file was
    // moved or is gone, its reader left something out): what the user wants done with them.
    enum class UnsavedChoice { save, saveAs, discard, cancel };
    struct SaveProblem {
        QString message;         // the alert's first line
        QString informativeText; // why, and what the choices do
        // A button that saves all the same, where the text says ("Save", "Save There"); none
        // when empty.
        QString saveLabel;
        // A button that lets the changes go, such as "Quit Without Saving"; none when empty.
        QString discardLabel;
    };
    // A modal alert offering the save button when there is one (then the default), "Save As…"
    // (else the default), the discard button when there is one, and "Cancel" (also the answer
    // of Escape and of closing the alert).
    virtual UnsavedChoice askToSaveElsewhere(const SaveProblem& problem) = 0;
};

} // namespace tavrello
