/*
 * Lays out a property list beside a toolbar, timeline and inspector, and keeps them in step with
 * the model. User actions go to the model, and its signals come back to refresh the affected
 * parts, so the widgets hold little state beyond the row ids and the property id they were built
 * for. Those ids decide between a cheap refresh and a rebuild. Inspector and sheet edits are
 * handed a runner that leads to the model's runKeyframeEdit. The add and edit sheet opens when the
 * model's flags ask for it and clears them when it finishes.
 */
#include "KeyframeEditorView.h"

#include "AddKeyframeSheet.h"
#include "AnimationTimelineView.h"
#include "PropertyInspectorView.h"
#include "PropertyRowDelegate.h"
#include "SunkenDivider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavrello {

KeyframeEditorView::KeyframeEditorView(KeyframeEditorModel& model, QWidget* parent)
    : QWidget(parent), model_(&model) {
    setObjectName(QStringLiteral("keyframe-editor"));
    setAccessibleName(tr("Keyframe Editor"));
    setAccessibleDescription(tr("Edit animation keyframes for the selected element"));
    keyFilter_ = new KeyframeKeyFilter(model, this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(split);

    auto* left = new QWidget(split);
    left->setMinimumWidth(150);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    listEmpty_ = new QLabel(tr("No element selected"), left);
    listEmpty_->setAlignment(Qt::AlignCenter);
    listEmpty_->setForegroundRole(QPalette::PlaceholderText);
    leftColumn->addWidget(listEmpty_);
    list_ = new QListWidget(left);
    list_->setObjectName(QStringLiteral("keyframe-property-list"));
    list_->setAccessibleName(tr("Properties"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setItemDelegate(new PropertyRowDelegate(list_));
    // The rows lie on the pane's window colour, so the count badges on the control colour stand out.
    list_->viewport()->setBackgroundRole(QPalette::Window);
    leftColumn->addWidget(list_);
    // An item stores just its property's id, so the click looks the full property up among the
    // model's current rows; an id that is no longer there selects nothing.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString id = item->data(PropertyRowDelegate::idRole).toString();
        for (const AnimatableProperty& p : model_->properties())
            if (p.id == id)
                model_->setSelectedProperty(p);
    });

    auto* right = new QWidget(split);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto* toolbar = new QWidget(right);
    toolbar->setObjectName(QStringLiteral("keyframe-editor-toolbar"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(8, 4, 8, 4);
    title_ = new QLabel(toolbar);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    bar->addWidget(title_);
    bar->addStretch();
    addButton_ = new QPushButton(tr("Add Keyframe"), toolbar);
    addButton_->setObjectName(QStringLiteral("add-keyframe-button"));
    addButton_->setToolTip(tr("Add Keyframe at Current Time"));
    connect(addButton_, &QPushButton::clicked, this, [this] { model_->addKeyframeAtPlayhead(); });
    bar->addWidget(addButton_);
    deleteButton_ = new QPushButton(tr("Delete Keyframe"), toolbar);
    deleteButton_->setObjectName(QStringLiteral("delete-keyframe-button"));
    deleteButton_->setToolTip(tr("Delete Selected Keyframe"));
    connect(deleteButton_, &QPushButton::clicked, this, [this] { model_->deleteSelectedKeyframe(); });
    bar->addWidget(deleteButton_);
    auto* sep = sunkenDivider(toolbar, Qt::Vertical);
    sep->setFixedHeight(16);
    bar->addWidget(sep);
    // The action is a pointer to a model method, copied into the connection because that outlives
    // this call. The help text doubles as the accessible name, since a bare sign tells a screen
    // reader little.
    auto zoomButton = [&](const QString& text, const QString& name, const QString& help, auto action) {
        auto* b = new QToolButton(toolbar);
        b->setText(text);
        b->setObjectName(name);
        b->setToolTip(help);
        b->setAccessibleName(help);
        connect(b, &QToolButton::clicked, this, [this, action] { (model_->*action)(); });
        bar->addWidget(b);
    };
    zoomButton(QStringLiteral("−"), QStringLiteral("zoom-out-button"), tr("Zoom Out"),
               &KeyframeEditorModel::zoomOut);
    zoomButton(QStringLiteral("+"), QStringLiteral("zoom-in-button"), tr("Zoom In"),
               &KeyframeEditorModel::zoomIn);
    zoomButton(QStringLiteral("1×"), QStringLiteral("zoom-reset-button"), tr("Reset Zoom"),
               &KeyframeEditorModel::resetZoom);
    rightColumn->addWidget(toolbar);
    rightColumn->addWidget(sunkenDivider(right));
    rightPlaceholder_ = new QLabel(right);
    rightPlaceholder_->setObjectName(QStringLiteral("keyframe-editor-placeholder"));
    rightPlaceholder_->setAlignment(Qt::AlignCenter);
    rightPlaceholder_->setForegroundRole(QPalette::PlaceholderText);
    // The placeholder and the body share the same place with equal stretch; rebuildRightPane shows
    // one and hides the other.
    rightColumn->addWidget(rightPlaceholder_, 1);
    rightBody_ = new QWidget(right);
    auto* body = new QVBoxLayout(rightBody_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    rightColumn->addWidget(rightBody_, 1);
    // Index 1 is the right pane: it takes the extra width when the editor grows, while the list
    // keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({180, 600});

    connect(&model, &KeyframeEditorModel::selectedElementChanged, this, [this] {
        // Playback changes the element's values on every tick: the list is rebuilt only
        // when its rows change, so a click on it is never lost.
        QStringList ids;
        for (const AnimatableProperty& p : model_->properties())
            ids << p.id;
        // Ids contain the element's uuid, so choosing another element of the same kind also
        // rebuilds the list, while a playback tick yields equal ids and refreshes just the counts.
        if (ids != shownRowIds_)
            rebuildList();
        else
            refreshCounts();
        syncToolbar();
        rebuildRightPane();
    });
    // Fires for a new property and for a new keyframe time alike; rebuildRightPane tells them
    // apart by the property id. The highlight is set from the model, so a property picked without
    // a click is marked too.
    connect(&model, &KeyframeEditorModel::selectionChanged, this, [this] {
        rebuildRightPane();
        syncToolbar();
        for (int i = 0; i < list_->count(); ++i) {
            QListWidgetItem* item = list_->item(i);
            item->setSelected(model_->selectedProperty() &&
                              item->data(PropertyRowDelegate::idRole).toString() ==
                                  model_->selectedProperty()->id);
        }
    });
    connect(&model, &KeyframeEditorModel::tracksChanged, this, [this] {
        refreshCounts();
        // The inspector is built without the model, so it has to be told of changed keyframes
        // here.
        if (inspector_)
            inspector_->refresh();
    });
    connect(&model, &KeyframeEditorModel::sheetStateChanged, this, &KeyframeEditorView::syncSheet);
    // The model may already hold an element and a selection when the view is made, and no signal
    // will repeat them, so the first state is read directly.
    rebuildList();
    syncToolbar();
    rebuildRightPane();
}

// Takes the key filter out while the view is still whole; as a child object it is deleted later,
// in the base class destructor. After an earlier hide this is a repeated remove().
KeyframeEditorView::~KeyframeEditorView() {
    keyFilter_->remove();
}

// expandedTo takes the larger value per dimension: a layout hint of 200 by 150 becomes 200 by 260,
// while 200 by 300 stays as it is.
QSize KeyframeEditorView::minimumSizeHint() const {
    // At least 260 high, and never less than the timeline and inspector need: the panel's
    // editor area scrolls instead of squeezing them.
    return QWidget::minimumSizeHint().expandedTo(QSize(0, 260));
}

// The key filter is in place just while the editor is shown; hideEvent takes it out again, so a
// hidden editor does not react to keys.
void KeyframeEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    keyFilter_->install();
}

void KeyframeEditorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    keyFilter_->remove();
}

// Rebuilds the rows from the model's properties and records their ids for the next comparison.
// Clearing the list loses the highlight, so each new item gets it back from the model's selection.
void KeyframeEditorView::rebuildList() {
    const auto rows = model_->properties();
    listEmpty_->setVisible(!model_->selectedElement());
    list_->setVisible(model_->selectedElement().has_value());
    list_->clear();
    shownRowIds_.clear();
    for (const AnimatableProperty& p : rows) {
        shownRowIds_ << p.id;
        auto* item = new QListWidgetItem(list_);
        item->setData(PropertyRowDelegate::idRole, p.id);
        item->setText(p.name);
        item->setData(PropertyRowDelegate::symbolRole, p.icon);
        item->setSelected(model_->selectedProperty() && model_->selectedProperty()->id == p.id);
    }
    refreshCounts();
}

void KeyframeEditorView::refreshCounts() {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const std::optional<int> count =
            model_->getKeyframeCount(item->data(PropertyRowDelegate::idRole).toString());
        // An empty value stands for a track that could not be counted, which the delegate can tell
        // from a track with 0 keyframes.
        item->setData(PropertyRowDelegate::countRole, count ? QVariant(*count) : QVariant());
    }
}

void KeyframeEditorView::syncToolbar() {
    const auto& element = model_->selectedElement();
    title_->setText(element ? element->displayName : tr("No Element Selected"));
    addButton_->setEnabled(model_->canAddKeyframe());
    deleteButton_->setEnabled(model_->canDeleteKeyframe());
}

// Runs on each selection or element change, but makes a new timeline and inspector only when the
// property id differs. The keyframe time and the placeholder are brought up to date on every call.
void KeyframeEditorView::rebuildRightPane() {
    const auto& property = model_->selectedProperty();
    const QString id = property ? property->id : QString();
    if (id != shownPropertyId_) {
        // Another property gets a fresh timeline and inspector.
        // Later: the change may come from inside one of them.
        for (QWidget* old : {static_cast<QWidget*>(timeline_), static_cast<QWidget*>(inspector_)}) {
            if (old) {
                // Hidden at once, since the deferred deletion leaves the old widget in the layout
                // until control returns to the event loop.
                old->hide();
                old->deleteLater();
            }
        }
        // Cleared right away so that later calls do not reach the widgets awaiting deletion.
        timeline_ = nullptr;
        inspector_ = nullptr;
        shownPropertyId_ = id;
        if (property) {
            AnimationController& controller = *model_->animationController();
            timeline_ = new AnimationTimelineView(controller, *model_, *property, rightBody_);
            inspector_ = new PropertyInspectorView(controller, *property, rightBody_);
            connect(inspector_, &PropertyInspectorView::keyframesEdited, model_,
                    &KeyframeEditorModel::tracksEdited);
            // Routes the inspector's edits through the model, and the drag signal below lets it
            // join the edits of one drag into a single undo step.
            inspector_->setEditRunner(keyframeEditRunner());
            connect(inspector_, &PropertyInspectorView::valueDragChanged, model_,
                    &KeyframeEditorModel::setKeyframeDrag);
            auto* body = static_cast<QVBoxLayout*>(rightBody_->layout());
            body->addWidget(timeline_);
            body->addWidget(inspector_, 1);
        }
    }
    // Also needed when the property is unchanged, as picking another keyframe arrives by the same
    // signal.
    if (inspector_)
        inspector_->setSelectedKeyframeTime(model_->selectedKeyframeTime());
    rightBody_->setVisible(property.has_value());
    rightPlaceholder_->setVisible(!property);
    rightPlaceholder_->setText(model_->selectedElement() ? tr("Select a property to edit keyframes")
                                                         : tr("Select an element on the canvas"));
}

// The runner captures model_ rather than this view, so calling it does not depend on the view.
// Without a model the edit still runs, but without the signals for undo.
KeyframeEditRunner KeyframeEditorView::keyframeEditRunner() {
    return [model = model_](const QString& actionName, const QString& trackId,
                            const std::function<bool()>& edit) {
        return model ? model->runKeyframeEdit(actionName, trackId, edit) : edit();
    };
}

// Turns the model's flags into an open sheet. It runs on each change of them, also the ones made
// below, so an open sheet or cleared flags end it at once.
void KeyframeEditorView::syncSheet() {
    const bool wanted = model_->isAddingKeyframe() || model_->isEditingKeyframe();
    if (!wanted || sheet_)
        return;
    const auto& property = model_->selectedProperty();
    AnimationController* controller = model_->animationController();
    if (!property || !model_->selectedElement() || !controller) {
        // Flags left set would block the next request, because the setters ignore an unchanged
        // value and send no signal. Each reset calls this method again, which ends once both are
        // false.
        model_->setAddingKeyframe(false);
        model_->setEditingKeyframe(false);
        return;
    }
    // Edit mode wins when both flags are set, and the keyframe's time is passed on just in that
    // mode.
    const bool editing = model_->isEditingKeyframe();
    sheet_ = new AddKeyframeSheet(*controller, *property, model_->selectedElement(), editing,
                                  editing ? model_->editingKeyframeTime() : std::nullopt,
                                  model_->newKeyframeTime(), this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setEditRunner(keyframeEditRunner());
    connect(sheet_, &AddKeyframeSheet::keyframeSaved, model_, &KeyframeEditorModel::tracksEdited);
    // finished comes on acceptance and on rejection, so the flags are cleared either way and the
    // next request can open a new sheet.
    connect(sheet_, &QDialog::finished, this, [this] {
        model_->setAddingKeyframe(false);
        model_->setEditingKeyframe(false);
    });
    // open() returns at once and the sheet runs in the normal event loop, so the runner and the
    // connections have to be set before it.
    sheet_->open();
}

} // namespace tavrello
