/*
 * Gives the ProRes profiles and the export errors their texts. Each lookup is a switch over the
 * enumeration, and the empty text after it is reached only by a value that is none of the cases.
 * Errors come from the factories, as the constructor is private, and an error made by exportFailed
 * adds the message of the error it wraps to its own.
 */
#include "VideoExporter.h"

namespace tavrello {

// Built at the first call and kept until the program ends, so the reference may be held. The order
// is that of the enumeration, and a new profile has to be added here by hand.
const std::vector<VideoExporter::ProResProfile>& VideoExporter::allProResProfiles() {
    static const std::vector<ProResProfile> all{ProResProfile::proRes422Proxy, ProResProfile::proRes422LT,
                                                ProResProfile::proRes422,      ProResProfile::proRes422HQ,
                                                ProResProfile::proRes4444,     ProResProfile::proRes4444XQ};
    return all;
}

QString VideoExporter::displayName(ProResProfile profile) {
    switch (profile) {
    case ProResProfile::proRes422Proxy:
        return QStringLiteral("ProRes 422 Proxy (Light)");
    case ProResProfile::proRes422LT:
        return QStringLiteral("ProRes 422 LT (Medium)");
    case ProResProfile::proRes422:
        return QStringLiteral("ProRes 422 (Standard)");
    case ProResProfile::proRes422HQ:
        return QStringLiteral("ProRes 422 HQ (High Quality)");
    case ProResProfile::proRes4444:
        return QStringLiteral("ProRes 4444 (Very High Quality)");
    case ProResProfile::proRes4444XQ:
        return QStringLiteral("ProRes 4444 XQ (Maximum Quality)");
    }
    return {};
}

// The codes are easily mixed up: the four 422 profiles start with "apc" and differ in the last
// letter, the two 4444 ones start with "ap4".
QString VideoExporter::codecType(ProResProfile profile) {
    switch (profile) {
    case ProResProfile::proRes422Proxy:
        return QStringLiteral("apco");
    case ProResProfile::proRes422LT:
        return QStringLiteral("apcs");
    case ProResProfile::proRes422:
        return QStringLiteral("apcn");
    case ProResProfile::proRes422HQ:
        return QStringLiteral("apch");
    case ProResProfile::proRes4444:
        return QStringLiteral("ap4h");
    case ProResProfile::proRes4444XQ:
        return QStringLiteral("ap4x");
    }
    return {};
}

// C++ gives no enumerator names at run time, so they are spelled out and must follow any renaming.
QString VideoExporter::caseName(ProResProfile profile) {
    switch (profile) {
    case ProResProfile::proRes422Proxy:
        return QStringLiteral("proRes422Proxy");
    case ProResProfile::proRes422LT:
        return QStringLiteral("proRes422LT");
    case ProResProfile::proRes422:
        return QStringLiteral("proRes422");
    case ProResProfile::proRes422HQ:
        return QStringLiteral("proRes422HQ");
    case ProResProfile::proRes4444:
        return QStringLiteral("proRes4444");
    case ProResProfile::proRes4444XQ:
        return QStringLiteral("proRes4444XQ");
    }
    return {};
}

// The one factory that fills underlying_; the other six leave it empty.
VideoExporter::ExportError VideoExporter::ExportError::exportFailed(AppError underlying) {
    ExportError error(Kind::exportFailed);
    error.underlying_ = std::move(underlying);
    return error;
}

QString VideoExporter::ExportError::message() const {
    switch (kind_) {
    case Kind::exportFailed:
        // A wrapped message "Disk full" gives "Export failed: Disk full".
        return QStringLiteral("Export failed: ") + (underlying_ ? underlying_->message : QString());
    case Kind::invalidAsset:
        return QStringLiteral("The video asset could not be loaded or is invalid.");
    case Kind::exportSessionSetupFailed:
        return QStringLiteral("Failed to set up the export session.");
    case Kind::cancelled:
        return QStringLiteral("Export was cancelled.");
    case Kind::unsupportedFormat:
        return QStringLiteral("The specified export format is not supported.");
    case Kind::invalidExportSettings:
        return QStringLiteral("The export settings are invalid or incompatible.");
    case Kind::fileCreationFailed:
        return QStringLiteral("Failed to create output file.");
    }
    return {};
}

} // namespace tavrello
