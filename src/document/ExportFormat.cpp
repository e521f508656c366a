/*
 * Converts image formats and ProRes profiles to and from their raw strings, builds the export
 * formats that carry one of them, and supplies the file types for MP4, MOV and GIF. Both
 * directions of a conversion read the same table, so a raw string turns back into the value it
 * came from. Descriptions and hashes are derived from a format's kind plus the payload that its
 * factory stored.
 */
#include "ExportFormat.h"

#include <QHash>
#include <array>
#include <utility>

namespace tavrello {

namespace {

constexpr std::array<std::pair<ImageFormat, const char*>, 2> imageFormatNames{{
    {ImageFormat::png, "png"},
    {ImageFormat::jpeg, "jpeg"},
}};

// These strings are matched exactly when read back, so after an edit here a string produced
// earlier no longer converts to its profile.
constexpr std::array<std::pair<ExportFormat::ProResProfile, const char*>, 6> profileNames{{
    {ExportFormat::ProResProfile::proxy, "ProRes 422 Proxy"},
    {ExportFormat::ProResProfile::lt, "ProRes 422 LT"},
    {ExportFormat::ProResProfile::standard, "ProRes 422"},
    {ExportFormat::ProResProfile::hq, "ProRes 422 HQ"},
    {ExportFormat::ProResProfile::fourFourFourFour, "ProRes 4444"},
    {ExportFormat::ProResProfile::fourFourFourFourXQ, "ProRes 4444 XQ"},
}};

// The case names, as the enumeration declares them (used in descriptions).
const char* caseName(ExportFormat::Case kind) {
    switch (kind) {
    case ExportFormat::Case::video:
        return "video";
    case ExportFormat::Case::gif:
        return "gif";
    case ExportFormat::Case::imageSequence:
        return "imageSequence";
    case ExportFormat::Case::projectFile:
        return "projectFile";
    case ExportFormat::Case::batchExport:
        return "batchExport";
    case ExportFormat::Case::videoProRes:
        return "videoProRes";
    }
    return "";
}

// Short identifiers for descriptions, separate from the raw strings: hq gives "hq" here but
// "ProRes 422 HQ" from rawValue().
const char* profileCaseName(ExportFormat::ProResProfile profile) {
    switch (profile) {
    case ExportFormat::ProResProfile::proxy:
        return "proxy";
    case ExportFormat::ProResProfile::lt:
        return "lt";
    case ExportFormat::ProResProfile::standard:
        return "standard";
    case ExportFormat::ProResProfile::hq:
        return "hq";
    case ExportFormat::ProResProfile::fourFourFourFour:
        return "fourFourFourFour";
    case ExportFormat::ProResProfile::fourFourFourFourXQ:
        return "fourFourFourFourXQ";
    }
    return "";
}

// Scans the table in order; a value without an entry gives a null QString, not an error.
template <class Table, class Value> QString lookupName(const Table& table, Value value) {
    for (const auto& [v, name] : table)
        if (v == value)
            return QString::fromUtf8(name);
    return {};
}

// The comparison is case-sensitive and trims nothing: "png" is found, "PNG" gives nullopt. Value
// comes first in the template list because callers must name it: it appears only in the return
// type and cannot be deduced.
template <class Value, class Table> std::optional<Value> lookupValue(const Table& table, const QString& raw) {
    for (const auto& [v, name] : table)
        if (raw == QLatin1String(name))
            return v;
    return std::nullopt;
}

} // namespace

QString rawValue(ImageFormat format) {
    return lookupName(imageFormatNames, format);
}

std::optional<ImageFormat> imageFormatFromRaw(const QString& raw) {
    return lookupValue<ImageFormat>(imageFormatNames, raw);
}

QString rawValue(ExportFormat::ProResProfile profile) {
    return lookupName(profileNames, profile);
}

std::optional<ExportFormat::ProResProfile> exportProResProfileFromRaw(const QString& raw) {
    return lookupValue<ExportFormat::ProResProfile>(profileNames, raw);
}

ExportFormat ExportFormat::imageSequence(ImageFormat format) {
    ExportFormat f(Case::imageSequence);
    f.imageFormat_ = format;
    return f;
}

ExportFormat ExportFormat::videoProRes(ProResProfile profile) {
    ExportFormat f(Case::videoProRes);
    f.proResProfile_ = profile;
    return f;
}

// The payload follows in parentheses when there is one: an image sequence of PNGs gives
// "imageSequence(png)", a ProRes video with the hq profile "videoProRes(hq)".
QString ExportFormat::description() const {
    QString text = QString::fromLatin1(caseName(kind_));
    if (imageFormat_)
        text += QLatin1Char('(') + rawValue(*imageFormat_) + QLatin1Char(')');
    if (proResProfile_)
        text += QLatin1Char('(') + QLatin1String(profileCaseName(*proResProfile_)) + QLatin1Char(')');
    return text;
}

// Starts from the kind and mixes in the payload's raw string, so image sequences in PNG and JPEG
// normally hash differently. A format without a payload keeps the hash of its kind alone.
std::size_t ExportFormat::hash() const {
    std::size_t h = std::hash<int>{}(static_cast<int>(kind_));
    QString payload;
    if (imageFormat_)
        payload = rawValue(*imageFormat_);
    else if (proResProfile_)
        payload = rawValue(*proResProfile_);
    if (!payload.isEmpty())
        h ^= qHash(payload) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Built on the first call and shared by later ones, so callers may hold the reference while the
// program runs; C++ makes that first initialization thread-safe.
const ContentType& mp4FileType() {
    static const ContentType type{QStringLiteral("mp4"), QStringLiteral("video/mp4")};
    return type;
}

const ContentType& movFileType() {
    static const ContentType type{QStringLiteral("mov"), QStringLiteral("video/quicktime")};
    return type;
}

const ContentType& gifFileType() {
    static const ContentType type{QStringLiteral("gif"), QStringLiteral("image/gif")};
    return type;
}

} // namespace tavrello
