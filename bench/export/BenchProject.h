#pragma once

#include <QString>

namespace tavrello::bench {

// Writes the benchmark design into folder: bench.quennet (a 1920x1080 canvas with 20
// animated shapes, 5 animated texts and 2 animated pictures over 10 seconds) and the two
// pictures it shows. Returns the project file's path, or an empty text on failure.
QString writeBenchProject(const QString& folder);

// Writes a heavy design into folder: heavy.quennet (a 1920x1080 canvas over 10 seconds with
// count elements on a grid: shapes, with a text every 25th and a picture every 100th), every
// element animated in position, rotation and opacity, or none when still is set. Returns the
// project file's path, or an empty text on failure.
QString writeHeavyBenchProject(const QString& folder, int count, bool still);

} // namespace tavrello::bench
