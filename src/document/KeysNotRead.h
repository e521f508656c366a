#pragma once

#include "ProjectData.h"

#include <QByteArray>
#include <QStringList>

namespace tavrello {

// What the reader of a project file left out: the place ("elements[2].glowRadius") of every key
// of the file's text that the design read from it does not write back, which a save would
// therefore drop. Keys holding null count as absent, as the reader takes them. At most limit
// places, in the file's order; none for text that is not JSON. Lists are compared entry by entry:
// the reader keeps every entry of a list or refuses the file.
QStringList keysNotRead(const QByteArray& bytes, const ProjectData& data, int limit = 50);

} // namespace tavrello
