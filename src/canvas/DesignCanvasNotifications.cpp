// The editor's side of the application's in-process notifications: the request to delete
// the selected element and finished screen recordings arriving as media.
#include "canvas/DesignCanvasController.h"

#include "canvas/EditorLog.h"
#include "document/MediaMetadataCache.h"
#include "document/NotificationHub.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrentRun>
#include <memory>

namespace tavrello {

void DesignCanvasController::observeNotifications() {
    stopObservingNotifications();
    notificationObservers_ << connect(&NotificationHub::defaultHub(), &NotificationHub::posted, this,
                                      [this](const QString& name, const QVariantMap& userInfo) {
                                          if (name == QLatin1String(newScreenRecordingNotification))
                                              handleNewScreenRecording(userInfo);
                                          else if (name == QLatin1String(deleteSelectedElementNotification))
                                              deleteSelectedElement();
                                      });
}

void DesignCanvasController::stopObservingNotifications() {
    for (const QMetaObject::Connection& observer : std::as_const(notificationObservers_))
        disconnect(observer);
    notificationObservers_.clear();
}

namespace {

// The two readings of a recording, filled in as their loads finish.
struct RecordingMetadata {
    std::optional<MediaDimensions> dimensions;
    bool durationDone = false;
    std::optional<double> duration;
};

} // namespace

void DesignCanvasController::handleNewScreenRecording(const QVariantMap& userInfo) {
    const std::optional<Project> project = session_.selectedProject();
    if (!project)
        return;
    const QVariant entry = userInfo.value(QStringLiteral("url"));
    if (!entry.isValid() || entry.typeId() != QMetaType::QUrl)
        return;
    const QUrl url = entry.toUrl();
    if (!url.isValid() || url.isEmpty())
        return;

    const QString name = QFileInfo(url.path()).fileName();
    auto metadata = std::make_shared<RecordingMetadata>();
    auto* sizeWatcher = new QFutureWatcher<MediaDimensions>(this);
    auto* durationWatcher = new QFutureWatcher<std::optional<double>>(this);
    const QPointer<DesignCanvasController> self(this);

    auto finish = [self, metadata, project, url, name, sizeWatcher, durationWatcher] {
        if (!self || !metadata->dimensions || !metadata->durationDone)
            return;
        sizeWatcher->deleteLater();
        durationWatcher->deleteLater();
        const MediaDimensions& dimensions = *metadata->dimensions;
        if (dimensions.error || !metadata->duration) {
            const QString reason = dimensions.error
                                       ? dimensions.error->message
                                       : QStringLiteral("The duration of the file could not be read.");
            qCWarning(lcCanvas).noquote() << "Failed to load screen recording metadata: " + reason;
            return;
        }
        MediaAsset asset;
        asset.id = QUuid::createUuid();
        asset.name = name;
        asset.type = MediaAsset::MediaType::video;
        asset.url = url;
        asset.duration = metadata->duration;
        asset.thumbnail = QStringLiteral("video_thumbnail");
        asset.dateAdded = Date::now();
        if (dimensions.size) {
            asset.width = dimensions.size->width();
            asset.height = dimensions.size->height();
        }
        // The copy taken when the recording arrived is written back, as the media library
        // reads the open project's assets from the application state.
        Project updated = *project;
        updated.mediaAssets.push_back(asset);
        updated.lastModified = Date::now();
        self->session_.appState().setSelectedProject(updated);
        self->markDocumentAsChanged(QStringLiteral("Import Screen Recording"));
        self->session_.showNotice(QStringLiteral("Screen recording saved and added to Media Browser"), false);
    };

    connect(sizeWatcher, &QFutureWatcherBase::finished, this, [metadata, sizeWatcher, finish] {
        metadata->dimensions = sizeWatcher->result();
        finish();
    });
    connect(durationWatcher, &QFutureWatcherBase::finished, this, [metadata, durationWatcher, finish] {
        metadata->durationDone = true;
        metadata->duration = durationWatcher->result();
        finish();
    });
    // Both readings open the file on worker threads at the same time; the project and the
    // notice change on the UI thread when both are in.
    sizeWatcher->setFuture(MediaMetadataCache::shared().dimensionsAsync(url, MediaAsset::MediaType::video));
    durationWatcher->setFuture(QtConcurrent::run([url] { return MediaMetadataCache::loadDuration(url); }));
}

} // namespace tavrello
