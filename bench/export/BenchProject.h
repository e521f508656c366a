#pragma once

#include <QString>

namespace tavrello::bench {

// Writes the benchmark design into folder: bench.quennet (a 1920x1080 canvas with 20
// animated shapes, 5 animated texts and 2 animated pictures over 10 seconds) and the two
// pictures it shows. Returns the project file's path, or an empty text on failure.
QString writeBenchProject(const QString& folder);

} // namespace tavrello::bench
