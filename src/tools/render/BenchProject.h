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

// A heavy design: a 1920x1080 canvas over 10 seconds with count elements on a grid, shapes
// with a text every textsEvery-th element and a picture every 100th, every element animated
// in position, rotation and opacity unless still is set. With textsAsRectangles a rectangle
// of the same place, size, colour and animation stands where each text would (the same
// design without text, to set text's cost apart).
struct HeavyDesign {
    int count = 500;
    bool still = false;
    int textsEvery = 25;
    bool textsAsRectangles = false;
};

// The heavy design, its picture written into folder, its animation into controller and,
// serialized, into the project data. Nothing when the picture cannot be written or the
// numbers are not whole numbers from 1.
std::optional<ProjectData> makeHeavyBenchDesign(const QString& folder, const HeavyDesign& design,
                                                AnimationController& controller);

// Writes the heavy design into folder: heavy.quennet and its picture. Returns the project
// file's path, or an empty text on failure.
QString writeHeavyBenchProject(const QString& folder, const HeavyDesign& design);

} // namespace tavrello::bench
