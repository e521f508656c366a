// The editor's side of the application's in-process notifications: the request to delete
// the selected element and finished recordings arriving as media.
#include "canvas/DesignCanvasController.h"

#include "canvas/EditorLog.h"
#include "document/MediaMetadataCache.h"
#include "document/NotificationHub.h"
#include "media/MediaImporter.h"
#include "recording/PendingRecordings.h"
#include "recording/RecordingFiles.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrentRun>
#include <memory>

namespace tavrello {

// Drops the earlier connections first, so a second call leaves one connection and a posted
// recording is not imported twice. A name that matches none of the three is ignored. The
// connection has this controller as its context, so Qt also ends it when the controller is
// destroyed.
void DesignCanvasController::observeNotifications() {
    stopObservingNotifications();
    notificationObservers_ << connect(&NotificationHub::defaultHub(), &NotificationHub::posted, this,
                                      [this](const QString& name, const QVariantMap& userInfo) {
                                          if (name == QLatin1String(newScreenRecordingNotification))
                                              handleNewScreenRecording(userInfo);
                                          else if (name == QLatin1String(newCameraRecordingNotification))
                                              handleNewCameraRecording(userInfo);
                                          else if (name == QLatin1String(deleteSelectedElementNotification))
                                              deleteSelectedElement();
                                      });
}

// Disconnects by the kept handles, so other connections to the hub stay. With no handles kept it
// does nothing.
void DesignCanvasController::stopObservingNotifications() {
    for (const QMetaObject::Connection& observer : std::as_const(notificationObservers_))
        disconnect(observer);
    notificationObservers_.clear();
}

namespace {

// A recording put into the media folder, with its readings.
struct TakenRecording {
    // Set once both readings have succeeded; its error also tells of a missing media folder.
    KeptRecording kept;
    MediaDimensions dimensions;
    // Empty when the duration could not be read, which the finish handler treats as a failed
    // import.
    std::optional<double> duration;
};

} // namespace

void DesignCanvasController::handleNewScreenRecording(const QVariantMap& userInfo) {
    takeRecordingIntoProject(userInfo, true, QStringLiteral("Import Screen Recording"),
                             QStringLiteral("Screen recording saved and added to Media Browser"));
}

void DesignCanvasController::handleNewCameraRecording(const QVariantMap& userInfo) {
    takeRecordingIntoProject(userInfo, false, QStringLiteral("Import Camera Recording"),
                             QStringLiteral("Camera recording added to Media Browser"));
}

// Checks the request here, reads and keeps the file on a worker, then adds the asset in the finish
// handler back on the controller's thread. Without an open project or a local file URL it returns
// and does nothing.
void DesignCanvasController::takeRecordingIntoProject(const QVariantMap& userInfo, bool moveFile,
                                                      const QString& actionName, const QString& notice) {
    const std::optional<Project> project = session_.selectedProject();
    if (!project)
        return;
    const QVariant entry = userInfo.value(QStringLiteral("url"));
    // The type is checked before toUrl() because QVariant would also convert a string; only a real
    // QUrl is taken.
    if (!entry.isValid() || entry.typeId() != QMetaType::QUrl)
        return;
    const QUrl url = entry.toUrl();
    if (!url.isValid() || url.isEmpty() || !url.isLocalFile())
        return;

    const QString source = url.toLocalFile();
    // Read before the worker starts, so that the worker touches no controller state.
    const QString folder = mediaFolderPath();
    const QFileInfo info(source);
    // For "take.1.mov" the stem is "take.1" and the extension ".mov". A name without a suffix gets
    // an empty extension, not a lone dot.
    const QString stem = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    // Until the recording is in the project, quitting waits for it. The editor's hold is let go
    // when its work ends, not when the watcher is deleted: a quit waiting in a nested event loop
    // never sees a deletion asked for outside it.
    const PendingRecordings::Token pending = PendingRecordings::begin();
    // The handler's captures are const, so the token sits behind a pointer it can move from. The
    // worker carries a copy of its own, which lasts even if the controller goes first.
    auto hold = std::make_shared<PendingRecordings::Token>(pending);
    // A child of the controller: if the controller is destroyed midway, the handler never runs,
    // though the worker still finishes its file work.
    auto* watcher = new QFutureWatcher<TakenRecording>(this);
    const QPointer<DesignCanvasController> self(this);
    const QUuid projectID = project->id;
    // Connected before setFuture() below, so that a worker that ends quickly cannot finish
    // unnoticed.
    connect(
        watcher, &QFutureWatcherBase::finished, this, [self, watcher, projectID, actionName, notice, hold] {
            // Lives until the handler returns, by whichever path, so quitting waits until the
            // asset is in the project.
            const PendingRecordings::Token done = std::move(*hold);
            watcher->deleteLater();
            if (!self)
                return;
            const TakenRecording taken = watcher->result();
            const MediaDimensions& dimensions = taken.dimensions;
            // Checked before the keeping error: after a failed reading the worker returned early
            // and nothing was kept.
            if (dimensions.error || !taken.duration) {
                const QString reason = dimensions.error
                                           ? dimensions.error->message
                                           : QStringLiteral("The duration of the file could not be read.");
                qCWarning(lcCanvas).noquote() << "Failed to load screen recording metadata: " + reason;
                return;
            }
            if (taken.kept.error) {
                qCWarning(lcCanvas).noquote() << "Failed to keep the recording: " + taken.kept.error->message;
                self->session_.showNotice(taken.kept.error->message, true);
                return;
            }
            // The project as it is now: changes made while the recording was on its way stay.
            const std::optional<Project> current = self->session_.selectedProject();
            // With no project open, or another one, the asset is not added to it; the file remains
            // where it was kept.
            if (!current || current->id != projectID) {
                qCWarning(lcCanvas).noquote()
                    << "The project of the recording was closed; the recording stays at " + taken.kept.path;
                return;
            }
            MediaAsset asset;
            asset.id = QUuid::createUuid();
            asset.name = QFileInfo(taken.kept.path).fileName();
            asset.type = MediaAsset::MediaType::video;
            asset.url = QUrl::fromLocalFile(taken.kept.path);
            asset.duration = taken.duration;
            asset.thumbnail = QStringLiteral("video_thumbnail");
            asset.dateAdded = Date::now();
            // The size can be absent without an error; width and height then keep their defaults.
            if (dimensions.size) {
                asset.width = dimensions.size->width();
                asset.height = dimensions.size->height();
            }
            Project updated = *current;
            updated.mediaAssets.push_back(asset);
            updated.lastModified = Date::now();
            // Same id as the open project, so the session does not reload it. It comes before the
            // change is marked, because the session hands the selected project to the document
            // manager when it prepares a save.
            self->session_.appState().setSelectedProject(updated);
            self->markDocumentAsChanged(actionName);
            self->session_.showNotice(notice, false);
        });
    // Captures values only, nothing of the controller, which may be gone before this ends.
    watcher->setFuture(QtConcurrent::run([source, folder, stem, extension, moveFile, pending] {
        TakenRecording taken;
        // Read first: a file that is no movie stays where it is, with no copy in the media folder.
        const QUrl movie = QUrl::fromLocalFile(source);
        taken.dimensions = MediaMetadataCache::loadVideoDimensions(movie);
        taken.duration = MediaMetadataCache::loadDuration(movie);
        if (taken.dimensions.error || !taken.duration)
            return taken;
        // Reported through the same error as a failed keep, so the handler shows both as an error
        // notice.
        if (folder.isEmpty()) {
            taken.kept.error =
                AppError{QStringLiteral("RecordingFiles"), 2,
                         QStringLiteral("There is no Documents folder to keep the recording in")};
            return taken;
        }
        taken.kept = keepRecording(source, folder, stem, extension, moveFile);
        return taken;
    }));
}

} // namespace tavrello
