/*
 * Keeps three things in step: the list of audio assets, the set of asset ids that have a lane, and
 * the markers. A change to the assets or the chosen ids goes through rebuildTrackMenu and
 * rebuildLanes, which derive the menu and the rows from that state again. A change of time scale
 * only repaints, because lanes and overlays ask mapping() for the scale, offset and duration when
 * they need them. Header buttons take their look and enabled state from syncHeader. The quick
 * items build a track id from the selected element and hand it, with a matching property type, to
 * the marker manager.
 */
#include "MultiTrackAudioTimelineView.h"

#include "AudioTrackControlsView.h"
#include "AudioViewParts.h"
#include "symbols/AudioSymbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrello {

// The order matters: the marker manager comes first because the lanes and header read it, and the
// three rebuild and sync calls come last because they use the menu, buttons, empty state and lane
// layout made in between.
MultiTrackAudioTimelineView::MultiTrackAudioTimelineView(AnimationController& controller, double scale,
                                                         double offset, std::vector<MediaAsset> assets,
                                                         AudioMarkerManager* markers,
                                                         AudioPlayerFactory factory, QWidget* parent)
    : QWidget(parent), controller_(&controller), scale_(scale), offset_(offset),
      factory_(std::move(factory)) {
    setObjectName(QStringLiteral("multitrack-audio-timeline"));
    // A manager made here is a child of the panel and goes with it; one passed in is held through
    // a QPointer only.
    markers_ = markers ? markers : new AudioMarkerManager(controller, this);
    // Other media types are dropped, and every audio asset starts with a lane.
    for (const MediaAsset& asset : assets)
        if (asset.type == MediaAsset::MediaType::audio) {
            audioAssets_.push_back(asset);
            selectedAudioTracks_.insert(asset.id);
        }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* headerRow = nullptr;
    QWidget* header = headerBar(this, QStringLiteral("multitrack-header"), QMargins(8, 8, 8, 8), &headerRow);
    // The project's audio files, each in a lane: named apart from the timeline's audio
    // layers and the track controls beside it.
    auto* title = new QLabel(tr("Audio Files"), header);
    title->setObjectName(QStringLiteral("multitrack-title"));
    title->setFont(scaledFont(font(), 1.0, true));
    headerRow->addWidget(title);
    headerRow->addStretch();

    auto* tracksButton =
        symbolButton(header, QStringLiteral("multitrack-track-menu"), tr("Select audio tracks to display"));
    setSymbol(tracksButton, AudioSymbol::listBullet, systemBlue());
    trackMenu_ = new QMenu(tracksButton);
    tracksButton->setMenu(trackMenu_);
    tracksButton->setPopupMode(QToolButton::InstantPopup);
    headerRow->addWidget(tracksButton);

    controlsButton_ =
        symbolButton(header, QStringLiteral("multitrack-controls-button"), tr("Show audio controls"));
    // The click only flips the flag; the symbol and tool tip follow in syncHeader, which
    // setShowAudioControls calls at its end.
    connect(controlsButton_, &QToolButton::clicked, this,
            [this] { setShowAudioControls(!showAudioControls_); });
    headerRow->addWidget(controlsButton_);

    auto* markerButton =
        symbolButton(header, QStringLiteral("multitrack-marker-button"), tr("Add marker at current time"));
    setSymbol(markerButton, AudioSymbol::pin, systemBlue());
    connect(markerButton, &QToolButton::clicked, this, &MultiTrackAudioTimelineView::addMarkerAtCurrentTime);
    headerRow->addWidget(markerButton);

    keyframesButton_ = symbolButton(header, QStringLiteral("multitrack-keyframes-menu"),
                                    tr("Create keyframes from markers"));
    setSymbol(keyframesButton_, AudioSymbol::key, systemBlue());
    keyframesMenu_ = new QMenu(keyframesButton_);
    const std::pair<QString, QuickProperty> items[] = {{tr("Position"), QuickProperty::position},
                                                       {tr("Scale"), QuickProperty::scale},
                                                       {tr("Rotation"), QuickProperty::rotation},
                                                       {tr("Opacity"), QuickProperty::opacity}};
    for (const auto& [text, property] : items) {
        QAction* action = keyframesMenu_->addAction(text);
        // The lambda needs its own value: items and the loop's references are gone once the
        // constructor returns, while the menu lives on.
        const QuickProperty p = property;
        connect(action, &QAction::triggered, this, [this, p] { createQuickKeyframes(p); });
        // Kept so that syncHeader can disable the property items apart from Delete All Markers,
        // which needs no selected element.
        quickActions_.push_back(action);
    }
    keyframesMenu_->addSeparator();
    keyframesMenu_->addAction(tr("Delete All Markers"), this, &MultiTrackAudioTimelineView::deleteAllMarkers);
    keyframesButton_->setMenu(keyframesMenu_);
    keyframesButton_->setPopupMode(QToolButton::InstantPopup);
    headerRow->addWidget(keyframesButton_);
    column->addWidget(header);

    emptyState_ = emptyState(this, QStringLiteral("multitrack-empty"), tr("No Audio Tracks"),
                             tr("Import audio files through the Media Browser"), 32, 120);
    column->addWidget(emptyState_);

    trackArea_ = new QWidget(this);
    areaColumn_ = new QVBoxLayout(trackArea_);
    areaColumn_->setContentsMargins(0, 0, 0, 0);
    areaColumn_->setSpacing(0);
    auto* scroll = new QScrollArea(trackArea_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    lanes_ = new QVBoxLayout(content);
    lanes_->setContentsMargins(0, 4, 0, 4);
    lanes_->setSpacing(4);
    // This stretch stays the last item of the layout. It pushes the rows to the top, and
    // rebuildLanes counts on it when it empties the layout down to one item.
    lanes_->addStretch();
    scroll->setWidget(content);
    // The lanes take the spare height, so the controls that setShowAudioControls adds below the
    // line take their room from the scroll area.
    areaColumn_->addWidget(scroll, 1);
    auto* line = new QFrame(trackArea_);
    line->setFrameShape(QFrame::HLine);
    areaColumn_->addWidget(line);
    column->addWidget(trackArea_, 1);

    // Markers decide both what the header allows and what the overlays draw.
    connect(markers_, &AudioMarkerManager::markersChanged, this, [this] {
        syncHeader();
        refreshLanes();
    });
    // Runs at each time change, so only the playhead is moved and no waveform is repainted.
    // Overlays are found by object name: it must match the one rebuildLanes gives them.
    connect(&controller, &AnimationController::currentTimeChanged, this, [this] {
        for (MarkerOverlay* overlay : findChildren<MarkerOverlay*>(QStringLiteral("multitrack-lane-overlay")))
            overlay->movePlayhead();
    });
    // The duration is part of mapping(), so a new one shifts the waveforms as well as the
    // overlays.
    connect(&controller, &AnimationController::durationChanged, this,
            &MultiTrackAudioTimelineView::refreshWaveforms);
    rebuildTrackMenu();
    rebuildLanes();
    syncHeader();
}

// Made afresh at each call rather than stored in the lanes. Once the controller is gone the
// duration is 0.
AudioLaneMapping MultiTrackAudioTimelineView::mapping() const {
    return AudioLaneMapping{controller_ ? controller_->duration() : 0.0, scale_, offset_};
}

// Ids of assets that leave stay in the chosen set. With A and B listed and only A chosen, a list
// of just B shows no lane, and A gets its lane back when it returns. If the list was empty in
// between, both A and B get one.
void MultiTrackAudioTimelineView::setAudioAssets(std::vector<MediaAsset> assets) {
    std::vector<MediaAsset> audio;
    for (const MediaAsset& asset : assets)
        if (asset.type == MediaAsset::MediaType::audio)
            audio.push_back(asset);
    // Without audio the panel is not in place: its first assets arrive as at its creation,
    // every one with a lane.
    if (audioAssets_.empty()) {
        selectedAudioTracks_.clear();
        for (const MediaAsset& asset : audio)
            selectedAudioTracks_.insert(asset.id);
    }
    // Replaced only after the test above, which asks whether the list before this call was empty.
    audioAssets_ = std::move(audio);
    rebuildTrackMenu();
    rebuildLanes();
}

void MultiTrackAudioTimelineView::setScale(double scale) {
    scale_ = scale;
    refreshWaveforms();
}

void MultiTrackAudioTimelineView::setOffset(double offset) {
    offset_ = offset;
    refreshWaveforms();
}

// Keeps the flag and tells watchers; no player is touched here. An unchanged value emits nothing,
// so a watcher that answers the signal by calling back ends the exchange.
void MultiTrackAudioTimelineView::setPlaying(bool playing) {
    if (playing == isPlaying_)
        return;
    isPlaying_ = playing;
    emit playingChanged(playing);
}

// Only the quick items depend on the element, so the lanes are left alone.
void MultiTrackAudioTimelineView::setSelectedElementId(std::optional<QUuid> id) {
    selectedElementId_ = id;
    syncHeader();
}

void MultiTrackAudioTimelineView::setTrackSelected(const QUuid& id, bool selected) {
    if (selected)
        selectedAudioTracks_.insert(id);
    else
        selectedAudioTracks_.remove(id);
    rebuildTrackMenu();
    rebuildLanes();
}

// Starting from an empty set also forgets ids of assets that have left the list, unlike
// setTrackSelected, which changes one id.
void MultiTrackAudioTimelineView::selectAll() {
    selectedAudioTracks_.clear();
    for (const MediaAsset& asset : audioAssets_)
        selectedAudioTracks_.insert(asset.id);
    rebuildTrackMenu();
    rebuildLanes();
}

void MultiTrackAudioTimelineView::deselectAll() {
    selectedAudioTracks_.clear();
    rebuildTrackMenu();
    rebuildLanes();
}

// The controls receive their layers at construction, so open ones are closed and opened again to
// take the new manager. Closed ones pick it up when next shown.
void MultiTrackAudioTimelineView::setAudioLayerManager(AudioLayerManager* layers) {
    if (layers == layerManager_)
        return;
    layerManager_ = layers;
    if (showAudioControls_) {
        setShowAudioControls(false);
        setShowAudioControls(true);
    }
}

// Can be called again with the same value: controls are made only when there are none and deleted
// only when there are some.
void MultiTrackAudioTimelineView::setShowAudioControls(bool show) {
    showAudioControls_ = show;
    if (show && !controls_) {
        // The controls act on the layers, which sound through their own players: the
        // controls make none.
        controls_ = new AudioTrackControlsView(layerManager_, trackArea_);
        controls_->setFixedHeight(200);
        areaColumn_->addWidget(controls_);
    } else if (!show && controls_) {
        // QLayout drops the item of a deleted widget by itself. The pointer must be cleared, as it
        // is what tells the next call to make new controls.
        delete controls_;
        controls_ = nullptr;
    }
    syncHeader();
}

void MultiTrackAudioTimelineView::addMarkerAtCurrentTime() {
    if (controller_)
        markers_->addNumberedMarker(controller_->currentTime());
}

// Builds a name and does not promise that the track exists; only the scale case looks one up, to
// choose its suffix. Without a controller, scale falls back to "_size".
std::optional<QString> MultiTrackAudioTimelineView::quickTrackId(QuickProperty property) const {
    if (!selectedElementId_)
        return std::nullopt;
    QString suffix;
    switch (property) {
    case QuickProperty::position:
        suffix = QStringLiteral("_position");
        break;
    case QuickProperty::scale:
        // What scales a text is its font size (only a text has that track); any other
        // element scales by its size.
        suffix = controller_ && controller_->getTrack<CGFloat>(uuidText(*selectedElementId_) +
                                                               QStringLiteral("_fontSize"))
                     ? QStringLiteral("_fontSize")
                     : QStringLiteral("_size");
        break;
    case QuickProperty::rotation:
        suffix = QStringLiteral("_rotation");
        break;
    case QuickProperty::opacity:
        suffix = QStringLiteral("_opacity");
        break;
    }
    return uuidText(*selectedElementId_) + suffix;
}

// The property type passed on has to suit the values the track holds, so scale is settled by
// looking at the track itself, while the other three properties have a fixed type.
int MultiTrackAudioTimelineView::createQuickKeyframes(QuickProperty property) {
    const auto trackId = quickTrackId(property);
    if (!trackId)
        return 0;
    using T = AnimatableProperty::PropertyType;
    T type = T::position();
    switch (property) {
    case QuickProperty::position:
        break;
    case QuickProperty::scale:
        // A size track holds sizes (the editor's set-up) or widths (the add-keyframe sheet).
        type = controller_ && controller_->getTrack<QSizeF>(*trackId) ? T::size() : T::scale();
        break;
    case QuickProperty::rotation:
        type = T::rotation();
        break;
    case QuickProperty::opacity:
        type = T::opacity();
        break;
    }
    // Comes before the markers are turned into keyframes, so the listener still sees the tracks
    // unchanged. The count is not known yet, so it is also told when the result turns out to be 0.
    if (onWillCreateKeyframes)
        onWillCreateKeyframes();
    const int count = markers_->createKeyframesFromMarkers(*trackId, type, EasingFunction::linear());
    if (count >= 1 && onKeyframesCreated)
        onKeyframesCreated(count);
    return count;
}

void MultiTrackAudioTimelineView::deleteAllMarkers() {
    markers_->clearMarkers();
}

// With markers but no selected element, the menu opens with its four property items greyed and
// Delete All Markers usable. Without markers the whole button is disabled.
void MultiTrackAudioTimelineView::syncHeader() {
    const bool hasMarkers = !markers_->markers().empty();
    keyframesButton_->setEnabled(hasMarkers);
    for (QAction* action : quickActions_)
        action->setEnabled(hasMarkers && selectedElementId_.has_value());
    setSymbol(controlsButton_, showAudioControls_ ? AudioSymbol::slidersBelowRectangle : AudioSymbol::sliders,
              showAudioControls_ ? systemBlue() : palette().color(QPalette::ButtonText));
    controlsButton_->setToolTip(showAudioControls_ ? tr("Hide audio controls") : tr("Show audio controls"));
    // The button shows only a symbol, so its accessible name must change along with the tool tip.
    controlsButton_->setAccessibleName(controlsButton_->toolTip());
}

// QMenu::clear deletes the actions the menu owns, so no pointer to these entries is kept, unlike
// quickActions_, whose menu is filled once.
void MultiTrackAudioTimelineView::rebuildTrackMenu() {
    trackMenu_->clear();
    for (const MediaAsset& asset : audioAssets_) {
        QAction* action = trackMenu_->addAction(asset.name);
        action->setCheckable(true);
        // Set before toggled is connected; otherwise restoring the check mark would call
        // setTrackSelected, which rebuilds this menu while it is being filled.
        action->setChecked(selectedAudioTracks_.contains(asset.id));
        const QUuid id = asset.id;
        connect(action, &QAction::toggled, this, [this, id](bool on) { setTrackSelected(id, on); });
    }
    trackMenu_->addSeparator();
    trackMenu_->addAction(tr("Select All"), this, &MultiTrackAudioTimelineView::selectAll);
    trackMenu_->addAction(tr("Deselect All"), this, &MultiTrackAudioTimelineView::deselectAll);
}

// Takes all rows out, then puts the chosen ones back in asset order. With lanes A and C shown and
// B switched on, A returns at 0, a new B goes in at 1 and C returns at 2, ahead of the stretch.
void MultiTrackAudioTimelineView::rebuildLanes() {
    const bool empty = audioAssets_.empty();
    // Depends on the assets, not on the choice: with every track deselected the lane area stays,
    // without rows.
    emptyState_->setVisible(empty);
    trackArea_->setVisible(!empty);
    // Rows of assets no longer chosen go; rows still chosen keep their loaded waveform.
    std::map<QUuid, QWidget*> existing;
    while (lanes_->count() > 1) {
        QLayoutItem* item = lanes_->takeAt(0);
        if (QWidget* w = item->widget())
            existing[w->property("assetId").toUuid()] = w;
        // Frees only the layout's item; the row widget is still a child of the content widget and
        // waits in the map.
        delete item;
    }
    int at = 0;
    for (const MediaAsset& asset : audioAssets_) {
        if (!selectedAudioTracks_.contains(asset.id))
            continue;
        QWidget* row = nullptr;
        if (auto it = existing.find(asset.id); it != existing.end()) {
            row = it->second;
            // What is left in the map after the loop is deleted, so a reused row has to leave it
            // here.
            existing.erase(it);
        } else {
            row = new QWidget(lanes_->parentWidget());
            row->setObjectName(QStringLiteral("multitrack-row"));
            row->setProperty("assetId", asset.id);
            auto* rowColumn = new QVBoxLayout(row);
            rowColumn->setContentsMargins(0, 0, 0, 0);
            rowColumn->setSpacing(0);
            auto* titleRow = new QHBoxLayout;
            titleRow->setContentsMargins(8, 4, 8, 4);
            auto* name = new QLabel(asset.name, row);
            name->setObjectName(QStringLiteral("multitrack-row-name"));
            name->setFont(scaledFont(font(), 0.85));
            // The ignored width keeps a long file name from forcing the lane wider than the panel.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            titleRow->addWidget(name, 1);
            if (asset.duration) {
                auto* duration = new QLabel(formatDuration(*asset.duration), row);
                duration->setObjectName(QStringLiteral("multitrack-row-duration"));
                duration->setFont(scaledFont(font(), 0.85));
                duration->setForegroundRole(QPalette::PlaceholderText);
                titleRow->addWidget(duration);
            }
            rowColumn->addLayout(titleRow);
            // No play/reset capsule of its own over the waveform: the timeline's transport
            // plays the layers, and the file's own lane previews the file.
            auto* overlay = new MarkerOverlay(
                *markers_, [this] { return mapping(); }, QStringLiteral("multitrack-lane-overlay"));
            auto* lane = new WaveformLane(asset.url, factory_, overlay, false, row);
            lane->setObjectName(QStringLiteral("multitrack-lane"));
            lane->setFixedHeight(60);
            // The waveform, the playhead and the markers share one time scale; a press
            // moves the playhead there, as in the audio layers' lanes.
            lane->waveform()->setTimeMapping([this] { return mapping(); });
            // Uses the lane's width at the time of the press and the same mapping as the drawing,
            // so the playhead lands under the pointer.
            lane->onPress = [this](double x, double width) {
                if (controller_)
                    controller_->setCurrentTimeValue(mapping().timeForX(x, width));
            };
            rowColumn->addWidget(lane);
        }
        lanes_->insertWidget(at++, row);
        row->show();
    }
    // These rows belong to assets that were switched off or have left the list.
    for (auto& [id, w] : existing)
        delete w;
}

void MultiTrackAudioTimelineView::refreshLanes() {
    for (QWidget* overlay : findChildren<QWidget*>(QStringLiteral("multitrack-lane-overlay")))
        overlay->update();
}

// For changes of scale, offset or duration. A marker change needs only refreshLanes, which leaves
// the waveforms as they are.
void MultiTrackAudioTimelineView::refreshWaveforms() {
    for (QWidget* lane : findChildren<QWidget*>(QStringLiteral("multitrack-lane")))
        lane->update();
    refreshLanes();
}

} // namespace tavrello
