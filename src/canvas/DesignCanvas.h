#pragma once

#include "canvas/DesignCanvasController.h"
#include "canvas/EditorEnvironment.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <optional>

namespace tavrello {

class AppStateChangeModifier;
class CanvasSurface;
class EditorKeyboard;
class EditorSheets;
class PreferencesChangeModifier;
class CanvasTopBar;
class DesignToolbar;
class InspectorView;
class TimelineViewPanel;

// The editor screen: top bar, tool section with the canvas size label, the scrollable
// canvas surface beside the inspector, and the timeline panel, over one controller that
// holds the open project's live state. Runs the controller's appear steps when first
// shown and its disappear steps when hidden. When one of its sheets closes, the keyboard
// focus goes back to the canvas (never to the button that opened the sheet, which Space would
// press again).
class DesignCanvas : public QWidget {
    Q_OBJECT

public:
    // How long the inspector takes to slide back in from the show-inspector button.
    static constexpr int inspectorSlideMs = 200;
    explicit DesignCanvas(AppStateManager& appState, std::shared_ptr<EditorScheduler> scheduler = {},
                          std::shared_ptr<EditorDialogs> dialogs = {}, QWidget* parent = nullptr,
                          EditorEnvironment environment = {});
    ~DesignCanvas() override;

    DesignCanvasController& controller() { return *controller_; }
    CanvasSurface* surface() const { return surface_; }
    CanvasTopBar* topBar() const { return topBar_; }
    DesignToolbar* toolbar() const { return toolbar_; }
    // The key monitors, installed while the editor is on screen.
    EditorKeyboard* keyboard() const { return keyboard_.get(); }
    // The editor's sheets, shown while their flags in the controller are set.
    EditorSheets* sheets() const { return sheets_; }
    // Carries stored-setting changes in: connect the preferences' settingChanged(key) to its
    // settingChanged slot.
    PreferencesChangeModifier* preferencesChangeModifier() const { return preferencesModifier_; }

    // The window's file dialogs and alerts, for the controller's open panel and errors.
    static std::shared_ptr<EditorDialogs> widgetDialogs(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void syncPanels();
    void slideInInspector();
    void syncNotice();
    void syncView();
    void syncSelection();
    void placeOverlays();
    // Moves a sheet (the preferences, the media library) to where it hides the least of the
    // design on screen, inside the editor.
    void placeBesideDesign(QWidget* sheet) const;
    void commitTypedValue();

    std::unique_ptr<DesignCanvasController> controller_;
    // Declared after the controller: it goes first.
    std::unique_ptr<EditorKeyboard> keyboard_;
    std::optional<Project> lastSelectedProject_;
    EditorEnvironment environment_;
    CanvasTopBar* topBar_ = nullptr;
    DesignToolbar* toolbar_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    CanvasSurface* surface_ = nullptr;
    QWidget* inspectorColumn_ = nullptr;
    InspectorView* inspector_ = nullptr;
    QToolButton* showInspectorButton_ = nullptr;
    // The editor's accessible object round the timeline panel, which keeps its own.
    QWidget* timelineFrame_ = nullptr;
    TimelineViewPanel* timeline_ = nullptr;
    QWidget* hiddenTimelineBar_ = nullptr;
    QLabel* notice_ = nullptr;
    EditorSheets* sheets_ = nullptr;
    PreferencesChangeModifier* preferencesModifier_ = nullptr;
    AppStateChangeModifier* appStateModifier_ = nullptr;
    bool appeared_ = false;
};

} // namespace tavrello
