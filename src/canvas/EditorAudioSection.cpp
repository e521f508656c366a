/*
 * Builds the audio part of the timeline panel: a sound server warning, the layer lanes with their
 * header buttons, a marker lane for each chosen layer, and the project's audio files. Changes of
 * the layers, the panels or the selected project lead to sync, which works out what to show from
 * the layer manager and the selected project. The set chosen_ decides which layers have a marker
 * lane, while lanes_ keeps the lane widgets by layer id, hidden ones included. Edits made here go
 * back through the controller or the panel's keyframe editor.
 */
#include "canvas/EditorAudioSection.h"

#include "audio/AudioLayerTimelineView.h"
#include "audio/AudioTimelineView.h"
#include "audio/AudioTrackSelector.h"
#include "audio/AudioViewParts.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "audio/SoundServerState.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"
#include "symbols/AudioSymbols.h"
#include "timeline/TimelineViewPanel.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {

// A header button with its symbol and a name that says what it opens.
QToolButton* namedButton(QWidget* parent, const QString& objectName, const QString& text,
                         const QString& toolTip, AudioSymbol symbol) {
    QToolButton* button = symbolButton(parent, objectName, toolTip);
    setSymbol(button, symbol, systemBlue());
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAccessibleName(text);
    button->setAccessibleDescription(toolTip);
    return button;
}

// The layers as the checklist lists them: one audio entry per layer, by the layer's id.
std::vector<MediaAsset> layersAsAssets(const std::vector<AudioLayer>& layers) {
    std::vector<MediaAsset> assets;
    for (const AudioLayer& layer : layers) {
        MediaAsset asset;
        asset.id = layer.id;
        asset.name = layer.name;
        asset.type = MediaAsset::MediaType::audio;
        asset.url = layer.assetURL;
        // A duration that is NaN, infinite, zero or negative is not copied, so the asset keeps its
        // default: 12.5 is taken over, 0 is not.
        if (std::isfinite(layer.duration) && layer.duration > 0.0)
            asset.duration = layer.duration;
        assets.push_back(asset);
    }
    return assets;
}

} // namespace

// The lambdas below hold the controller, its layer manager and the panel by reference, so these
// must live as long as the widgets that call them.
EditorAudioSection::EditorAudioSection(DesignCanvasController& c, TimelineViewPanel& panel)
    : QWidget(&panel), c_(c), panel_(panel) {
    AudioLayerManager& manager = c.audioLayerManager();
    AnimationController& clock = c.animationController();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Above the lanes, while the project has layers and no sound server answers: why nothing
    // is heard. Playback goes on silently meanwhile and is heard again once the server is back.
    soundProblem_ = new QLabel(this);
    soundProblem_->setObjectName(QStringLiteral("sound-server-problem"));
    soundProblem_->setWordWrap(true);
    soundProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette warning = soundProblem_->palette();
    warning.setColor(QPalette::WindowText, systemRed());
    soundProblem_->setPalette(warning);
    soundProblem_->hide();
    column->addWidget(soundProblem_);
    connect(&SoundServerState::instance(), &SoundServerState::changed, this,
            &EditorAudioSection::showSoundProblem);

    layers_ = new AudioLayerTimelineView(manager, clock, 1.0, 0.0, this);
    layers_->setObjectName(QStringLiteral("audio-layers-lanes"));
    // The editor removes the layer from the manager, the project and its own copy.
    layers_->onRemoveLayer = [&c](const AudioLayer& layer) { c.removeAudioLayerFromTimeline(layer); };
    chooserButton_ =
        namedButton(this, QStringLiteral("audio-lane-chooser"), tr("Marker Lanes"),
                    tr("Choose the layers shown in a lane for beat markers"), AudioSymbol::listBullet);
    connect(chooserButton_, &QToolButton::clicked, this, [this] { showLaneChooser(); });
    layers_->addHeaderButton(chooserButton_);
    audioFilesButton_ =
        namedButton(this, QStringLiteral("audio-files-switch"), tr("Audio Files"),
                    tr("Show the project's audio files and the track controls"), AudioSymbol::waveform);
    audioFilesButton_->setCheckable(true);
    connect(audioFilesButton_, &QToolButton::toggled, this, &EditorAudioSection::setShowAudioFiles);
    layers_->addHeaderButton(audioFilesButton_);
    column->addWidget(layers_);

    // The marker lanes get a container of their own, so that syncFileLanes can hide them as one
    // and reorder them without touching the rest of the column.
    auto* lanes = new QWidget(this);
    lanes->setObjectName(QStringLiteral("audio-file-lanes"));
    fileLanes_ = new QVBoxLayout(lanes);
    fileLanes_->setContentsMargins(0, 0, 0, 0);
    fileLanes_->setSpacing(4);
    column->addWidget(lanes);

    audioFiles_ = new MultiTrackAudioTimelineView(clock, 1.0, 0.0, {}, nullptr, qtAudioPlayerFactory(), this);
    // Its track controls act on the editor's layers: one state, heard, saved and exported.
    audioFiles_->setAudioLayerManager(&manager);
    audioFiles_->setMinimumHeight(200);
    audioFiles_->setMaximumHeight(400);
    // The undo state has to be recorded before the keyframes exist; taken afterwards, it would
    // already hold them and undo would not remove them. The change mark follows once they are
    // made.
    audioFiles_->onWillCreateKeyframes = [&c] { c.recordStateBeforeChange(QStringLiteral("Add Keyframes")); };
    audioFiles_->onKeyframesCreated = [&c, &panel](int) {
        // The keyframe editor shows the new keyframes at once.
        panel.keyframeEditor().tracksEdited();
        c.markDocumentAsChanged(QStringLiteral("Add Keyframes"));
    };
    audioFilesLine_ = new QFrame(this);
    audioFilesLine_->setFrameShape(QFrame::HLine);
    column->addWidget(audioFilesLine_);
    column->addWidget(audioFiles_);

    // The panel's play, pause and seek act on the same layer manager that the lanes and the track
    // controls use, so there is one playback of the layers to keep in step.
    panel.setAudioTransport(TimelineAudioTransport{[&manager] { manager.play(); },
                                                   [&manager] { manager.pause(); },
                                                   [&manager](double t) { manager.seek(t); }});
    connect(&panel, &TimelineViewPanel::playingChanged, audioFiles_,
            &MultiTrackAudioTimelineView::setPlaying);
    connect(&manager, &AudioLayerManager::audioLayersChanged, this, &EditorAudioSection::sync);
    connect(&c, &DesignCanvasController::panelsChanged, this, &EditorAudioSection::sync);
    connect(&c.appState(), &AppStateManager::selectedProjectChanged, this, &EditorAudioSection::sync);
    // An empty selection is passed on as no id rather than skipped, so the file view is not left
    // with the id of an element that is no longer selected.
    connect(&c, &DesignCanvasController::selectionChanged, this, [this] {
        audioFiles_->setSelectedElementId(
            c_.selectedElement() ? std::optional<QUuid>(c_.selectedElement()->id) : std::nullopt);
    });
    // The first sync comes last because it uses the widgets made above, down to the line over the
    // audio files.
    sync();
}

