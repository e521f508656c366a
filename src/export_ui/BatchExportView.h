#pragma once

#include "BatchExportSettings.h"
#include "ExportDesktopServices.h"
#include "export/BatchExportManager.h"
#include "export/ExportResult.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace tavrello {

// The run sheet of a batch export: starts, watches and stops the manager's queue and sums
// up the results.
class BatchExportView : public QDialog {
    Q_OBJECT
public:
    BatchExportView(BatchExportManager& manager, ExportDesktopServices& services, QWidget* parent = nullptr);

    // "Successfully exported 2 of 3 items. 1 exports failed."
    static QString resultMessage(const std::vector<BatchExportManager::ExportResult>& results);
    void startExport();
    // A run has been started and its results have not come back yet (also after Stop,
    // while the running job finishes).
    bool isWaitingForResults() const { return waiting_; }

private:
    void showResult(bool success, const QString& message);
    void refresh();

    BatchExportManager& manager_;
    ExportDesktopServices& services_;
    bool waiting_ = false;
    QProgressBar* bar_ = nullptr;
    QLabel* line_ = nullptr;
    QPushButton* start_ = nullptr;
};

// The batch export settings sheet: formats with their sizes and rates, the duration, and
// Configure Export, which queues the jobs and opens the run sheet.
class BatchExportSettingsView : public QWidget {
    Q_OBJECT
public:
    // Renders the animation into a movie of the given size, duration and rate; calls done
    // with its path or an error, on the UI thread, once.
    using CreateComposition =
        std::function<void(std::int64_t width, std::int64_t height, double duration, float frameRate,
                           std::function<void(ExportResult<QString>)> done)>;

    BatchExportSettingsView(QString projectName, CreateComposition onCreateComposition,
                            std::function<void()> onDismiss, ExportDesktopServices& services,
                            QWidget* parent = nullptr);

    BatchExportSettings& settings() { return settings_; }
    BatchExportManager& manager() { return manager_; }
    BatchExportView* runSheet() const { return runSheet_; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // The saved project file that a project-file job copies; without one that job fails
    // with a message saying so.
    void setProjectFile(std::optional<QString> path) { projectFile_ = std::move(path); }
    void configureBatchExport();
    // Why a format cannot be queued, or nothing.
    static std::optional<QString> unavailableReason(const ExportFormat& format);

private:
    void refresh();
    void openRunSheet();

    QString projectName_;
    CreateComposition onCreateComposition_;
    std::function<void()> onDismiss_;
    ExportDesktopServices& services_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };
    std::optional<QString> projectFile_;
    BatchExportSettings settings_;
    BatchExportManager manager_;
    bool configuring_ = false;
    QPointer<BatchExportView> runSheet_;

    QGroupBox* videoGroup_ = nullptr;
    QGroupBox* gifGroup_ = nullptr;
    QGroupBox* sequenceGroup_ = nullptr;
    QWidget* proResRow_ = nullptr;
    QWidget* qualityRow_ = nullptr;
    QLabel* durationText_ = nullptr;
    QLabel* qualityText_ = nullptr;
    QPushButton* configure_ = nullptr;
};

} // namespace tavrello
