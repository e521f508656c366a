#pragma once

#include "AppError.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace tavrello {

// The file panels and alerts the document manager needs, behind an interface so that the
// application shows real dialogs and tests answer them.
class DocumentDialogs {
public:
    struct SavePanelRequest {
        QString message;          // "Export your Tavrello project"
        QString proposedFileName; // "Tavrello Project.quennet"
        QString directory;        // starting folder; empty for the panel's default
        QString fileExtension;    // the only allowed type: "quennet"
        bool canCreateDirectories = true;
        bool showsTagField = true; // no tags on Linux; kept for the panel's request
    };

    virtual ~DocumentDialogs() = default;
    // The chosen file, or nothing when the user cancels.
    virtual std::optional<QUrl> askSaveURL(const SavePanelRequest& request) = 0;
    // A modal alert with one "OK" button.
    virtual void showError(const QString& title, const AppError& error) = 0;
};

} // namespace tavrello