// The warning is refreshed here as well as on a sound server change, since it also depends on
// whether there are layers.
void EditorAudioSection::sync() {
    syncFileLanes();
    syncAudioFiles();
    panel_.setAudioLayerCount(int(c_.audioLayerManager().audioLayers().size()));
    showSoundProblem();
}

void EditorAudioSection::showSoundProblem() {
    const QString& problem = SoundServerState::instance().problem();
    // An empty problem text means there is nothing to report and hides the label; so does a
    // project without layers, where there would be nothing to hear anyway.
    soundProblem_->setText(problem);
    soundProblem_->setAccessibleName(problem);
    soundProblem_->setVisible(!problem.isEmpty() && !c_.audioLayerManager().audioLayers().empty());
}

// The id need not belong to a present layer: syncFileLanes walks the layers, so an unknown id
// shows no lane until a layer with that id appears.
void EditorAudioSection::setLayerChosen(const QUuid& layerId, bool chosen) {
    if (chosen)
        chosen_.insert(layerId);
    else
        chosen_.remove(layerId);
    syncFileLanes();
}

// Being in lanes_ is not enough, because lanes of removed or unchosen layers stay there hidden.
// The lane is given only while its layer is present and chosen, and null otherwise.
AudioTimelineView* EditorAudioSection::fileLane(const QUuid& layerId) const {
    const auto it = lanes_.find(layerId);
    const std::vector<AudioLayer>& layers = c_.audioLayerManager().audioLayers();
    const bool present = std::any_of(layers.begin(), layers.end(),
                                     [&layerId](const AudioLayer& layer) { return layer.id == layerId; });
    return it != lanes_.end() && present && chosen_.contains(layerId) ? it->second.data() : nullptr;
}

