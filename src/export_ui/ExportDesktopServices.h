#pragma once

#include "document/ExportFormat.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace tavrello {

// The file panels, alerts and file-manager requests of the export dialogs, behind one
// interface: the application shows real dialogs, tests answer them by script.
class ExportDesktopServices {
public:
    struct FolderPanelRequest {
        QString title;  // "Select Export Folder"
        QString prompt; // "Choose"
        bool canCreateDirectories = true;
        QString directory; // where the panel opens
    };
    struct SavePanelRequest {
        QString title;          // "Export Video"
        QString nameFieldLabel; // "Export As:"
        QString proposedName;   // "export.mp4"
        std::optional<ContentType> contentType;
        bool canCreateDirectories = true;
        QString directory; // where the panel opens
    };
    // What a panel gave back: confirmed with a path, confirmed without one, or cancelled.
    struct PanelAnswer {
        bool confirmed = false;
        QString path;
    };
    struct Alert {
        enum class Style { warning, informational };
        Style style = Style::warning;
        QString messageText;
        QString informativeText;
        QStringList buttons; // the first is the default
    };

    virtual ~ExportDesktopServices() = default;
    virtual PanelAnswer chooseFolder(const FolderPanelRequest& request) = 0;
    virtual PanelAnswer chooseSaveFile(const SavePanelRequest& request) = 0;
    // A modal alert; the index of the button pressed, -1 when it was closed otherwise.
    virtual int runAlert(const Alert& alert) = 0;
    // Opens the folder holding path in the desktop's file manager.
    virtual void showInFileManager(const QString& path) = 0;
    // The user's Documents folder, or nothing when there is none.
    virtual std::optional<QString> documentsFolder() = 0;
};

// Real panels (QFileDialog), alerts (QMessageBox) and the desktop's file manager
// (QDesktopServices), parented to a window.
class SystemExportDesktopServices : public ExportDesktopServices {
public:
    explicit SystemExportDesktopServices(QWidget* parent = nullptr) : parent_(parent) {}
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    PanelAnswer chooseFolder(const FolderPanelRequest& request) override;
    PanelAnswer chooseSaveFile(const SavePanelRequest& request) override;
    int runAlert(const Alert& alert) override;
    void showInFileManager(const QString& path) override;
    std::optional<QString> documentsFolder() override;

private:
    QPointer<QWidget> parent_;
};

} // namespace tavrello
