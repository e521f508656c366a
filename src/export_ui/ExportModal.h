#pragma once

#include "ExportDesktopServices.h"
#include "ExportProgressView.h"
#include "ExportSettings.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace tavrello {

// The detailed export dialog of the editor: format, size, frame rate, frame count, image
// format and quality, ProRes profile and audio; Start asks for the destination and runs the
// export in a progress sheet, after which the dialog stays open for another export.
//
// The editor opens it from its export entries:
//   ExportModal::Inputs in;
//   in.canvasWidth = …; in.canvasHeight = …; in.timelineLength = project.timelineLength;
//   in.initialFormat = ExportFormat::video();   // or gif(), imageSequence(png / jpeg)
//   in.getAnimationController = [controller] { return controller; };          // live objects;
//   in.getCanvasElements = [editor] { return editor->elements(); };           // read on the UI
//   in.getAudioLayers = [editor] { return editor->audioLayers(); };           // thread when the
//   in.onDismiss = [&] { modal->close(); … };                                 // export starts
//   auto* modal = new ExportModal(std::move(in), nullptr, editorWindow); modal->open();
class ExportModal : public QDialog {
    Q_OBJECT
public:
    struct Inputs {
        // A movie to re-export when there is no animation data; empty for the editor.
        QString assetPath;
        int canvasWidth = 1280;
        int canvasHeight = 720;
        // The project's timeline length in seconds, when there is a project. The animation
        // controller's duration, when there is one, is the default length instead.
        std::optional<double> timelineLength;
        ExportFormat initialFormat = ExportFormat::video();
        std::function<AnimationController*()> getAnimationController;
        std::function<std::optional<std::vector<CanvasElement>>()> getCanvasElements;
        std::function<std::optional<std::vector<AudioLayer>>()> getAudioLayers;
        std::function<void()> onDismiss;
    };

    // services: the panels and alerts; nothing for the desktop's own.
    ExportModal(Inputs inputs, ExportDesktopServices* services = nullptr, QWidget* parent = nullptr,
                ExportProgressView::EngineFactory engines = ExportProgressView::coordinatorEngine());
    ~ExportModal() override;

    const ExportSettings& settings() const { return settings_; }
    bool isExportDisabled();
    const std::optional<ExportCoordinator::ExportConfiguration>& exportConfiguration() const {
        return exportConfiguration_;
    }
    // The progress sheet while one is shown.
    ExportProgressView* progressView() const { return progress_; }

    // Start: reads the settings, asks for the destination, opens the progress sheet.
    void startExport();

    void reject() override;

signals:
    // The request was cleared after a result came back; the dialog is idle again.
    void exportFinished();

private:
    void handleExportCompletion(const ExportResult<QUrl>& result);
    void presentProgress(const ExportCoordinator::ExportConfiguration& request);
    void refresh();
    // The four number fields' texts into the settings.
    void takeFieldValues();
    void buildContent();

    Inputs inputs_;
    std::unique_ptr<ExportDesktopServices> ownServices_;
    ExportDesktopServices* services_ = nullptr;
    ExportProgressView::EngineFactory engines_;
    ExportSettings settings_;
    ExportValidationLog validationLog_;
    std::optional<ExportCoordinator::ExportConfiguration> exportConfiguration_;
    QPointer<ExportProgressView> progress_;

    QPushButton* videoEntry_ = nullptr;
    QPushButton* gifEntry_ = nullptr;
    QPushButton* sequenceEntry_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QLineEdit* frameRate_ = nullptr;
    QLineEdit* frames_ = nullptr;
    QLabel* duration_ = nullptr;
    QStackedWidget* formatPart_ = nullptr;
    QRadioButton* png_ = nullptr;
    QRadioButton* jpeg_ = nullptr;
    QWidget* qualityBlock_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QSlider* quality_ = nullptr;
    QLabel* formatNote_ = nullptr;
    QComboBox* profile_ = nullptr;
    QCheckBox* audio_ = nullptr;
    QLabel* audioNote_ = nullptr;
    QLabel* reason_ = nullptr;
    QPushButton* start_ = nullptr;
};

} // namespace tavrello
