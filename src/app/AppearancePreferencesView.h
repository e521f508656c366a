#pragma once

#include "app/PreferencesViewModel.h"

#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QSlider;

namespace tavrello {

class ColorWell;

// The Appearance tab: theme, accent colour, canvas grid and colours, and the canvas size being
// edited on the sheet (the sheet owns the two temporary values; this tab edits them).
class AppearancePreferencesView : public QWidget {
    Q_OBJECT
public:
    // applyTheme is called with the new choice whenever the theme picker changes.
    AppearancePreferencesView(PreferencesViewModel& viewModel, std::function<void(AppAppearance)> applyTheme,
                              double* tempCanvasWidth, double* tempCanvasHeight, QWidget* parent = nullptr);

    void refresh();

private:
    PreferencesViewModel& viewModel_;
    std::function<void(AppAppearance)> applyTheme_;
    double* tempCanvasWidth_;
    double* tempCanvasHeight_;
    QButtonGroup* theme_ = nullptr;
    QCheckBox* useAccent_ = nullptr;
    ColorWell* accent_ = nullptr;
    QCheckBox* showGrid_ = nullptr;
    QCheckBox* snapToGrid_ = nullptr;
    QWidget* gridSizeRow_ = nullptr;
    QSlider* gridSize_ = nullptr;
    QLabel* gridSizeText_ = nullptr;
    QWidget* gridColorRow_ = nullptr;
    ColorWell* gridColor_ = nullptr;
    ColorWell* canvasBackground_ = nullptr;
    QSlider* width_ = nullptr;
    QLabel* widthText_ = nullptr;
    QSlider* height_ = nullptr;
    QLabel* heightText_ = nullptr;
};

} // namespace tavrello
