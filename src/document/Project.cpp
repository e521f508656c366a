/*
 * Changes a project's audio layers, media assets and timeline length in memory, and carries
 * projects to and from JSON. Each of these changes stamps lastModified with the current time.
 * Writing a list goes through toJson for every project and gives up on the whole list if one
 * fails, while reading goes through fromJson entry by entry and keeps those that succeed. Errors
 * travel as exceptions up to the two list functions, which turn them into an empty optional or a
 * filled result and a logged warning.
 */
#include "Project.h"

#include "JsonCoding.h"
#include "QuotedValue.h"

#include <QDir>
#include <QLoggingCategory>
#include <cmath>
#include <limits>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcProject, "com.app.Tavrello.Project", QtInfoMsg)
}

bool Project::addAudioLayer(const AudioLayer& layer) {
    for (const AudioLayer& existing : audioLayers) {
        // The limit is exclusive and works in both directions: with a layer of the same asset at
        // 2.0 s, one at 2.05 s is refused and one at 2.2 s is added. Ids play no part in the
        // comparison.
        if (existing.assetURL == layer.assetURL && std::abs(existing.startTime - layer.startTime) < 0.1) {
            qCWarning(lcProject)
                << "⚠️ Project: Audio layer already exists at this timeline position. Skipping "
                   "duplicate.";
            return false;
        }
    }
    audioLayers.push_back(layer);
    lastModified = Date::now();
    return true;
}

void Project::removeAudioLayer(const QUuid& layerId) {
    std::erase_if(audioLayers, [&](const AudioLayer& layer) { return layer.id == layerId; });
    lastModified = Date::now();
}

void Project::addMediaAsset(const MediaAsset& asset) {
    mediaAssets.push_back(asset);
    lastModified = Date::now();
}

// The rate is widened to double before multiplying, and a partial frame is cut off: 24 frames per
// second over 2.99 s is 71.76, so 71 frames.
std::optional<std::int64_t> Project::frameCount(float framesPerSecond) const {
    const double frames = double(framesPerSecond) * timelineLength;
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double that does not fit to an integer is undefined, so this must come before
    // the cast. The isfinite test is needed for NaN, which would pass both range comparisons.
    if (!std::isfinite(frames) || frames >= limit || frames <= -limit)
        return std::nullopt;
    return std::int64_t(std::trunc(frames));
}

// The value is stored as given. One that is not finite makes frameCount return nothing and toJson
// throw.
void Project::setTimelineLength(double seconds) {
    timelineLength = seconds;
    lastModified = Date::now();
}

Json Project::toJson() const {
    // Eleven members are written for every project; fileURL is a twelfth when it is set.
    Json out = json::object(11);
    out["id"] = json::uuid(id);
    out["name"] = json::string(name);
    out["thumbnail"] = json::string(thumbnail);
    out["lastModified"] = json::number(lastModified.secondsSinceReferenceDate, "lastModified");
    out["mediaAssets"] =
        json::writeArray(mediaAssets, "mediaAssets", [](const MediaAsset& a) { return a.toJson(); });
    out["audioLayers"] =
        json::writeArray(audioLayers, "audioLayers", [](const AudioLayer& l) { return l.toJson(); });
    out["isStarred"] = isStarred;
    out["timelineLength"] = json::number(timelineLength, "timelineLength");
    out["zoomLevel"] = json::number(zoomLevel, "zoomLevel");
    out["panOffsetX"] = json::number(panOffsetX, "panOffsetX");
    out["panOffsetY"] = json::number(panOffsetY, "panOffsetY");
    if (fileURL)
        out["fileURL"] = json::string(json::urlString(*fileURL));
    return out;
}

// The first member that cannot be read throws, so the caller gets a complete project or none.
Project Project::fromJson(const Json& object) {
    json::requireObject(object, QStringLiteral("a project"));
    Project project;
    project.id = json::readUuid(object, "id");
    project.name = json::readString(object, "name");
    project.thumbnail = json::readString(object, "thumbnail");
    project.lastModified = Date{json::readNumber(object, "lastModified")};
    project.mediaAssets = json::readArray<MediaAsset>(object, "mediaAssets", MediaAsset::fromJson);
    project.audioLayers = json::readArray<AudioLayer>(object, "audioLayers", AudioLayer::fromJson);
    project.isStarred = json::readBool(object, "isStarred");
    project.timelineLength = json::readNumber(object, "timelineLength");
    project.zoomLevel = json::readNumber(object, "zoomLevel");
    project.panOffsetX = json::readNumber(object, "panOffsetX");
    project.panOffsetY = json::readNumber(object, "panOffsetY");
    // This read just tells whether the member is there; its value is then read again as a URL.
    if (json::readOptionalString(object, "fileURL")) {
        // Only a local file is ever written there; anything else is no project's file.
        const QUrl url = json::readUrl(object, "fileURL");
        // Both tests are needed: "file:notes" has the file scheme but holds a relative path. In a
        // stored list the exception costs this one entry.
        if (!url.isLocalFile() || !QDir::isAbsolutePath(url.toLocalFile()))
            throw DecodingError(
                DecodingError::Kind::dataCorrupted, QStringLiteral("fileURL"),
                QStringLiteral("%1 is not the path of a local file").arg(quotedValue(url.toString())));
        project.fileURL = url;
    }
    return project;
}

std::optional<QByteArray> encodeProjectList(const std::vector<Project>& projects) {
    try {
        const Json array =
            json::writeArray(projects, "projects", [](const Project& p) { return p.toJson(); });
        const std::string text = array.dump();
        // The length is passed along and the bytes are copied, as text ends with this block.
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const EncodingError& error) {
        qCWarning(lcProject).noquote() << "❌ Could not encode the project list:" << error.message();
        return std::nullopt;
    }
}

ProjectListDecodeResult decodeProjectList(const QByteArray& bytes) {
    ProjectListDecodeResult result;
    // Nesting is checked on the raw bytes, before a tree is built from them.
    if (const std::optional<QString> problem = json::nestingProblem(bytes)) {
        result.error = QStringLiteral("The stored project list cannot be read: %1.").arg(*problem);
        qCWarning(lcProject).noquote() << "⚠️" << result.error;
        return result;
    }
    // With false as the last argument the parser reports bad JSON as a discarded value instead of
    // throwing.
    const Json array = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (array.is_discarded() || !array.is_array()) {
        result.error = array.is_discarded() ? QStringLiteral("The stored project list is not valid JSON.")
                                            : QStringLiteral("The stored project list is not a JSON array.");
        qCWarning(lcProject).noquote() << "⚠️" << result.error;
        return result;
    }
    // Set before any entry is read: an empty array, or one whose entries all fail, is still
    // readable and differs from damaged bytes.
    result.isReadable = true;
    result.projects.reserve(array.size());
    std::size_t index = 0;
    for (const Json& entry : array) {
        try {
            result.projects.push_back(Project::fromJson(entry));
        } catch (const DecodingError& error) {
            ++result.droppedEntries;
            const QString reason =
                QStringLiteral("Project list entry %1 could not be read and was dropped: %2")
                    .arg(index)
                    .arg(error.message());
            if (result.error.isEmpty())
                result.error = reason;
            qCWarning(lcProject).noquote() << "⚠️" << reason;
        }
        // Dropped entries count too, so the number in a message is the zero-based place in the
        // stored array, not in result.projects.
        ++index;
    }
    return result;
}

} // namespace tavrello
