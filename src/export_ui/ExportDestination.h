#pragma once

#include "ExportDesktopServices.h"
#include "ExportSettings.h"

#include <optional>

namespace tavrello {

// What the export dialog's Start does before anything runs: reads the settings, asks where
// the result goes (a folder for an image sequence, a file for a movie) and builds the
// request. Nothing when the settings are invalid or the user stops on the way. Nothing is
// removed here: an image sequence written into an existing folder replaces only the frames
// it writes, and does so itself.
std::optional<ExportCoordinator::ExportConfiguration>
chooseExportDestination(const ExportSettings& settings, ExportDesktopServices& services);

// The save panel of a movie: MPEG-4 for H.264, QuickTime for ProRes.
ExportDesktopServices::SavePanelRequest moviePanelRequest(const ExportSettings& settings);

} // namespace tavrello
