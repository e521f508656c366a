#pragma once

#include <QDialog>

namespace tavrello {

// The "Camera Settings" sheet: the camera and the resolution in use, shown but fixed (the
// capture takes the camera's own format), and "Done".
class CameraSettingsView : public QDialog {
    Q_OBJECT
public:
    explicit CameraSettingsView(QWidget* parent = nullptr);
};

} // namespace tavrello
