#pragma once

// Stands in for two helpers that the media import brings (declared there with the same
// signatures); when the import lands, its header replaces this one and these definitions go.

#include <QString>

namespace tavrello {

// The application's media folder: "Media" inside the user's Documents folder. Empty when the
// user has no Documents folder.
QString mediaFolderPath();

// A duration in seconds as hours, minutes and seconds ("0:01:05" for 65 s, "1:02:05" for
// 3725 s); "00:00:00" for a value that is not a finite, non-negative number.
QString mediaDurationText(double seconds);

} // namespace tavrello
