/*
 * Filters and sorts media assets for display, builds canvas elements from them, and decides
 * whether an asset's file may be removed from disk. A list is filtered first and then sorted by
 * the same rules object, on a copy, so the caller's assets keep their order. The removal check
 * needs a list of URLs in use, which can be gathered from the stored projects beforehand. When
 * that gathering returns nullopt, usage is unknown, which is different from an empty list.
 */
#include "media/MediaList.h"

#include "document/DocumentManager.h"
#include "document/Project.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <algorithm>

namespace tavrello {

Q_LOGGING_CATEGORY(lcMediaFiles, "com.app.Tavrello.MediaBrowserView")

QString mediaSortOrderRawValue(MediaSortOrder order) {
    switch (order) {
    case MediaSortOrder::dateAdded:
        return QStringLiteral("Date Added");
    case MediaSortOrder::name:
        return QStringLiteral("Name");
    case MediaSortOrder::duration:
        return QStringLiteral("Duration");
    case MediaSortOrder::type:
        return QStringLiteral("Type");
    }
    return {};
}

// The text must match exactly, including case: "Name" is found, "name" gives nullopt.
std::optional<MediaSortOrder> mediaSortOrderFromRawValue(const QString& text) {
    for (MediaSortOrder order : allMediaSortOrders)
        if (mediaSortOrderRawValue(order) == text)
            return order;
    return std::nullopt;
}

// Both names are brought to composed form first, so an accented letter compares equal whether
// stored as one character or as letter plus accent. The order is by code point, not by locale: "Z"
// (90) comes before "a" (97).
bool plainTextLess(const QString& a, const QString& b) {
    // UTF-16 code units do not sort as scalar values above the surrogate range.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// The type filter and the search text must both match; an unset filter or an empty search lets
// everything through.
bool MediaListRules::matchesFilter(const MediaAsset& asset) const {
    if (filterType && asset.type != *filterType)
        return false;
    if (searchText.isEmpty())
        return true;
    return asset.name.normalized(QString::NormalizationForm_C)
        .contains(searchText.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

std::vector<MediaAsset> MediaListRules::sortAssets(std::vector<MediaAsset> assets) const {
    auto before = [this](const MediaAsset& a, const MediaAsset& b) {
        switch (sortOrder) {
        case MediaSortOrder::dateAdded:
            return a.dateAdded > b.dateAdded;
        case MediaSortOrder::name:
            return plainTextLess(a.name, b.name);
        case MediaSortOrder::duration:
            // A missing duration counts as 0, so such assets end up after those with a positive
            // length.
            return a.duration.value_or(0.0) > b.duration.value_or(0.0);
        case MediaSortOrder::type:
            return plainTextLess(MediaAsset::rawValue(a.type), MediaAsset::rawValue(b.type));
        }
        return false;
    };
    // A stable sort keeps assets that compare equal, such as two of the same type, in their
    // incoming order.
    std::stable_sort(assets.begin(), assets.end(), before);
    return assets;
}

std::vector<MediaAsset> MediaListRules::displayedAssets(const std::vector<MediaAsset>& assets) const {
    std::vector<MediaAsset> kept;
    std::copy_if(assets.begin(), assets.end(), std::back_inserter(kept),
                 [this](const MediaAsset& asset) { return matchesFilter(asset); });
    return sortAssets(std::move(kept));
}

CanvasElement canvasElementForAsset(const MediaAsset& asset, const QSizeF& canvasSize) {
    QSizeF size = asset.size().value_or(QSizeF(300, 200));
    // Only shrinks, never enlarges: 4000 x 2000 on a 1000 x 1000 canvas becomes 1000 x 500, while
    // 300 x 200 stays. Without the check for a positive canvas, scaling to an empty size would
    // collapse the element.
    if (canvasSize.width() > 0 && canvasSize.height() > 0 &&
        (size.width() > canvasSize.width() || size.height() > canvasSize.height()))
        size = size.scaled(canvasSize, Qt::KeepAspectRatio);
    const bool image = asset.type == MediaAsset::MediaType::image;
    CanvasElement element(image ? CanvasElement::ElementType::image : CanvasElement::ElementType::video,
                          QPointF(canvasSize.width() / 2, canvasSize.height() / 2), size, asset.name);
    element.assetURL = asset.url;
    if (!image)
        element.videoDuration = asset.duration;
    return element;
}

// An image gives nullopt even if its asset carries a duration.
std::optional<double> shownMediaDuration(const MediaAsset& asset) {
    if (asset.type == MediaAsset::MediaType::image)
        return std::nullopt;
    return asset.duration;
}

QString capitalizedMediaTypeName(MediaAsset::MediaType type) {
    const QString raw = MediaAsset::rawValue(type).toLower();
    return raw.left(1).toUpper() + raw.mid(1);
}

namespace {

// The canonical path of a local file URL; empty when it is no local file or does not exist.
QString canonicalPathOf(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    // Resolving symbolic links and ".." lets two spellings of one file compare equal.
    return QFileInfo(url.toLocalFile()).canonicalFilePath();
}

} // namespace

bool mayRemoveMediaFile(const MediaAsset& asset, const QString& mediaFolder,
                        const std::vector<MediaAsset>& otherAssets, const std::vector<QUrl>& urlsInUse) {
    const QString file = canonicalPathOf(asset.url);
    const QString folder = mediaFolder.isEmpty() ? QString() : QFileInfo(mediaFolder).canonicalFilePath();
    // The added slash keeps a sibling such as "/a/Media2/x.m4a" from passing as inside "/a/Media".
    // An empty folder has to be refused first, because the prefix would then be "/" and match any
    // absolute path.
    if (file.isEmpty() || folder.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return false;
    // The list may contain the asset itself, so its own id is skipped; another asset naming the
    // same file blocks the removal.
    for (const MediaAsset& other : otherAssets)
        if (other.id != asset.id && canonicalPathOf(other.url) == file)
            return false;
    return std::none_of(urlsInUse.begin(), urlsInUse.end(),
                        [&file](const QUrl& url) { return canonicalPathOf(url) == file; });
}

// Duplicates are kept, and elements without an asset URL are skipped.
std::vector<QUrl> mediaUrlsOf(const ProjectData& data) {
    std::vector<QUrl> urls;
    for (const MediaAsset& asset : data.mediaAssets)
        urls.push_back(asset.url);
    for (const CanvasElement& element : data.elements)
        if (element.assetURL)
            urls.push_back(*element.assetURL);
    for (const AudioLayer& layer : data.audioLayers)
        urls.push_back(layer.assetURL);
    return urls;
}

std::optional<std::vector<QUrl>> mediaUrlsOfStoredProjects(const QString& projectsFolder,
                                                           const QUuid& openProject) {
    std::vector<QUrl> urls;
    QSettings settings;
    std::vector<Project> listed;
    for (const char* key : {"userProjects", "recentProjects"}) {
        const QVariant value = settings.value(QLatin1String(key));
        if (!value.isValid())
            continue;
        // The stored list may come back as a string or as bytes; both are brought to UTF-8 bytes
        // for decoding.
        const QByteArray bytes =
            value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        const std::vector<Project> projects = decodeProjectList(bytes).projects;
        listed.insert(listed.end(), projects.begin(), projects.end());
    }
    QFileInfoList files;
    // An empty path would make QDir search the current directory.
    if (!projectsFolder.isEmpty())
        files = QDir(projectsFolder).entryInfoList({QStringLiteral("*.quennet")}, QDir::Files);
    // A project saved elsewhere (Save As) keeps its file where the user chose.
    for (const Project& project : listed)
        if (project.fileURL && QFileInfo::exists(project.fileURL->toLocalFile()))
            files.append(QFileInfo(project.fileURL->toLocalFile()));
    for (const QFileInfo& file : files) {
        const DocumentManager::ReadResult read =
            DocumentManager::readProjectFile(QUrl::fromLocalFile(file.absoluteFilePath()));
        if (!read.contents) {
            qCWarning(lcMediaFiles).noquote() << "Keeping the media file: the project " + file.fileName() +
                                                     " could not be read to see whether it uses it (" +
                                                     (read.error ? read.error->message : QString()) + ")";
            // One unreadable project ends the whole search, since a partial list would make files
            // it uses look unused.
            return std::nullopt;
        }
        const std::vector<QUrl> named = mediaUrlsOf(read.contents->data);
        urls.insert(urls.end(), named.begin(), named.end());
    }
    for (const Project& project : listed) {
        // Skips only the open project's listed entry; if its file was read above, those URLs are
        // already included.
        if (project.id == openProject)
            continue;
        for (const MediaAsset& asset : project.mediaAssets)
            urls.push_back(asset.url);
        for (const AudioLayer& layer : project.audioLayers)
            urls.push_back(layer.assetURL);
    }
    return urls;
}

} // namespace tavrello
