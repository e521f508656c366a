#pragma once

#include "document/AppError.h"
#include "document/AppStateManager.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QTabWidget;

namespace tavrello {

class DocumentManager;
class PreferencesViewModel;

// The four tabs of the preferences sheet, in order. ("export" is a C++ keyword.)
enum class PreferencesTab { appearance, recording, export_, general };

QString preferencesTabRawValue(PreferencesTab tab);
std::optional<PreferencesTab> preferencesTabFromRawValue(const QString& raw);

// The preferences sheet: four tabs above a bar with "Done". Settings are stored the moment a
// control changes; the canvas size is edited on two temporary values that reach the document
// manager only through "Done", which also saves that manager's project when it has a file.
class PreferencesView : public QDialog {
    Q_OBJECT
public:
    // How a failed save of the canvas size is shown (an alert by default).
    using ErrorPresenter = std::function<void(const AppError&)>;

    PreferencesView(PreferencesViewModel& viewModel, DocumentManager& documentManager,
                    AppStateManager& appState, QWidget* parent = nullptr);

    void setErrorPresenter(ErrorPresenter presenter) { errorPresenter_ = std::move(presenter); }

    PreferencesTab selectedTab() const;
    void setSelectedTab(PreferencesTab tab);
    double tempCanvasWidth() const { return tempCanvasWidth_; }
    double tempCanvasHeight() const { return tempCanvasHeight_; }

    // Copies the document manager's canvas size into the temporary values (when shown).
    void loadCanvasSize();
    // "Done": writes the canvas size, saves the project when there is a file, and closes.
    void saveAndDismiss();

signals:
    // "Clear Cache" was pressed on the General tab.
    void clearCacheRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sizeTabsToTheirContent();
    PreferencesViewModel& viewModel_;
    DocumentManager& documentManager_;
    AppStateManager& appState_;
    double tempCanvasWidth_ = 1280;
    double tempCanvasHeight_ = 720;
    QTabWidget* tabs_ = nullptr;
    class AppearancePreferencesView* appearanceTab_ = nullptr;
    ErrorPresenter errorPresenter_;
};

// Applies a theme choice through the application state. For "system" the dark flag is taken
// from the platform's own palette, not from the palette the application currently shows.
void applyThemeChoice(AppStateManager& appState, AppAppearance choice);

} // namespace tavrello
