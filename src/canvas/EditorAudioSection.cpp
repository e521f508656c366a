#include "canvas/EditorAudioSection.h"

#include "audio/AudioLayerTimelineView.h"
#include "audio/MultiTrackAudioTimelineView.h"
#include "canvas/DesignCanvasController.h"
#include "document/AppStateManager.h"
#include "timeline/TimelineViewPanel.h"

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>

namespace tavrello {

void installEditorAudio(DesignCanvasController& c, TimelineViewPanel& panel) {
    AudioLayerManager& manager = c.audioLayerManager();
    AnimationController& clock = c.animationController();

    auto* section = new QWidget(&panel);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* layers = new AudioLayerTimelineView(manager, clock, 1.0, 0.0, section);
    layers->setObjectName(QStringLiteral("audio-layers-lanes"));
    // The editor removes the layer from the manager, the project and its own copy.
    layers->onRemoveLayer = [&c](const AudioLayer& layer) { c.removeAudioLayerFromTimeline(layer); };
    column->addWidget(layers);
    auto* multiTrack =
        new MultiTrackAudioTimelineView(clock, 1.0, 0.0, {}, nullptr, qtAudioPlayerFactory(), section);
    // Its track controls act on the editor's layers: one state, heard, saved and exported.
    multiTrack->setAudioLayerManager(&manager);
    multiTrack->setMinimumHeight(200);
    multiTrack->setMaximumHeight(400);
    multiTrack->onWillCreateKeyframes = [&c] { c.recordStateBeforeChange(QStringLiteral("Add Keyframes")); };
    multiTrack->onKeyframesCreated = [&c, &panel](int) {
        // The keyframe editor shows the new keyframes at once.
        panel.keyframeEditor().tracksEdited();
        c.markDocumentAsChanged(QStringLiteral("Add Keyframes"));
    };
    auto* line = new QFrame(section);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    column->addWidget(multiTrack);
    panel.setAudioLayersView(section);

    panel.setAudioTransport(TimelineAudioTransport{[&manager] { manager.play(); },
                                                   [&manager] { manager.pause(); },
                                                   [&manager](double t) { manager.seek(t); }});
    QObject::connect(&panel, &TimelineViewPanel::playingChanged, multiTrack,
                     &MultiTrackAudioTimelineView::setPlaying);

    const QPointer<MultiTrackAudioTimelineView> tracks(multiTrack);
    const QPointer<QFrame> divider(line);
    const auto sync = [&c, &panel, &manager, tracks, divider] {
        panel.setAudioLayerCount(int(manager.audioLayers().size()));
        if (!tracks)
            return;
        const std::optional<Project>& project = c.appState().selectedProject();
        tracks->setAudioAssets(project ? project->mediaAssets : std::vector<MediaAsset>{});
        // Shown while the project has an audio file.
        const bool any = !tracks->audioAssets().empty();
        tracks->setVisible(any);
        divider->setVisible(any);
    };
    QObject::connect(&manager, &AudioLayerManager::audioLayersChanged, section, sync);
    QObject::connect(&c, &DesignCanvasController::panelsChanged, section, sync);
    QObject::connect(&c.appState(), &AppStateManager::selectedProjectChanged, section, sync);
    QObject::connect(&c, &DesignCanvasController::selectionChanged, section, [&c, tracks] {
        if (tracks)
            tracks->setSelectedElementId(c.selectedElement() ? std::optional<QUuid>(c.selectedElement()->id)
                                                             : std::nullopt);
    });
    sync();
}

} // namespace tavrello
