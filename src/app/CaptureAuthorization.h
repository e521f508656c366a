#pragma once

#include "recording/CapturePermissions.h"

#include <QColor>
#include <QString>
#include <functional>

namespace tavrello {

// Whether the application may use a capture device. Linux has no permission prompt: a device is
// "authorized" when its device node can be opened for reading and writing, "denied" when nodes
// exist but none can be opened; with no device at all the state is unknown (-1). The states are
// the recording's own AuthorizationStatus.
enum class CaptureMediaType { video, audio };

using AuthorizationQuery = std::function<int(CaptureMediaType)>;

// The default query: /dev/video* for the camera, ALSA capture nodes (/dev/snd/pcm*c) for the microphone.
int captureAuthorizationStatus(CaptureMediaType type);

struct AuthorizationStatusDisplay {
    QString text;
    QColor color;
};
// The status text and its colour, as the Recording tab shows them.
AuthorizationStatusDisplay authorizationStatusDisplay(int status);

} // namespace tavrello
