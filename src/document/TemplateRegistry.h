#pragma once

#include "AppError.h"
#include "ProjectData.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace tavrello {

// The three built-in project templates. Every call builds the template afresh, so every
// seeded project gets new element ids.
namespace TemplateRegistry {

inline constexpr const char* errorDomain = "TemplateRegistry";
enum ErrorCode { unknownTemplate = 1, folderNotCreated = 2, invalidValue = 3, writeFailed = 4 };

ProjectData gridTemplate();
ProjectData heroTemplate();
ProjectData videoShowcaseTemplate();

// The template of an id ("grid-template", "hero-template", "video-showcase-template",
// exact case); nothing for any other id.
std::optional<ProjectData> templateForID(const QString& templateID);

// Writes the template as a project file at url, creating missing folders; the file is
// replaced atomically. Nothing on success; on failure nothing is written (an existing
// file stays as it was).
std::optional<AppError> seedTemplate(const QString& templateID, const QUrl& url);

} // namespace TemplateRegistry

// A project file's name back to the project's name: drops a final "_" + upper-case UUID,
// unless nothing would be left.
QString stripUUIDSuffix(const QString& name);

} // namespace tavrello
