#pragma once

#include "document/AppError.h"
#include "document/MediaAsset.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace tavrello {

// The engine half of importing media: where imported files live, the copy into that folder,
// probing a chosen file, extracting a video's sound into an M4A file, and the whole import
// that builds the assets. Nothing here touches a widget; every function may run on a worker
// thread, and the long ones can be cancelled through a flag the caller raises.

// Errors of the audio extraction: domain "MediaImportView".
struct AudioExtractionError {
    static constexpr const char* domain = "MediaImportView";
    enum Code {
        noAudioTrack = 2,  // "No audio track found in the video"
        noOutputTrack = 3, // "Failed to create composition audio track"
        noExporter = 4,    // "Failed to set up the audio writer"
        cancelled = 6,     // "Export cancelled"
    };
    // Errors of FFmpeg itself (reading, decoding, writing) keep its own text instead.
    static AppError make(Code code);
};

// The application's media folder: "Media" inside the user's Documents folder. Empty when the
// user has no Documents folder.
QString mediaFolderPath();

// A file name's extension as written (case kept): the text after the last dot; empty for a
// name without one (a leading dot alone, as in ".profile", starts a name, not an extension).
QString fileExtension(const QString& path);
// The file's name without its extension and the dot before it.
QString fileNameWithoutExtension(const QString& path);
// The name an imported copy gets: a new upper-case UUID, then "." and the source's
// extension; the UUID alone when the source has no extension.
QString importedFileName(const QString& sourcePath);

// A duration in seconds as hours, minutes and seconds ("0:01:05" for 65 s, "1:02:05" for
// 3725 s); "00:00:00" for a value that is not a finite, non-negative number.
QString mediaDurationText(double seconds);

// The thumbnail of every imported kind ("video_thumbnail", "audio_thumbnail",
// "image_thumbnail"; camera recordings count as images here, as nothing else names them).
QString thumbnailKind(MediaAsset::MediaType type);

// What a long step ended in: done, failed with an error, or stopped by the cancel flag.
struct StepOutcome {
    std::optional<AppError> error;
    bool cancelled = false;
    bool ok() const { return !error && !cancelled; }
};

// Copies source to destination in chunks, never replacing an existing file. progress gets
// the fraction copied (0 to 1). On failure or cancellation the partial copy is removed.
StepOutcome copyMediaFile(const QString& source, const QString& destination, const std::atomic<bool>* cancel,
                          const std::function<void(double)>& progress = {});

// The extracted sound of a video: the new M4A file's path on success.
struct ExtractionOutcome : StepOutcome {
    QString path;
};
// Writes the first audio stream of the movie at sourcePath into a new file
// "<UUID>.m4a" in folder: copied as it is when it already is AAC, else decoded and encoded
// with FFmpeg's "aac" encoder. A source without sound fails with code 2. On failure or
// cancellation nothing is left at the output path.
ExtractionOutcome extractAudio(const QString& sourcePath, const QString& folder,
                               const std::atomic<bool>* cancel = nullptr);

// What the import sheet shows of a chosen video or audio file.
struct MediaProbe {
    std::optional<double> duration; // seconds
    QImage thumbnail;               // a video's frame at 0.5 s, upright; null otherwise
    std::optional<AppError> error;  // the duration or the frame could not be read
};
// Reads the duration and, when wanted, the frame at 0.5 s (display rotation applied).
MediaProbe probeMedia(const QString& path, bool wantThumbnail);
// The frame time of thumbnails, seconds.
constexpr double thumbnailTime = 0.5;

// One import: what the sheet held when Import was pressed.
struct MediaImportRequest {
    QString sourcePath;
    QString mediaFolder; // mediaFolderPath() unless a test chooses another
    QString name;
    MediaAsset::MediaType type = MediaAsset::MediaType::video;
    // The duration loaded when the file was chosen; measured from the copy when it has not
    // arrived (images keep 0).
    std::optional<double> duration;
    bool extractAudioTrack = false;
};

// How an import ended.
struct MediaImportOutcome {
    // The assets to hand back, the video before its extracted sound. Empty on failure.
    std::vector<MediaAsset> assets;
    // Why nothing could be imported: the message for the sheet's alert.
    std::optional<QString> failure;
    // The video was imported but its sound could not be extracted: the message to show.
    std::optional<QString> extractionFailure;
    bool cancelled = false;
    // Removes the files the assets point at (an import whose result is thrown away).
    void removeFiles() const;
};

// The progress points of an import: before the copy, after it, at its end.
constexpr float importProgressStart = 0.2f;
constexpr float importProgressCopied = 0.7f;

// Runs a whole import: creates the media folder, copies the file under a fresh name, reads
// the copy's pixel size, builds its asset and, for a video with extraction asked for,
// extracts the sound of the copy into a second, audio asset. A file that does not decode as
// its kind fails with "Failed to read media metadata: " and the reason (a picture whose
// content is no image, or a sound file that does not decode to the end as sound, before
// anything is copied). A failure or a cancellation leaves no
// file of its own behind. progress gets values from importProgressStart to
// importProgressCopied while copying.
MediaImportOutcome runMediaImport(const MediaImportRequest& request, const std::atomic<bool>* cancel,
                                  const std::function<void(float)>& progress = {});

} // namespace tavrello
