#pragma once

#include "canvas/EditorEnvironment.h"
#include "document/AudioLayer.h"
#include "document/CanvasElement.h"
#include "document/ExportFormat.h"
#include "document/Project.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace tavrello {

class AnimationController;
class DocumentManager;
class UndoRedoManager;

// The strip across the top of the editor: back to home, the logo, the "File", "Edit", "View"
// and "Help" menus, the cleaned-up project name and, at the right, two help buttons, the media
// library and camera buttons, the export menu, the preferences button and the account control.
// It owns no document state: commands go out through callbacks, the four display flags come in
// through setters and go out through their write callbacks, and the live canvas content is read
// through closures at the moment an export starts.
class CanvasTopBar : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void()> onClose;
        std::function<void()> onCameraRecord;
        std::function<void()> onMediaLibrary;
        std::function<void()> onHelpAndSupport;
        // Told the format of every export request before the dialog opens.
        std::function<void(const ExportFormat&)> onExport;
        std::function<void()> onCut, onCopy, onPaste;
        std::function<void()> onUndo, onRedo;
        std::function<void()> onSave, onSaveAs, onOpenProject;
        std::function<void()> onZoomIn, onZoomOut, onZoomReset;
        // The write side of the four bound display flags.
        std::function<void(bool)> setShowAnimationPreview, setShowGrid, setShowRulers, setInspectorVisible;
        // The editor's content at the moment of the call.
        std::function<std::vector<CanvasElement>()> liveCanvasElements;
        std::function<AnimationController*()> liveAnimationController;
        std::function<std::vector<AudioLayer>()> liveAudioLayers;
        // Moves the preferences sheet, before it shows, to where it leaves the design in view.
        std::function<void(QWidget* sheet)> placeSheet;
    };

    // The export menu's entries that open the dialog, top to bottom, with their formats.
    struct ExportEntry {
        QString text;
        QString objectName;
        ExportFormat format;
    };
    static const std::vector<ExportEntry>& exportEntries();

    // undoManager enables "Undo" and "Redo"; documentManager is the editor's own, configured with
    // the live content before the export dialog opens; appState receives the help requests.
    CanvasTopBar(Callbacks callbacks, AppStateManager& appState, UndoRedoManager& undoManager,
                 DocumentManager& documentManager, EditorEnvironment environment = {},
                 QWidget* parent = nullptr);
    ~CanvasTopBar() override;

    // The stored name shown as the title: without a ".vorkel" suffix, a UUID tail or a trailing
    // number, trimmed.
    static QString displayProjectName(const QString& projectName);

    Callbacks& callbacks() { return callbacks_; }

    void setProjectName(const QString& name);
    void setProject(const std::optional<Project>& project);
    // Whole points (fraction dropped by the caller).
    void setCanvasSize(int width, int height);
    void setShowGrid(bool show);
    void setShowRulers(bool show);
    void setInspectorVisible(bool visible);
    void setShowAnimationPreview(bool show);

    QMenu* menu(const QString& title) const;
    QMenu* exportMenu() const { return exportMenu_; }
    QLabel* titleLabel() const { return title_; }

    // Hands the live content to the document manager, then opens the dialog on the format.
    void openExportModal(const ExportFormat& format);
    bool isShowingExportModal() const { return showingExportModal_; }
    const ExportFormat& exportModalInitialFormat() const { return exportModalInitialFormat_; }
    QDialog* exportDialog() const { return exportDialog_; }
    bool isShowingPreferences() const { return isShowingPreferences_; }
    void showPreferences();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeMenuButton(const QString& title);
    QAction* addItem(QMenu* menu, const QString& text, const QString& objectName,
                     const QList<QKeySequence>& keys, std::function<void()> handler);
    QAction* addToggle(QMenu* menu, const QString& text, const QString& objectName, const QKeySequence& key,
                       std::function<void(bool)>* write);
    void buildMenus(QHBoxLayout* row);
    void buildRightGroup(QHBoxLayout* row);
    void buildExportMenu(QToolButton* button);
    void openHelpText(DocumentationType type);
    void dismissExportModal();

    Callbacks callbacks_;
    AppStateManager& appState_;
    UndoRedoManager& undoManager_;
    DocumentManager& documentManager_;
    EditorEnvironment environment_;

    QString projectName_;
    std::optional<Project> project_;
    int canvasWidth_ = 1280;
    int canvasHeight_ = 720;

    bool isShowingPreferences_ = false;
    bool showingExportModal_ = false;
    ExportFormat exportModalInitialFormat_ = ExportFormat::video();
    QPointer<QDialog> exportDialog_;

    QLabel* title_ = nullptr;
    QList<QMenu*> menus_;
    QMenu* exportMenu_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
    QAction* grid_ = nullptr;
    QAction* rulers_ = nullptr;
    QAction* inspector_ = nullptr;
    QAction* timeline_ = nullptr;
};

} // namespace tavrello
