#pragma once

#include "document/ProjectData.h"

#include <QString>
#include <optional>

namespace tavrello {
class AnimationController;
}

namespace tavrello::bench {

// The benchmark design: a 1920x1080 canvas with 20 animated shapes, 5 animated texts and 2
// animated pictures over 10 seconds. The pictures are written into folder; the animation goes
// into controller and, serialized, into the project data. Nothing when a picture cannot be
// written.
std::optional<ProjectData> makeBenchDesign(const QString& folder, AnimationController& controller);

// Writes the benchmark design into folder: bench.quennet and the two pictures it shows.
// Returns the project file's path, or an empty text on failure.
QString writeBenchProject(const QString& folder);

// Writes a heavy design into folder: heavy.quennet (a 1920x1080 canvas over 10 seconds with
// count elements on a grid: shapes, with a text every 25th and a picture every 100th), every
// element animated in position, rotation and opacity, or none when still is set. Returns the
// project file's path, or an empty text on failure.
QString writeHeavyBenchProject(const QString& folder, int count, bool still);

} // namespace tavrello::bench
