#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tavrello {

class PreferencesViewModel;

// The Export tab: default movie and still-image formats, frame rate, alpha channel, JPEG quality
// and the default export folder. Every change is stored at once.
class ExportPreferencesView : public QWidget {
    Q_OBJECT
public:
    explicit ExportPreferencesView(PreferencesViewModel& viewModel, QWidget* parent = nullptr);

    // Shows the stored values again (also called whenever a setting changes).
    void refresh();

private:
    PreferencesViewModel& viewModel_;
    QButtonGroup* videoFormat_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QCheckBox* alpha_ = nullptr;
    QLineEdit* location_ = nullptr;
    QPushButton* browse_ = nullptr;
    QButtonGroup* imageFormat_ = nullptr;
    QWidget* jpegRow_ = nullptr;
    QSlider* jpegQuality_ = nullptr;
    QLabel* jpegPercentage_ = nullptr;
};

} // namespace tavrello
