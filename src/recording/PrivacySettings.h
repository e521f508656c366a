#pragma once

#include <QString>

class QWidget;

namespace tavrello {

// The two places where the user can allow a capture.
enum class PrivacyPane { camera, screenCapture };

// Opens the desktop's settings where one can grant the access (GNOME's camera privacy panel,
// KDE's system settings); where none exists, or nothing there can grant it (X11 screen
// capture), shows a message that says what to do. Returns whether a settings program started.
bool openPrivacySettings(PrivacyPane pane, QWidget* parent);

// The explanation shown when no settings program can help.
QString privacySettingsExplanation(PrivacyPane pane);

} // namespace tavrello
