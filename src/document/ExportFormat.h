#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tavrello {

// The export settings are value types of the document library, which keeps the chosen format
// (DocumentManager) and reads canvas sizes against maxExportSide; the export engine that acts
// on them links the document.

// The largest frame side, in pixels, an export writes: the movie encoders take no larger
// frame, and the export dialog holds every format to it. A canvas larger than this could never
// be exported, so a project file that holds one is refused.
inline constexpr int maxExportSide = 16384;

// The still-image format of an image sequence; the raw value is also the file extension.
enum class ImageFormat { png, jpeg };

QString rawValue(ImageFormat format);
std::optional<ImageFormat> imageFormatFromRaw(const QString& raw);

// What an export produces. Every export path dispatches on it.
class ExportFormat {
public:
    // Declaration order is the case number that hashing combines.
    enum class Case { video, gif, imageSequence, projectFile, batchExport, videoProRes };

    // The Apple ProRes profile carried by videoProRes. Distinct from the profile the export
    // configurations hold (VideoExporter::ProResProfile); the export dialog maps one to the
    // other when it opens preset to a ProRes profile (ExportSettings::proResProfileOf).
    enum class ProResProfile { proxy, lt, standard, hq, fourFourFourFour, fourFourFourFourXQ };

    static ExportFormat video() { return ExportFormat(Case::video); }
    static ExportFormat gif() { return ExportFormat(Case::gif); }
    static ExportFormat imageSequence(ImageFormat format);
    static ExportFormat projectFile() { return ExportFormat(Case::projectFile); }
    static ExportFormat batchExport() { return ExportFormat(Case::batchExport); }
    static ExportFormat videoProRes(ProResProfile profile);

    Case kind() const { return kind_; }
    // The payloads; present only for their own case.
    std::optional<ImageFormat> imageFormat() const { return imageFormat_; }
    std::optional<ProResProfile> proResProfile() const { return proResProfile_; }

    // The case name, followed for a payload case by the payload's raw value in parentheses
    // ("imageSequence(png)"), as log lines show it.
    QString description() const;

    friend bool operator==(const ExportFormat& a, const ExportFormat& b) {
        return a.kind_ == b.kind_ && a.imageFormat_ == b.imageFormat_ && a.proResProfile_ == b.proResProfile_;
    }

    // Combines the case number and, for the two payload cases, the payload's raw value.
    std::size_t hash() const;

private:
    explicit ExportFormat(Case kind) : kind_(kind) {}

    Case kind_;
    std::optional<ImageFormat> imageFormat_;
    std::optional<ProResProfile> proResProfile_;
};

QString rawValue(ExportFormat::ProResProfile profile);
std::optional<ExportFormat::ProResProfile> exportProResProfileFromRaw(const QString& raw);

// A kind of file that save panels and file pickers offer, made from a file-name extension.
struct ContentType {
    QString fileExtension;
    QString mimeType;
};

const ContentType& mp4FileType();
const ContentType& movFileType();
const ContentType& gifFileType();

} // namespace tavrello

template <> struct std::hash<tavrello::ExportFormat> {
    std::size_t operator()(const tavrello::ExportFormat& f) const noexcept { return f.hash(); }
};