void EditorAudioSection::syncFileLanes() {
    const std::vector<AudioLayer>& layers = c_.audioLayerManager().audioLayers();
    // The first layers of a project get a lane when none of them is chosen.
    const bool anyChosen = std::any_of(
        layers.begin(), layers.end(), [this](const AudioLayer& layer) { return chosen_.contains(layer.id); });
    // The default choice is made only when layers appear where there were none. With layers A and
    // B the first pass chooses A; if the user then unchooses A, hadLayers_ is already true and no
    // lane comes back by itself. After an undo that empties and refills the layers, A is still in
    // chosen_, so nothing is added.
    if (!layers.empty() && !hadLayers_ && !anyChosen)
        chosen_.insert(layers.front().id);
    hadLayers_ = !layers.empty();
    // The lanes to show, in the layers' order.
    std::vector<AudioTimelineView*> wanted;
    for (const AudioLayer& layer : layers) {
        if (!chosen_.contains(layer.id))
            continue;
        // A layer seen for the first time gets a null entry here. The reference lets the
        // assignments below store the new lane in the map.
        QPointer<AudioTimelineView>& lane = lanes_[layer.id];
        // A lane receives its file only when it is constructed, so a layer that now points to
        // another file needs a new lane.
        if (lane && lane->audioURL() != layer.assetURL) {
            delete lane.data();
            lane = nullptr;
        }
        if (!lane) {
            lane = new AudioTimelineView(c_.animationController(), layer.assetURL, uuidText(layer.id), 1.0,
                                         0.0, nullptr, qtAudioPlayerFactory(), fileLanes_->parentWidget());
            lane->setProperty("layerId", layer.id);
            lane->setFixedHeight(100);
            // Hidden explicitly, so that adding it to the layout does not show it; the loop near
            // the end shows it once it is in its place.
            lane->hide();
            // Keyframes made from the markers are a keyframe edit of the document.
            lane->runKeyframeEdit = [this](const QString& trackId, const std::function<void()>& create) {
                panel_.keyframeEditor().runKeyframeEdit(QStringLiteral("Add Keyframes"), trackId, [&create] {
                    create();
                    return true;
                });
            };
        }
        // The layer's name ("clicks"), not the name its file was stored under.
        lane->setTitle(layer.name);
        // Title and start are set on each pass, not just at creation, so a renamed or moved layer
        // updates its lane without a rebuild.
        lane->setFileStart(layer.startTime);
        wanted.push_back(lane);
    }
    // Every other lane stays, hidden (holding no player): an undo empties the layers and
    // fills them again, and that must not cost a lane its markers. A lane shown stays as it
    // is, its playback too.
    for (auto& [id, lane] : lanes_)
        if (lane && std::find(wanted.begin(), wanted.end(), lane.data()) == wanted.end())
            lane->hide();
    // The layout is rebuilt only when it differs from the wanted lanes. With A, B in the layout
    // and B, A wanted, the counts agree but the first position does not, so it is rebuilt. Equal
    // counts also keep the index below within wanted.
    bool inOrder = fileLanes_->count() == int(wanted.size());
    for (int i = 0; inOrder && i < fileLanes_->count(); ++i)
        inOrder = fileLanes_->itemAt(i)->widget() == wanted[std::size_t(i)];
    if (!inOrder) {
        // Deleting a layout item leaves its widget alive, so the lanes keep their state while they
        // are put in order again.
        while (QLayoutItem* item = fileLanes_->takeAt(0))
            delete item;
        for (AudioTimelineView* lane : wanted)
            fileLanes_->addWidget(lane);
    }
    // Asks isHidden and not isVisible, because a lane inside a hidden container is not visible
    // even when it was never hidden itself.
    for (AudioTimelineView* lane : wanted)
        if (lane->isHidden())
            lane->show();
    fileLanes_->parentWidget()->setVisible(!wanted.empty());
}

// The chooser lists the layers as they are when it opens, and an earlier popup is closed first so
// that two never stand side by side.
AudioTrackSelector* EditorAudioSection::showLaneChooser() {
    if (chooserPopup_)
        chooserPopup_->close();
    QFrame* popup = popupPanel(this, QStringLiteral("audio-lane-chooser-popup"));
    auto* chooser =
        new AudioTrackSelector(layersAsAssets(c_.audioLayerManager().audioLayers()), chosen_, {}, popup);
    chooser->setTitle(tr("Marker Lanes"));
    // The signal brings no choice along: syncFileLanes reads chosen_, the set handed to the
    // chooser above.
    connect(chooser, &AudioTrackSelector::selectionChanged, this, &EditorAudioSection::syncFileLanes);
    popup->layout()->addWidget(chooser);
    placePopup(popup, chooserButton_);
    popup->show();
    chooserPopup_ = popup;
    chooser_ = chooser;
    return chooser;
}

// Serves both the button and callers in code. A call that differs from the button checks it, which
// emits toggled and enters here once more; by then the two agree, so it goes no deeper. The flag
// must therefore be set before the button.
void EditorAudioSection::setShowAudioFiles(bool show) {
    showAudioFiles_ = show;
    if (audioFilesButton_->isChecked() != show)
        audioFilesButton_->setChecked(show);
    audioFilesButton_->setToolTip(show ? tr("Hide the project's audio files and the track controls")
                                       : tr("Show the project's audio files and the track controls"));
    audioFilesButton_->setAccessibleDescription(audioFilesButton_->toolTip());
    syncAudioFiles();
}

void EditorAudioSection::syncAudioFiles() {
    const std::optional<Project>& project = c_.appState().selectedProject();
    audioFiles_->setAudioAssets(project ? project->mediaAssets : std::vector<MediaAsset>{});
    // Offered while the project has an audio file; shown while switched on.
    const bool any = !audioFiles_->audioAssets().empty();
    audioFilesButton_->setVisible(any);
    // The switch keeps its state while the project has no audio files, so a view that was switched
    // on returns as soon as there is a file again.
    audioFiles_->setVisible(any && showAudioFiles_);
    audioFilesLine_->setVisible(any && showAudioFiles_);
}

// The section is created as a child of the panel, so Qt deletes it along with its parent and the
// caller must not delete the returned pointer.
EditorAudioSection* installEditorAudio(DesignCanvasController& controller, TimelineViewPanel& panel) {
    auto* section = new EditorAudioSection(controller, panel);
    panel.setAudioLayersView(section);
    return section;
}

} // namespace tavrello
