/*
 * Keeps the editor's audio layers in a list; the two timeline methods also carry each change into
 * a project, when given one, and then report it through a callback. Additions first search the
 * list for a near duplicate and stop there if one is found, leaving list, project and callback
 * untouched.
 */
#include "canvas/InterimAudioLayerManager.h"

#include <QLoggingCategory>
#include <cmath>

namespace tavrello {

Q_LOGGING_CATEGORY(lcEditorAudio, "com.app.Tavrello.AudioLayerManager")

void InterimAudioLayerManager::addAudioLayer(const AudioLayer& layer) {
    for (const AudioLayer& existing : audioLayers) {
        // The limit is exclusive: with the same asset at 2.0 s, a start at 2.05 s is a duplicate
        // and one at 2.2 s is added.
        if (existing.assetURL == layer.assetURL && std::abs(existing.startTime - layer.startTime) < 0.1) {
            qCInfo(lcEditorAudio)
                << "⚠️ AudioLayerManager: Audio layer already exists at this timeline position. "
                   "Skipping duplicate.";
            return;
        }
    }
    audioLayers.push_back(layer);
}

bool InterimAudioLayerManager::addAudioLayerToTimeline(const AudioLayer& layer, Project* project,
                                                       const std::function<void(const QString&)>& changed) {
    qCInfo(lcEditorAudio).noquote() << "🎵 Adding audio layer to timeline: " + layer.name;
    for (const AudioLayer& existing : audioLayers) {
        if (existing.assetURL == layer.assetURL && std::abs(existing.startTime - layer.startTime) < 0.1) {
            qCInfo(lcEditorAudio)
                << "⚠️ Audio layer already exists at this timeline position. Skipping duplicate.";
            return false;
        }
    }
    audioLayers.push_back(layer);
    if (project)
        project->addAudioLayer(layer);
    qCInfo(lcEditorAudio).noquote() << "✅ Audio layer added successfully. Total audio layers: " +
                                           QString::number(audioLayers.size());
    // Called last, so a callback that reads the list or the project finds the new layer there.
    if (changed)
        changed(QStringLiteral("Add Audio Layer"));
    return true;
}

void InterimAudioLayerManager::removeAudioLayerFromTimeline(
    const AudioLayer& layer, Project* project, const std::function<void(const QString&)>& changed) {
    qCInfo(lcEditorAudio).noquote() << "🗑️ Removing audio layer: " + layer.name;
    // Matches by id, so another layer with the same asset stays. An id missing from the list is
    // still passed to the project and reported.
    std::erase_if(audioLayers, [&](const AudioLayer& l) { return l.id == layer.id; });
    if (project)
        project->removeAudioLayer(layer.id);
    qCInfo(lcEditorAudio).noquote() << "✅ Audio layer removed. Remaining audio layers: " +
                                           QString::number(audioLayers.size());
    if (changed)
        changed(QStringLiteral("Remove Audio Layer"));
}

} // namespace tavrello
