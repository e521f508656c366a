#pragma once

#include "ExportResult.h"
#include "MediaTime.h"
#include "document/CanvasElement.h"
#include "document/ExportFormat.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace tavrello {

class ImageCache;

// How an image-sequence run is carried out; nothing here changes what it writes.
struct FrameRunOptions {
    // Drawing threads; 0 chooses from the machine's cores and the frame size.
    int workers = 0;
    // Checked between frames. A cancelled or failed run removes every file it wrote and every
    // folder it created, and leaves the older frames where they were.
    const std::atomic<bool>* cancel = nullptr;
    // Set when the run succeeds: the names of the older frames it removed (those its own
    // frames took the names of included), by index.
    QStringList* replacedFrames = nullptr;
    // Set when the run succeeds: the pictures and clips it could not read (pictures left
    // out, clips drawn as grey boxes), sorted.
    QStringList* unreadableMedia = nullptr;
    // The picture cache the drawing threads share (a new one for the run when not given):
    // what was decoded can then be seen (tests count the decodings).
    std::shared_ptr<ImageCache> pictures = nullptr;
};

// Turns the animated canvas into numbered PNG or JPEG files in a folder, one per frame
// time: <base>_0000.png, <base>_0001.png, … Frames are drawn and encoded on several worker
// threads, each file written under a hidden temporary name and published (renamed) strictly
// in frame order into a hidden folder beside the older frames, so the progress and the first
// failing frame's error are exactly those of a one-frame-at-a-time loop. Once all are there
// they are swapped in for the older frames of the same name pattern (SequenceSwap): the
// folder then holds this run's frames and none of an older sequence, and shows one whole
// sequence whatever happens meanwhile. Errors: domain "FrameExporter", codes 1-12.
class FrameExporter {
public:
    // The canvas elements as they stand at a time. Called on the thread that runs the
    // export, once per frame, in frame order.
    using ElementsAtTime = std::function<std::vector<CanvasElement>(const MediaTime& time)>;
    // Fraction done, 0 to 1, on the thread that runs the export.
    using ProgressCallback = std::function<void(float)>;
    // Writes like POSIX write(2); tests put a failing one in place to simulate a full disk.
    using WriteFunction = std::function<ssize_t(int fd, const void* data, size_t size)>;

    static constexpr double maxFrameRate = 600.0;

    struct Configuration {
        // Carried for the caller: frames are drawn at the canvas size.
        int width = 0;
        int height = 0;
        float frameRate = 30.0f;
        ImageFormat imageFormat = ImageFormat::png;
        // JPEG compression factor 0-1: the one given or 0.9; PNG never has one.
        std::optional<double> imageQuality;

        Configuration(int width, int height, float frameRate, ImageFormat imageFormat,
                      std::optional<double> imageQuality = std::nullopt);
    };

    using RunOptions = FrameRunOptions;

    FrameExporter(ElementsAtTime getElementsAtTime, QSizeF canvasSize);

    // The canvas at a time, drawn on white at scale 1. Code 10 when it cannot be drawn.
    ExportResult<QImage> exportFrame(const MediaTime& time, const Configuration& configuration) const;

    // Encodes and writes one image file (replacing one of the same name, atomically).
    // Codes 1 and 2 for encoding; a failed write comes back unmapped (domain "POSIX").
    std::optional<AppError> saveImage(const QImage& image, const QString& path, ImageFormat format,
                                      std::optional<double> quality) const;

    // Writes every frame from start (default 0) to end (default 5 s) inclusive, stepping
    // 1/frameRate rounded to 1/600 s, and removes the older frames named as this run names its
    // own (same base and format). Returns the files written, in frame order; a run that fails
    // or is cancelled leaves the folder as it was.
    ExportResult<QStringList> exportFrameSequence(const Configuration& configuration,
                                                  const QString& outputDirectory, const QString& baseFilename,
                                                  std::optional<MediaTime> start = std::nullopt,
                                                  std::optional<MediaTime> end = std::nullopt,
                                                  const ProgressCallback& progress = {},
                                                  const RunOptions& options = {}) const;

    // The frame times of a run (all in units of 1/600 s); each time is start + i·step, from
    // its index, never from repeated sums.
    static std::vector<MediaTime> frameTimes(std::optional<MediaTime> start, std::optional<MediaTime> end,
                                             float frameRate);
    // The frame step: 1/frameRate as a whole number of 1/600 s.
    static MediaTime frameStep(float frameRate);
    // "<base>_0007.png": the 0-based index with at least four digits.
    static QString fileName(const QString& baseFilename, long long index, ImageFormat format);
    // Code 11 unless 0 < frameRate ≤ 600 and finite.
    static std::optional<AppError> validateFrameRate(double frameRate);
    // Encoded bytes of an image; codes 1 and 2.
    static ExportResult<QByteArray> encodeImage(const QImage& image, ImageFormat format,
                                                std::optional<double> quality);

    void setWriteFunction(WriteFunction write) { write_ = std::move(write); }

private:
    ElementsAtTime getElementsAtTime_;
    QSizeF canvasSize_;
    WriteFunction write_;
};

} // namespace tavrello
