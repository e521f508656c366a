#pragma once

#include "document/CanvasElement.h"
#include "document/MediaAsset.h"
#include "document/ProjectData.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <array>
#include <optional>
#include <vector>

namespace tavrello {

// How the media browser orders its list. Raw values are the sort menu's labels.
enum class MediaSortOrder { dateAdded, name, duration, type };
inline constexpr std::array<MediaSortOrder, 4> allMediaSortOrders{
    MediaSortOrder::dateAdded, MediaSortOrder::name, MediaSortOrder::duration, MediaSortOrder::type};

// "Date Added", "Name", "Duration", "Type".
QString mediaSortOrderRawValue(MediaSortOrder order);
std::optional<MediaSortOrder> mediaSortOrderFromRawValue(const QString& text);

// Whether text a sorts before text b in plain text order: both brought into canonical
// composed form, then compared by Unicode scalar values (no case folding, no locale).
bool plainTextLess(const QString& a, const QString& b);

// The rules that turn a project's media into the browser's list. They never change the
// project's own order.
struct MediaListRules {
    std::optional<MediaAsset::MediaType> filterType; // none: every type passes
    QString searchText;                              // not trimmed: " " is a search
    MediaSortOrder sortOrder = MediaSortOrder::dateAdded;

    // The type filter, then a case-insensitive substring search in the name (only letter
    // case is folded; canonically equivalent spellings match).
    bool matchesFilter(const MediaAsset& asset) const;
    // A stable sort by sortOrder: newest first, names ascending, longest first (a missing
    // duration counts as 0), type raw values ascending.
    std::vector<MediaAsset> sortAssets(std::vector<MediaAsset> assets) const;
    // The assets that pass the filter, in project order, then sorted.
    std::vector<MediaAsset> displayedAssets(const std::vector<MediaAsset>& assets) const;
};

// The element "Add to Canvas" places for an asset: an image element for an image, a video
// element otherwise, centred on a canvas of canvasSize, at the asset's pixel size when both
// sides are known (else 300 x 200), shrunk with its proportions kept when a side is larger
// than the canvas's, so that all of it lies on the canvas; named after the asset and pointing
// at its file; a video carries the asset's duration.
CanvasElement canvasElementForAsset(const MediaAsset& asset, const QSizeF& canvasSize);

// The length a row and the details show for an asset: none for an image (a still has no
// length, though its record may hold 0), else its duration.
std::optional<double> shownMediaDuration(const MediaAsset& asset);

// A media type's raw value with the first letter of each word upper case and the rest lower
// case: "Video", "Audio", "Image", "Camerarecording".
QString capitalizedMediaTypeName(MediaAsset::MediaType type);

// Whether deleting an asset may remove its file: only when the file's canonical path lies
// inside the canonical media folder, and no other asset (another id) nor any element or
// layer (urlsInUse) still names the same file. Anything else removes the entry alone.
bool mayRemoveMediaFile(const MediaAsset& asset, const QString& mediaFolder,
                        const std::vector<MediaAsset>& otherAssets, const std::vector<QUrl>& urlsInUse);

// Every file a design names: its media assets', its elements' and its audio layers'.
std::vector<QUrl> mediaUrlsOf(const ProjectData& data);

// The files the stored projects name, which deleting an asset of the open project must spare:
// the media folder is shared by every project, and Open Project copies a project with the same
// media. Read are every project file in projectsFolder and every listed project's file saved
// elsewhere (as the editor reads them; the open project's own file too, since its changes may
// never be saved) and the entries of the stored
// project lists ("userProjects", "recentProjects") other than openProject's, which the caller
// knows as it is now. Nothing when a project file there cannot be read: what it names is
// unknown, so no file may go.
std::optional<std::vector<QUrl>> mediaUrlsOfStoredProjects(const QString& projectsFolder,
                                                           const QUuid& openProject);

} // namespace tavrello
