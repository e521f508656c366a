#pragma once

#include "Resolution.h"
#include "document/ExportFormat.h"
#include "document/VideoExporter.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace tavrello {

// The choices of the batch export settings sheet and the jobs they make.
struct BatchExportSettings {
    bool videoExportEnabled = true;
    bool gifExportEnabled = false;
    bool pngSequenceExportEnabled = false;
    bool jpegSequenceExportEnabled = false;
    bool projectFileExportEnabled = true;
    Resolution videoResolution = Resolution::hd1080p();
    float videoFrameRate = 30.0f;
    bool videoUseProRes = true;
    VideoExporter::ProResProfile videoProResProfile = VideoExporter::ProResProfile::proRes422HQ;
    Resolution gifResolution = Resolution::hd720p();
    float gifFrameRate = 15.0f;
    Resolution imageSequenceResolution = Resolution::hd1080p();
    float imageSequenceFrameRate = 30.0f;
    double jpegQuality = 0.9; // 0.5 to 1.0
    double duration = 5.0;    // seconds, 1 to 60

    // The sizes the GIF picker offers, in order.
    static const std::vector<Resolution>& gifResolutions();

    bool hasSelectedFormat() const;
    // The fastest of the three rates, whether or not their formats are on: the composition
    // must hold every frame any job can take.
    float compositionFrameRate() const;
    // "<project>_export_20250131_142501" (local time).
    static QString exportFolderName(const QString& projectName, const QDateTime& now);
    // The jobs of the enabled formats, in the order movie, GIF, PNG sequence, JPEG
    // sequence, project file; every output inside folder.
    std::vector<VideoExporter::ExportConfiguration> jobs(const QString& projectName,
                                                         const QString& folder) const;
    // "12.5s", "90%".
    QString durationText() const;
    QString jpegQualityText() const;
};

// A project name made fit to be one file-name component: path separators and control
// characters become "_", and "." or ".." never stand alone.
QString fileNameComponentOf(const QString& name);

} // namespace tavrello
