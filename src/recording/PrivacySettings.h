#pragma once

#include <QString>

class QWidget;

namespace tavrello {

// The two places where the user can allow a capture.
enum class PrivacyPane { camera, screenCapture };

// The desktop's own settings program, as found on the PATH: GNOME's (gnome-control-center,
// which opens on its camera privacy page) or KDE's (systemsettings).
enum class DesktopSettings { none, gnome, kde };
DesktopSettings desktopSettings();

// Starts the desktop's settings where the access can be granted. False, with nothing started,
// where no settings program exists or nothing there can grant it (X11 screen capture).
bool startPrivacySettings(PrivacyPane pane);

// Starts the desktop's settings (startPrivacySettings); where that cannot help, shows a message
// that says what to do. Returns whether a settings program started.
bool openPrivacySettings(PrivacyPane pane, QWidget* parent);

// The explanation shown when no settings program can help.
QString privacySettingsExplanation(PrivacyPane pane);

// What a user whose camera may not be opened can do, in the words of the settings that "Open
// Settings" starts here (GNOME's camera privacy page, KDE's settings), else the explanation.
QString cameraAccessDeniedMessage();

} // namespace tavrello
