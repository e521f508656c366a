#pragma once

namespace tavrello {

// What a start that waits on the desktop is waiting for, as far as the desktop shows it.
enum class DesktopWait {
    none,    // the start waits on nothing of the desktop's
    desktop, // the desktop, which shows nothing known to ask the user: it is still working, or stuck
    dialog,  // the desktop's dialog, which asks which screen to share and whether to allow it
    chooser, // a chooser the desktop's portal runs (slurp, wofi, bemenu…) to pick the screen
};

} // namespace tavrello
