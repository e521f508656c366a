/*
 * Shows the project's media in a modal sheet where files can be imported, deleted or placed on the
 * canvas or timeline. The project behind project_ is the single source: changes copy it, edit the
 * copy and set it back, and refresh then rebuilds the list. Rows hold only an asset's id, so each
 * action looks the asset up again. Imports are measured on a worker thread and join the project
 * back on the sheet's own thread, while placing an asset goes out through the callbacks given to
 * the constructor.
 */
#include "media/InterimMediaBrowserSheet.h"

#include "document/MediaMetadataCache.h"
#include "document/RegularFile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace tavrello {

namespace {

// What one import run yields: usable assets in the order of the given paths, and the bare file
// names of the rest. One bad file does not stop the others.
struct ImportOutcome {
    std::vector<MediaAsset> assets;
    QStringList refused;
};

// Runs on a worker thread: reads only the files it is given.
ImportOutcome measureFiles(const QStringList& paths) {
    ImportOutcome outcome;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const std::optional<MediaAsset::MediaType> type = InterimMediaBrowserSheet::mediaTypeOfFile(path);
        // Folders and other things that are not regular files are refused here, as are files whose
        // extension names no image, video or audio type.
        if (!isRegularFile(path) || !type) {
            outcome.refused << info.fileName();
            continue;
        }
        MediaAsset asset;
        asset.id = QUuid::createUuid();
        asset.name = info.fileName();
        asset.type = *type;
        asset.url = QUrl::fromLocalFile(info.absoluteFilePath());
        asset.dateAdded = Date::now();
        // Pictures have no duration, so the field stays empty and the list shows no seconds for
        // them.
        if (*type != MediaAsset::MediaType::image)
            asset.duration = MediaMetadataCache::loadDuration(asset.url);
        const MediaDimensions dimensions = MediaMetadataCache::shared().dimensions(asset.url, *type);
        // Audio is let through without a size, since it has none to read.
        if (*type != MediaAsset::MediaType::audio && !dimensions.size) {
            // A picture or movie whose size cannot be read is not usable media.
            outcome.refused << info.fileName();
            continue;
        }
        if (dimensions.size) {
            asset.width = dimensions.size->width();
            asset.height = dimensions.size->height();
        }
        outcome.assets.push_back(asset);
    }
    return outcome;
}

} // namespace

