#pragma once

#include <QDialog>

namespace tavrello {

// Stands in for the camera and screen recording sheets until recording is built: a sheet of
// the recording sheet's size that says recording is not available yet, shows the choices it
// was opened with and closes with its close button. It records nothing, opens no device and
// posts no notification.
class InterimRecordingSheet : public QDialog {
    Q_OBJECT
public:
    enum class Kind { camera, screen };

    InterimRecordingSheet(Kind kind, bool includeMicrophone, bool countdown, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    bool includeMicrophone() const { return includeMicrophone_; }
    bool countdown() const { return countdown_; }

private:
    Kind kind_;
    bool includeMicrophone_;
    bool countdown_;
};

} // namespace tavrello
