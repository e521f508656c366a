#pragma once

#include "AudioLayer.h"
#include "CanvasElement.h"
#include "JsonTypes.h"
#include "MediaAsset.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tavrello {

class AnimationController;

// One keyframe as stored: its value and easing as texts (see ValueText.h).
struct KeyframeData {
    double time = 0.0;
    QString value;
    QString easing;

    friend bool operator==(const KeyframeData&, const KeyframeData&) = default;
};

// One animation track as stored.
struct TrackData {
    QString id;
    QString valueType;
    std::vector<KeyframeData> keyframes;

    friend bool operator==(const TrackData&, const TrackData&) = default;
};

// The canvas settings in force when a project was saved, under the settings' own names.
struct CanvasPreferences {
    bool showGrid = true;
    double gridSize = 16.0;
    double gridColorR = 0.7;
    double gridColorG = 0.7;
    double gridColorB = 0.7;
    double gridColorA = 0.3;
    double canvasBgColorR = 0.95;
    double canvasBgColorG = 0.95;
    double canvasBgColorB = 0.95;
    double canvasBgColorA = 1.0;

    friend bool operator==(const CanvasPreferences&, const CanvasPreferences&) = default;
};

// A whole design as the project file and the undo snapshots hold it.
struct ProjectData {
    enum class Format { pretty, compact };

    std::vector<CanvasElement> elements;
    std::vector<TrackData> tracks;
    double duration = 5.0;
    double canvasWidth = 1280.0;
    double canvasHeight = 720.0;
    std::vector<MediaAsset> mediaAssets;
    std::vector<AudioLayer> audioLayers;
    std::optional<CanvasPreferences> canvasPreferences;

    // Keys in declared order. Throws EncodingError naming the path of a number that is not
    // finite; nothing is produced then.
    Json toJson() const;
    QByteArray encode(Format format) const;

    // Any key order and whitespace; unknown keys are ignored. Throws DecodingError for
    // bytes that are not JSON (truncated, random) or nest deeper than json::maxNestingDepth,
    // a missing required key, a wrong type, a number out of range or an unreadable text.
    static ProjectData fromJson(const Json& object);
    static ProjectData decode(const QByteArray& bytes);

    // The most bytes encode(Format::compact) can give for this design once the editor has
    // filled it in: every element with all of its fields and a time-0 track for each field it
    // animates (what selecting an element adds), every number of the elements and keyframes
    // at the longest text a number takes (what moving, resizing or recolouring can make of
    // it), every easing at its longest. Texts, elements, keyframes, media and audio layers
    // count as they are. Selecting, dragging and the inspector's edits never raise it, so a
    // design within a limit by this measure stays within it however often it is edited so
    // and saved.
    qint64 largestEditedSize() const;
};

// The tracks of the controller that have keyframes, in the registry's order, values and
// easings as texts. Tracks without keyframes are left out.
std::vector<TrackData> serializeTracks(const AnimationController& controller);

} // namespace tavrello
