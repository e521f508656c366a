#pragma once

#include <QDialog>

namespace tavrello {

// The "Camera Settings" sheet: the camera and the resolution in use, shown but fixed (the
// capture takes the camera's own format), and "Done". The camera is shown by its own name
// (cameraName()); "No camera" while none has been found.
class CameraSettingsView : public QDialog {
    Q_OBJECT
public:
    explicit CameraSettingsView(const QString& cameraName, QWidget* parent = nullptr);
};

} // namespace tavrello
