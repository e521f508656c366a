#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tavrello {

class PreferencesViewModel;

// The General tab: session, auto-save, update and performance options.
class GeneralPreferencesView : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPreferencesView(PreferencesViewModel& viewModel, QWidget* parent = nullptr);

    void refresh();

signals:
    // "Clear Cache" was pressed; the sheet posts "ClearCacheNotification".
    void clearCacheRequested();

private:
    PreferencesViewModel& viewModel_;
    QCheckBox* restoreSession_ = nullptr;
    QCheckBox* autoSave_ = nullptr;
    QWidget* intervalRow_ = nullptr;
    QComboBox* interval_ = nullptr;
    QCheckBox* checkUpdates_ = nullptr;
    QCheckBox* hardwareAcceleration_ = nullptr;
    QSlider* cacheSize_ = nullptr;
    QLabel* cacheSizeText_ = nullptr;
    QPushButton* clearCache_ = nullptr;
};

} // namespace tavrello
