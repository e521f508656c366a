#include "recording/PrivacySettings.h"

#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

namespace tavrello {

QString privacySettingsExplanation(PrivacyPane pane) {
    if (pane == PrivacyPane::screenCapture)
        return QStringLiteral(
            "Screen recording needs an X11 session: Tavrello records the X11 display named in DISPLAY, and a "
            "Wayland session without X11 cannot be recorded. Log in with an X11 session, then restart the "
            "app.");
    return QStringLiteral(
        "No desktop settings application was found. Make sure a camera is connected and that "
        "your user may open it (usually by being a member of the \"video\" group), then close "
        "and open the camera sheet again.");
}

bool openPrivacySettings(PrivacyPane pane, QWidget* parent) {
    if (pane == PrivacyPane::camera) {
        const QString gnome = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
        if (!gnome.isEmpty() && QProcess::startDetached(gnome, {QStringLiteral("camera")}))
            return true;
        const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
        if (!kde.isEmpty() && QProcess::startDetached(kde, {}))
            return true;
    }
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tavrello"),
                                privacySettingsExplanation(pane), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("privacy-settings-explanation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return false;
}

} // namespace tavrello
