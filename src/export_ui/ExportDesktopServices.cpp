/*
 * Answers the export dialogs' questions with blocking Qt panels and message boxes, so a caller
 * gets the user's decision as a plain return value. Both panel methods keep cancelling apart from
 * confirming without a path: the default PanelAnswer they return on cancel has confirmed set to
 * false. Windows are parented to parent_, a QPointer that turns null when the widget is destroyed,
 * after which they open without a parent.
 */
#include "ExportDesktopServices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

namespace tavrello {

ExportDesktopServices::PanelAnswer
SystemExportDesktopServices::chooseFolder(const FolderPanelRequest& request) {
    QFileDialog dialog(parent_, request.title, request.directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // ReadOnly switches off the dialog's own folder creation, hence the negation.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return {true, chosen.isEmpty() ? QString() : chosen.first()};
}

ExportDesktopServices::PanelAnswer
SystemExportDesktopServices::chooseSaveFile(const SavePanelRequest& request) {
    QFileDialog dialog(parent_, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    dialog.setLabelText(QFileDialog::FileName, request.nameFieldLabel);
    if (request.contentType) {
        // MIME type video/mp4 with extension mp4 gives the filter "video/mp4 (*.mp4)".
        dialog.setNameFilters({QStringLiteral("%1 (*.%2)")
                                   .arg(request.contentType->mimeType, request.contentType->fileExtension),
                               QStringLiteral("All files (*)")});
        // Added only when the typed name has no suffix: "clip" becomes "clip.mp4", while
        // "clip.mov" stays.
        dialog.setDefaultSuffix(request.contentType->fileExtension);
    }
    dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return {true, chosen.isEmpty() ? QString() : chosen.first()};
}

int SystemExportDesktopServices::runAlert(const Alert& alert) {
    // The message serves as both window title and text.
    QMessageBox box(alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                    alert.messageText, alert.messageText, QMessageBox::NoButton, parent_);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        // Only the first button accepts. In a two-button alert the other is the sole reject
        // button, so Escape counts as pressing it and gives index 1.
        QPushButton* button =
            box.addButton(alert.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        if (i == 0)
            box.setDefaultButton(button);
        buttons.append(button);
    }
    box.exec();
    // A null clickedButton() is not in the list, so indexOf gives -1.
    return int(buttons.indexOf(box.clickedButton()));
}

void SystemExportDesktopServices::showInFileManager(const QString& path) {
    // No portable "select this file" request exists on Linux desktops: the containing
    // folder opens instead.
    const QFileInfo info(path);
    // absolutePath() drops the last component: /a/b/export.mp4 opens /a/b.
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

std::optional<QString> SystemExportDesktopServices::documentsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace tavrello
