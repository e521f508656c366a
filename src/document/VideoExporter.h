#pragma once

#include "ExportFormat.h"
#include "document/AppError.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <map>
#include <optional>

namespace tavrello {

// The asset exporter's namespace: the record of one asset export job, the ProRes profile
// that export requests and movie writers read, and the asset exporter's errors. Value types
// only, kept in the document library beside ExportFormat: the document keeps the chosen
// ProRes profile.
class VideoExporter {
public:
    // Declaration order is the case number that equality and hashing use.
    enum class ProResProfile {
        proRes422Proxy,
        proRes422LT,
        proRes422,
        proRes422HQ,
        proRes4444,
        proRes4444XQ
    };

    static const std::vector<ProResProfile>& allProResProfiles();
    // "ProRes 422 HQ (High Quality)" and so on, as progress views and logs show it.
    static QString displayName(ProResProfile profile);
    // The QuickTime codec identifier (FourCC) a movie of the profile carries.
    static QString codecType(ProResProfile profile);
    // The case name ("proRes4444XQ"), as a profile reads when written into a text.
    static QString caseName(ProResProfile profile);

    // One asset export job. Every field is set by whoever builds it.
    struct ExportConfiguration {
        ExportFormat format = ExportFormat::video();
        std::int64_t width = 0;
        std::int64_t height = 0;
        float frameRate = 30.0f;
        std::optional<std::int64_t> numberOfFrames;
        std::optional<std::int64_t> bitrate;
        std::optional<ProResProfile> proResProfile;
        bool includeAudio = true;
        QUrl outputURL;
        std::optional<QString> baseFilename;
        std::optional<double> imageQuality;
        std::optional<std::map<QString, QString>> additionalSettings;
    };

    // The asset exporter's failures.
    class ExportError {
    public:
        enum class Kind {
            exportFailed,
            invalidAsset,
            exportSessionSetupFailed,
            cancelled,
            unsupportedFormat,
            invalidExportSettings,
            fileCreationFailed
        };

        static ExportError exportFailed(AppError underlying);
        static ExportError invalidAsset() { return ExportError(Kind::invalidAsset); }
        static ExportError exportSessionSetupFailed() { return ExportError(Kind::exportSessionSetupFailed); }
        static ExportError cancelled() { return ExportError(Kind::cancelled); }
        static ExportError unsupportedFormat() { return ExportError(Kind::unsupportedFormat); }
        static ExportError invalidExportSettings() { return ExportError(Kind::invalidExportSettings); }
        static ExportError fileCreationFailed() { return ExportError(Kind::fileCreationFailed); }

        Kind kind() const { return kind_; }
        // The error exportFailed wraps.
        const std::optional<AppError>& underlying() const { return underlying_; }
        QString message() const;

    private:
        explicit ExportError(Kind kind) : kind_(kind) {}

        Kind kind_;
        std::optional<AppError> underlying_;
    };
};

} // namespace tavrello
