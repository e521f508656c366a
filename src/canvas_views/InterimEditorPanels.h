#pragma once

// Small stand-ins for the editor's top bar, tool picker, inspector and timeline panel, so
// that the editor runs before those views are built in full. Each offers the callbacks and
// bindings the editor wires; the full views replace them.

#include "animation/AnimationController.h"
#include "canvas_views/DesignTool.h"
#include "document/CanvasElement.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace tavrello {

// Title, close, open/save, undo/redo, zoom and panel toggles.
class InterimCanvasTopBar : public QWidget {
    Q_OBJECT

public:
    explicit InterimCanvasTopBar(QWidget* parent = nullptr);

    void setProjectName(const QString& name);
    void setShowGrid(bool show);
    void setShowRulers(bool show);
    void setInspectorVisible(bool visible);
    void setShowAnimationPreview(bool show);
    void setUndoRedoAvailable(bool canUndo, bool canRedo);

    std::function<void()> onClose, onOpenProject, onSave, onSaveAs, onUndo, onRedo, onZoomIn, onZoomOut,
        onZoomReset;
    std::function<void(bool)> onShowGridChanged, onShowRulersChanged, onInspectorVisibleChanged,
        onShowAnimationPreviewChanged;

private:
    QToolButton* addButton(const QString& text, const QString& objectName, std::function<void()>* target);
    QToolButton* addToggle(const QString& text, const QString& objectName, std::function<void(bool)>* target);

    QLabel* title_;
    QToolButton* undo_ = nullptr;
    QToolButton* redo_ = nullptr;
    QToolButton* grid_ = nullptr;
    QToolButton* rulers_ = nullptr;
    QToolButton* inspector_ = nullptr;
    QToolButton* timeline_ = nullptr;
};

// The tool picker: select, text, rectangle and ellipse (no button for the hand).
class InterimDesignToolbar : public QWidget {
    Q_OBJECT

public:
    explicit InterimDesignToolbar(QWidget* parent = nullptr);
    void setSelectedTool(DesignTool tool);
    std::function<void(DesignTool)> onToolChosen;

private:
    QList<QPair<DesignTool, QToolButton*>> buttons_;
};

// Edits the selected element's name, position, size, rotation, opacity and aspect lock.
class InterimInspectorView : public QWidget {
    Q_OBJECT

public:
    static constexpr int initialWidth = 250;
    explicit InterimInspectorView(QWidget* parent = nullptr);

    void setElement(const std::optional<CanvasElement>& element);
    std::function<void(const CanvasElement&)> onElementEdited;
    std::function<void()> onClose;

private:
    void emitEdit();
    QDoubleSpinBox* addNumber(const QString& label, const QString& objectName, double min, double max);

    std::optional<CanvasElement> element_;
    bool updating_ = false;
    QLabel* empty_;
    QWidget* fields_;
    QLineEdit* name_;
    QDoubleSpinBox *x_, *y_, *w_, *h_, *rotation_, *opacity_;
    QCheckBox* aspectLock_;
};

// Play and pause, a scrubber over the animation's duration and the current time.
class InterimTimelinePanel : public QWidget {
    Q_OBJECT

public:
    explicit InterimTimelinePanel(AnimationController& controller, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AnimationController> controller_;
    QPushButton* play_;
    QSlider* scrubber_;
    QLabel* time_;
};

} // namespace tavrello
