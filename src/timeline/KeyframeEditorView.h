#pragma once

#include "AddKeyframeSheet.h"
#include "KeyframeEditorModel.h"
#include "KeyframeKeyCommands.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QWidget>

namespace tavrello {

class AnimationTimelineView;
class PropertyInspectorView;

// The keyframe editor of the selected element: the property list with keyframe counts,
// the toolbar (add, delete, zoom), the picked property's timeline over its inspector, and
// the add and edit sheets. Its keyboard commands are active while it is shown.
class KeyframeEditorView : public QWidget {
    Q_OBJECT

public:
    KeyframeEditorView(KeyframeEditorModel& model, QWidget* parent = nullptr);
    ~KeyframeEditorView() override;

    KeyframeEditorModel& model() { return *model_; }
    KeyframeKeyFilter* keyFilter() const { return keyFilter_; }
    AnimationTimelineView* timelineView() const { return timeline_; }
    PropertyInspectorView* inspectorView() const { return inspector_; }
    AddKeyframeSheet* openSheet() const { return sheet_; }
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildList();
    void rebuildRightPane();
    void syncToolbar();
    void syncSheet();
    // The inspector's and the sheet's edits go through the model, which has them kept.
    KeyframeEditRunner keyframeEditRunner();
    void refreshCounts();

    QPointer<KeyframeEditorModel> model_;
    KeyframeKeyFilter* keyFilter_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* listEmpty_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QWidget* rightBody_ = nullptr;
    QLabel* rightPlaceholder_ = nullptr;
    AnimationTimelineView* timeline_ = nullptr;
    PropertyInspectorView* inspector_ = nullptr;
    QString shownPropertyId_;
    QStringList shownRowIds_;
    QPointer<AddKeyframeSheet> sheet_;
};

} // namespace tavrello
