#pragma once

#include "AudioLayer.h"
#include "Date.h"
#include "JsonTypes.h"
#include "MediaAsset.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavrello {

// A project as the home screen lists it and the editor opens it. Equal and hashed by id.
struct Project {
    QUuid id;
    QString name;
    QString thumbnail;
    Date lastModified;
    std::vector<MediaAsset> mediaAssets;
    std::vector<AudioLayer> audioLayers;
    bool isStarred = false;
    double timelineLength = 5.0; // seconds
    double zoomLevel = 1.0;
    double panOffsetX = 0.0;
    double panOffsetY = 0.0;
    // Where the project's file lies when the user chose it (Save As) or a rename could not move
    // it: saves go there, the home screen opens it from there. None for a project whose file is
    // the projects folder's own "<name>_<UUID>.quennet" (a rename moves it along). Stored only
    // when set, so lists without such a project keep their exact form.
    std::optional<QUrl> fileURL;

    // Appends the layer and touches lastModified, unless a layer with the same asset URL
    // starts less than 0.1 s away (then nothing changes). True when it was added.
    bool addAudioLayer(const AudioLayer& layer);
    // Removes every layer with the id and touches lastModified (also when none matched).
    void removeAudioLayer(const QUuid& layerId);
    // Appends the asset (no duplicate check) and touches lastModified.
    void addMediaAsset(const MediaAsset& asset);
    // Whole frames of the timeline at a frame rate; nothing when the product is not a
    // finite number within the 64-bit range.
    std::optional<std::int64_t> frameCount(float framesPerSecond) const;
    void setTimelineLength(double seconds);

    // Throws EncodingError / DecodingError.
    Json toJson() const;
    static Project fromJson(const Json& object);

    friend bool operator==(const Project& a, const Project& b) { return a.id == b.id; }
};

inline size_t qHash(const Project& project, size_t seed = 0) {
    return qHash(project.id, seed);
}

// The stored project lists ("recentProjects", "userProjects"): a JSON array of projects.
// Nothing (logged) when a project holds a number that is not finite: the caller then keeps
// the list it stored before rather than a list with a project missing.
std::optional<QByteArray> encodeProjectList(const std::vector<Project>& projects);

// The result of reading a stored project list entry by entry.
struct ProjectListDecodeResult {
    std::vector<Project> projects; // the entries that read, in order
    int droppedEntries = 0;        // entries that did not read (each logged with its reason)
    bool isReadable = false;       // false when the bytes are not a JSON array at all
    QString error;                 // why the whole list or the first dropped entry did not read
};

// Reads a stored list entry by entry: one damaged entry is dropped with a warning and the
// others survive. Bytes that are not a JSON array, or nest deeper than
// json::maxNestingDepth, give no projects and isReadable false.
ProjectListDecodeResult decodeProjectList(const QByteArray& bytes);

} // namespace tavrello

template <> struct std::hash<tavrello::Project> {
    std::size_t operator()(const tavrello::Project& project) const noexcept { return qHash(project.id); }
};
