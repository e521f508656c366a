#include "media/MediaBrowserView.h"
#include "media/MediaImportView.h"

#include <QPointer>

namespace tavrello {

void connectMediaImportSheet(MediaBrowserView& browser) {
    browser.setImportSheetPresenter([](MediaBrowserView& owner) {
        QPointer<MediaBrowserView> guard(&owner);
        auto* sheet = new MediaImportView(
            owner.project().name,
            [guard](const MediaAsset& asset) {
                if (guard)
                    guard->addImportedAsset(asset);
            },
            &owner);
        sheet->setObjectName(QStringLiteral("media-import-sheet"));
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Both sheets work on one folder: the browser removes only what lies inside it.
        sheet->setMediaFolder(owner.mediaFolder);
        // What goes wrong after the sheet has closed is shown where the user now is.
        QObject::connect(sheet, &MediaImportView::importErrorOccurred, &owner,
                         [guard](const QString& message) {
                             if (guard)
                                 guard->showErrorNotification(message);
                         });
        sheet->open();
    });
}

} // namespace tavrello
