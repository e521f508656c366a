/*
 * Finds the desktop's settings program on the PATH, starts it for camera access, and otherwise
 * supplies the text that tells the user what to do. The program is looked up afresh on each call
 * and nothing is cached, so one installed while the app runs is found next time. Opening goes
 * through the start attempt first, and its false result leads to the message box.
 */
#include "recording/PrivacySettings.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace tavrello {

namespace {

// The full path of the program, or an empty string when it is not on the PATH; callers test for
// emptiness.
QString settingsProgram(DesktopSettings settings) {
    switch (settings) {
    case DesktopSettings::gnome:
        return QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    case DesktopSettings::kde:
        return QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
    case DesktopSettings::none:
        break;
    }
    return {};
}

} // namespace

DesktopSettings desktopSettings() {
    // The order decides when both programs are installed: GNOME's wins, whichever desktop is
    // running.
    for (const DesktopSettings settings : {DesktopSettings::gnome, DesktopSettings::kde})
        if (!settingsProgram(settings).isEmpty())
            return settings;
    return DesktopSettings::none;
}

QString privacySettingsExplanation(PrivacyPane pane) {
    if (pane == PrivacyPane::screenCapture)
        return QStringLiteral(
            "Screen recording needs a desktop session: in an X11 session Tavrello records the X11 display "
            "named in DISPLAY, in a Wayland session it asks the desktop through its screen-sharing portal "
            "(xdg-desktop-portal with the desktop's backend). Log in to a desktop session, then restart the "
            "app.");
    return QStringLiteral(
        "No desktop settings application was found. Make sure a camera is connected and that "
        "your user may open it (usually by being a member of the \"video\" group), then close "
        "and open the camera sheet again.");
}

QString cameraAccessDeniedMessage() {
    switch (desktopSettings()) {
    case DesktopSettings::gnome:
        return QStringLiteral(
            "Camera access denied. Please allow it in Settings > Privacy > Camera, and make "
            "sure your user may open the camera (usually by being a member of the "
            "\"video\" group).");
    case DesktopSettings::kde:
        return QStringLiteral(
            "Camera access denied. Please check the camera in KDE's settings, and make sure "
            "your user may open it (usually by being a member of the \"video\" group).");
    case DesktopSettings::none:
        break;
    }
    // Reached through the none case. The switch has no default, so a compiler can warn when a new
    // enumerator is left out.
    return QStringLiteral("Camera access denied. Please make sure your user may open the camera (usually by "
                          "being a member of the \"video\" group), then close and open the camera sheet "
                          "again.");
}

bool startPrivacySettings(PrivacyPane pane) {
    // X11 lets every client read the screen: no settings page grants or refuses it.
    if (pane != PrivacyPane::camera)
        return false;
    const DesktopSettings settings = desktopSettings();
    const QString program = settingsProgram(settings);
    if (program.isEmpty())
        return false;
    // GNOME's program takes the page to open as its argument; KDE's is started without one. A
    // failed launch also returns false, so openPrivacySettings then shows its message.
    return QProcess::startDetached(
        program, settings == DesktopSettings::gnome ? QStringList{QStringLiteral("camera")} : QStringList{});
}

bool openPrivacySettings(PrivacyPane pane, QWidget* parent) {
    if (startPrivacySettings(pane))
        return true;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tavrello"),
                                privacySettingsExplanation(pane), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("privacy-settings-explanation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so false reaches the caller while the box is still showing. The box
    // must therefore live on the heap, and WA_DeleteOnClose frees it when the user closes it.
    box->open();
    return false;
}

} // namespace tavrello