// Builds the widgets first, then connects them, and fills the list last. The callbacks may be
// empty; each is tested before it is called.
InterimMediaBrowserSheet::InterimMediaBrowserSheet(
    ProjectBinding project, std::function<void(const CanvasElement&)> onAddElementToCanvas,
    std::function<void(const AudioLayer&)> onAddAudioToTimeline, std::function<void()> onMediaAssetImported,
    double currentTimelineTime, QWidget* parent)
    : QDialog(parent), project_(std::move(project)), onAddElementToCanvas_(std::move(onAddElementToCanvas)),
      onAddAudioToTimeline_(std::move(onAddAudioToTimeline)),
      onMediaAssetImported_(std::move(onMediaAssetImported)), currentTimelineTime_(currentTimelineTime) {
    setObjectName(QStringLiteral("media-browser"));
    setWindowTitle(tr("Media Library"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(800, 600);
    // Kept in a member that the Import button reads at every click, so a function assigned later
    // replaces the file dialog, and an empty one makes the button do nothing.
    chooseFiles = [this] {
        return QFileDialog::getOpenFileNames(
            this, tr("Import Media"), QString(),
            tr("Media (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.mov "
               "*.mp4 *.m4v *.mkv *.webm *.avi *.mp3 *.m4a *.wav *.aac *.aif "
               "*.aiff *.flac *.ogg)"));
    };

    auto* column = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(tr("Media Library"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    import_ = new QPushButton(tr("Import…"), this);
    import_->setObjectName(QStringLiteral("media-import-button"));
    // Push buttons in a QDialog are auto-default, so Enter could press one by accident. Each
    // button of this sheet turns that off.
    import_->setAutoDefault(false);
    header->addWidget(import_);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("media-browser-done"));
    done->setAutoDefault(false);
    header->addWidget(done);
    column->addLayout(header);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("media-asset-list"));
    column->addWidget(list_, 1);

    auto* actions = new QHBoxLayout;
    delete_ = new QPushButton(tr("Delete"), this);
    delete_->setObjectName(QStringLiteral("media-delete-button"));
    addToCanvas_ = new QPushButton(tr("Add to Canvas"), this);
    addToCanvas_->setObjectName(QStringLiteral("media-add-to-canvas-button"));
    addToTimeline_ = new QPushButton(tr("Add to Timeline"), this);
    addToTimeline_->setObjectName(QStringLiteral("media-add-to-timeline-button"));
    for (QPushButton* b : {delete_, addToCanvas_, addToTimeline_})
        b->setAutoDefault(false);
    actions->addWidget(delete_);
    actions->addStretch(1);
    actions->addWidget(addToCanvas_);
    actions->addWidget(addToTimeline_);
    column->addLayout(actions);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("media-browser-notice"));
    column->addWidget(notice_);

    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    connect(import_, &QPushButton::clicked, this, [this] {
        if (chooseFiles)
            importFiles(chooseFiles());
    });
    connect(list_, &QListWidget::currentRowChanged, this, &InterimMediaBrowserSheet::updateButtons);
    // The asset is looked up at the moment of the click, so one that has left the project
    // meanwhile is not placed.
    connect(addToCanvas_, &QPushButton::clicked, this, [this] {
        if (const auto asset = selectedAsset())
            addToCanvas(*asset);
    });
    connect(addToTimeline_, &QPushButton::clicked, this, [this] {
        if (const auto asset = selectedAsset())
            addToTimeline(*asset);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (const auto asset = selectedAsset())
            deleteAsset(*asset);
    });
    // Must follow the creation of the list, the three action buttons and the notice label, because
    // refresh uses all of them.
    refresh();
}

// Goes by the file name's extension alone and does not open the file: "clip.mp4" is video/mp4 and
// so a video. Being static, it needs no sheet, which lets measureFiles call it from the worker
// thread.
std::optional<MediaAsset::MediaType> InterimMediaBrowserSheet::mediaTypeOfFile(const QString& path) {
    const QString mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    if (mime.startsWith(QLatin1String("image/")))
        return MediaAsset::MediaType::image;
    if (mime.startsWith(QLatin1String("video/")))
        return MediaAsset::MediaType::video;
    if (mime.startsWith(QLatin1String("audio/")))
        return MediaAsset::MediaType::audio;
    return std::nullopt;
}

CanvasElement InterimMediaBrowserSheet::canvasElementFor(const MediaAsset& asset) {
    // Both sides must be known for the real size to be used; with only one of them the element
    // gets 300 by 200.
    const QSizeF size = asset.width && asset.height ? QSizeF(*asset.width, *asset.height) : QSizeF(300, 200);
    // Everything that is not an image becomes a video element, audio included. updateButtons keeps
    // audio away from this path by enabling "Add to Canvas" only for images and videos.
    const bool image = asset.type == MediaAsset::MediaType::image;
    CanvasElement element(image ? CanvasElement::ElementType::image : CanvasElement::ElementType::video,
                          QPointF(200, 200), size, asset.name);
    element.assetURL = asset.url;
    if (!image)
        element.videoDuration = asset.duration;
    return element;
}

void InterimMediaBrowserSheet::importFiles(const QStringList& paths) {
    // Covers a cancelled file dialog, which gives an empty list, and a call made while an import
    // is still running, which is dropped and not queued.
    if (paths.isEmpty() || importing_)
        return;
    importing_ = true;
    import_->setEnabled(false);
    showNotice(tr("Importing…"), false);
    // The watcher is the sheet's child. If the sheet is destroyed during an import, the watcher
    // goes too and the handler below does not run; the worker can still finish, because it uses
    // nothing of the sheet.
    auto* watcher = new QFutureWatcher<ImportOutcome>(this);
    connect(watcher, &QFutureWatcher<ImportOutcome>::finished, this, [this, watcher] {
        const ImportOutcome outcome = watcher->result();
        watcher->deleteLater();
        importing_ = false;
        import_->setEnabled(true);
        if (!outcome.assets.empty()) {
            // Read only now, after the measuring, so changes made to the project during the import
            // are not overwritten by an older copy.
            Project project = project_.get();
            for (const MediaAsset& asset : outcome.assets)
                project.mediaAssets.push_back(asset);
            project.lastModified = Date::now();
            // Stored once for the whole batch and before the callback, which can therefore already
            // find the new assets in the project.
            project_.set(project);
            if (onMediaAssetImported_)
                onMediaAssetImported_();
        }
        // Comes before the result is shown, because refresh puts up its own notice when the list
        // is empty and would replace the result text.
        refresh();
        // Refusals take precedence: with two files imported and one refused, the notice names only
        // the refused one.
        if (!outcome.refused.isEmpty())
            showNotice(tr("Could not import: %1").arg(outcome.refused.join(QStringLiteral(", "))), true);
        else
            showNotice(tr("Imported %n file(s)", nullptr, int(outcome.assets.size())), false);
        // Sent last, when the list is up to date and importing_ is cleared, so a receiver can
        // start the next import straight away.
        emit importFinished();
    });
    // Set after finished is connected, so that even a very short run cannot end unnoticed.
    watcher->setFuture(QtConcurrent::run(measureFiles, paths));
}

void InterimMediaBrowserSheet::addToCanvas(const MediaAsset& asset) {
    if (onAddElementToCanvas_)
        onAddElementToCanvas_(canvasElementFor(asset));
    showNotice(asset.name + QStringLiteral(" added to canvas"), false);
}

void InterimMediaBrowserSheet::addToTimeline(const MediaAsset& asset) {
    // Gives nothing when no audio layer can be made from the asset; the user then sees an error
    // and the callback is not called.
    const std::optional<AudioLayer> layer = AudioLayer::fromMediaAsset(asset, currentTimelineTime_);
    if (!layer) {
        showNotice(QStringLiteral("Failed to add ") + asset.name + QStringLiteral(" to timeline"), true);
        return;
    }
    if (onAddAudioToTimeline_)
        onAddAudioToTimeline_(*layer);
    showNotice(asset.name + QStringLiteral(" added to timeline"), false);
}

void InterimMediaBrowserSheet::deleteAsset(const MediaAsset& asset) {
    Project project = project_.get();
    // Matches by id, because two assets can share a name or even a file. Only the project's entry
    // goes; the file on disk is not touched here.
    std::erase_if(project.mediaAssets, [&](const MediaAsset& a) { return a.id == asset.id; });
    project_.set(project);
    refresh();
}

std::optional<MediaAsset> InterimMediaBrowserSheet::selectedAsset() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item)
        return std::nullopt;
    // The lookup goes by id and not by row number, so it stays right when the project has changed
    // since the list was filled.
    const QUuid id = item->data(Qt::UserRole).toUuid();
    for (const MediaAsset& asset : project_.get().mediaAssets)
        if (asset.id == id)
            return asset;
    return std::nullopt;
}

