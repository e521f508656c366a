#pragma once

#include "document/ExportFormat.h"
#include "document/VideoExporter.h"
#include "export/ExportCoordinator.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>

namespace tavrello {

// The export dialog's settings: the four numbers as the user typed them and the choices
// around them. Plain data with the rules that read it; the dialog widget only shows it.
struct ExportSettings {
    // Largest values an export accepts, each with the reason the dialog gives.
    static constexpr std::int64_t maxSide = maxExportSide; // the movie encoders' largest frame side
    static constexpr double maxFrameRate = 600.0;          // the export engine's fastest rate
    static constexpr std::int64_t maxFrameCount = 216000;  // one hour at 60 fps

    ExportFormat selectedFormat = ExportFormat::video();
    std::optional<VideoExporter::ProResProfile> selectedProResProfile;
    ImageFormat selectedImageFormat = ImageFormat::png;
    QString exportWidth;
    QString exportHeight;
    QString frameRate = QStringLiteral("60");
    QString numberOfFrames = QStringLiteral("300");
    bool includeAudio = true;
    double jpegQuality = 0.9; // 0.1 to 1.0

    // The defaults of a new dialog: the canvas size, 60 fps, and 60 frames per second of the
    // project's timeline (300 without a project or when the product is no usable number). A
    // videoProRes format becomes the movie format with that profile chosen.
    static ExportSettings initial(int canvasWidth, int canvasHeight, std::optional<double> timelineLength,
                                  const ExportFormat& initialFormat);

    struct Validation {
        bool valid = false;
        // Why the export cannot start, shown under the Start button; empty when valid.
        QString reason;
    };
    Validation validate() const;

    // The profile an export request carries for a ProRes format's profile.
    static VideoExporter::ProResProfile proResProfileOf(ExportFormat::ProResProfile profile);

    // Why the engine cannot run a format, or nothing when it can.
    static std::optional<QString> unavailableReason(const ExportFormat& format);
    static bool isImageSequence(const ExportFormat& format) {
        return format.kind() == ExportFormat::Case::imageSequence;
    }
    static bool isMovie(const ExportFormat& format) {
        return format.kind() == ExportFormat::Case::video || format.kind() == ExportFormat::Case::videoProRes;
    }

    // frames ÷ frame rate (double precision), 0 when either is no usable number.
    double calculatedDuration() const;
    // "Duration: 5.00 seconds @ 60 fps" and its spoken form.
    QString durationLine() const;
    QString durationAccessibleText() const;
    long long jpegQualityPercent() const;
    // "2 audio tracks available", "No audio tracks available".
    static QString audioNote(long long audioLayerCount);

    // The format of the request: an image sequence carries the chosen image format.
    ExportFormat requestFormat() const;
    // The request for a destination; only for settings that validate.
    ExportCoordinator::ExportConfiguration request(const QUrl& outputURL) const;
};

// Writes the "Invalid export settings" line when the settings become invalid or their
// invalid texts change; never again for settings already reported, however often the
// dialog redraws.
class ExportValidationLog {
public:
    // Whether the export is disabled (the settings do not validate).
    bool isExportDisabled(const ExportSettings& settings);
    int linesWritten() const { return lines_; }

private:
    QString lastReported_;
    int lines_ = 0;
};

} // namespace tavrello
