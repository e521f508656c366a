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
    // The project file chosen in an open panel that accepts only project files; nothing
    // when the user cancels.
    virtual std::optional<QString> chooseProjectToOpen() = 0;
    // A modal alert with one "OK" button.
    virtual void showAlert(const QString& message, const QString& informativeText) = 0;
};

} // namespace tavrello
