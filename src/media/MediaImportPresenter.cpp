#include "media/MediaBrowserView.h"

namespace tavrello {

void connectMediaImportSheet(MediaBrowserView&) {
    // The import sheet is not in this build yet: the Import button stays disabled.
}

} // namespace tavrello
