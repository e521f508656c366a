#pragma once

#include "app/CaptureAuthorization.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavrello {

class PreferencesViewModel;

// The Recording tab: the recording defaults and the state of camera and microphone access.
// The states are asked each time the tab is built.
class RecordingPreferencesView : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPreferencesView(PreferencesViewModel& viewModel, QWidget* parent = nullptr,
                                      AuthorizationQuery query = captureAuthorizationStatus);

    void refresh();

private:
    PreferencesViewModel& viewModel_;
    QCheckBox* microphone_ = nullptr;
    QCheckBox* countdown_ = nullptr;
    QLabel* hint_ = nullptr;
};

} // namespace tavrello