QString InterimMediaBrowserSheet::notice() const {
    return notice_->text();
}

void InterimMediaBrowserSheet::refresh() {
    // Remembered before clear() drops the rows, then matched by id while they are rebuilt. After a
    // deletion the asset is already gone from the project, so nothing is selected again.
    const std::optional<MediaAsset> selected = selectedAsset();
    list_->clear();
    for (const MediaAsset& asset : project_.get().mediaAssets) {
        QString line = asset.name + QStringLiteral(" — ") + MediaAsset::rawValue(asset.type);
        if (asset.width && asset.height)
            line += QStringLiteral(" · %1×%2").arg(*asset.width).arg(*asset.height);
        // One decimal place: 12.34 seconds shows as "12.3 s".
        if (asset.duration)
            line += QStringLiteral(" · %1 s").arg(*asset.duration, 0, 'f', 1);
        auto* item = new QListWidgetItem(line, list_);
        item->setData(Qt::UserRole, asset.id);
        if (selected && selected->id == asset.id)
            list_->setCurrentItem(item);
    }
    // With rows in the list the previous notice is left standing.
    if (list_->count() == 0)
        showNotice(tr("No media in this project yet. Import images, videos or audio files."), false);
    // Called here as well as on row changes, since a rebuilt list may leave no row selected and
    // the buttons must then be disabled.
    updateButtons();
}

void InterimMediaBrowserSheet::updateButtons() {
    const std::optional<MediaAsset> asset = selectedAsset();
    // An asset is either placeable on the canvas or audio for the timeline, so at most one of the
    // two add buttons is enabled, and neither is without a selection.
    const bool placeable =
        asset && (asset->type == MediaAsset::MediaType::image || asset->type == MediaAsset::MediaType::video);
    addToCanvas_->setEnabled(placeable);
    addToTimeline_->setEnabled(asset && asset->type == MediaAsset::MediaType::audio);
    delete_->setEnabled(asset.has_value());
}

void InterimMediaBrowserSheet::showNotice(const QString& text, bool isError) {
    notice_->setText(text);
    // A dynamic property marks the notice as an error or not, so this can be read from the label
    // without examining its text.
    notice_->setProperty("isError", isError);
}

} // namespace tavrello
