/*
 * Turns the choices for a batch export into names, labels and a list of export configurations,
 * without touching the disk. jobs() builds each configuration from one shared template and then
 * adds what a single format needs. The folder name and the file names both pass through
 * fileNameComponentOf first, so a separator in a project name cannot add a path level.
 */
#include "BatchExportSettings.h"

#include "NumberFields.h"

#include <QDir>
#include <algorithm>

namespace tavrello {

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. It holds the default gifResolution, which a picker needs to show it as selected.
const std::vector<Resolution>& BatchExportSettings::gifResolutions() {
    static const std::vector<Resolution> sizes{Resolution::hd720p(), Resolution::hd540p(),
                                               Resolution::custom(480, 360)};
    return sizes;
}

bool BatchExportSettings::hasSelectedFormat() const {
    return videoExportEnabled || gifExportEnabled || pngSequenceExportEnabled || jpegSequenceExportEnabled ||
           projectFileExportEnabled;
}

// With 24 for video, 15 for GIF and 60 for sequences the result is 60, even if both sequence
// formats are off.
float BatchExportSettings::compositionFrameRate() const {
    return std::max({videoFrameRate, gifFrameRate, imageSequenceFrameRate});
}

QString BatchExportSettings::exportFolderName(const QString& projectName, const QDateTime& now) {
    return fileNameComponentOf(projectName) + QStringLiteral("_export_") +
           now.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

std::vector<VideoExporter::ExportConfiguration> BatchExportSettings::jobs(const QString& projectName,
                                                                          const QString& folder) const {
    const QString name = fileNameComponentOf(projectName);
    const auto job = [&](ExportFormat format, const QString& fileName, const Resolution& size, float rate) {
        VideoExporter::ExportConfiguration c;
        c.format = format;
        c.width = size.width();
        c.height = size.height();
        c.frameRate = rate;
        c.numberOfFrames = std::nullopt;
        c.bitrate = std::nullopt;
        c.proResProfile = std::nullopt;
        c.includeAudio = true;
        c.outputURL = QUrl::fromLocalFile(QDir(folder).filePath(fileName));
        c.additionalSettings = std::nullopt;
        return c;
    };
    std::vector<VideoExporter::ExportConfiguration> list;
    if (videoExportEnabled) {
        // ProRes keeps the plain video format and is told apart by the profile and the .mov
        // ending; without it the profile stays unset and the file ends in .mp4.
        auto c =
            job(ExportFormat::video(), name + QStringLiteral("_video.") + (videoUseProRes ? "mov" : "mp4"),
                videoResolution, videoFrameRate);
        if (videoUseProRes)
            c.proResProfile = videoProResProfile;
        list.push_back(c);
    }
    if (gifExportEnabled)
        list.push_back(
            job(ExportFormat::gif(), name + QStringLiteral("_animation.gif"), gifResolution, gifFrameRate));
    if (pngSequenceExportEnabled) {
        auto c = job(ExportFormat::imageSequence(ImageFormat::png), name + QStringLiteral("_png_sequence"),
                     imageSequenceResolution, imageSequenceFrameRate);
        c.baseFilename = name;
        list.push_back(c);
    }
    if (jpegSequenceExportEnabled) {
        auto c = job(ExportFormat::imageSequence(ImageFormat::jpeg), name + QStringLiteral("_jpeg_sequence"),
                     imageSequenceResolution, imageSequenceFrameRate);
        c.baseFilename = name;
        c.imageQuality = jpegQuality;
        list.push_back(c);
    }
    if (projectFileExportEnabled)
        list.push_back(job(ExportFormat::projectFile(), name + QStringLiteral(".tvproj"),
                           Resolution::custom(0, 0), 0.0f));
    return list;
}

QString BatchExportSettings::durationText() const {
    return QString::asprintf("%.1fs", duration);
}

QString BatchExportSettings::jpegQualityText() const {
    return QString::asprintf("%lld%%", percentOf(jpegQuality));
}

QString fileNameComponentOf(const QString& name) {
    QString component = name;
    for (QChar& c : component)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    // Dots are replaced only when they are the whole name: ".." becomes "__", while "v1..2" is
    // kept. An empty name stays empty, so its movie is called "_video.mov" or "_video.mp4".
    if (component == QLatin1String(".") || component == QLatin1String(".."))
        component.fill(QLatin1Char('_'));
    return component;
}

} // namespace tavrello
