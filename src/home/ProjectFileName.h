#pragma once

#include <QString>
#include <QUuid>

namespace tavrello {

// The file name of a project's file, made from its name and id: "<name>_<UUID>.quennet".
// A project's name may hold anything the user typed; the part taken into the file name
// keeps letters of every script but never holds a path separator, a control character,
// a leading dot or a run of dots, is never empty (then "Untitled Project") and is cut, on
// a character boundary, so the whole name stays within the 255 bytes a file name may take.
namespace ProjectFileName {

inline constexpr qsizetype maxFileNameBytes = 255;

QString forProject(const QString& projectName, const QUuid& id);

// The name part alone, cut to at most maxBytes in UTF-8.
QString safeBaseName(const QString& projectName, qsizetype maxBytes);

} // namespace ProjectFileName

} // namespace tavrello
