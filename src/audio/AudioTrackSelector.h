#pragma once

#include "document/MediaAsset.h"

#include <QSet>
#include <QUuid>
#include <QWidget>

namespace tavrello {

// A checklist of the audio assets of a list: checking a row adds the asset's id to the
// bound set, unchecking removes it; ids of other assets stay.
class AudioTrackSelector : public QWidget {
    Q_OBJECT

public:
    AudioTrackSelector(std::vector<MediaAsset> assets, QSet<QUuid>& selectedAudioTracks,
                       QWidget* parent = nullptr);

signals:
    void selectionChanged();

private:
    std::vector<MediaAsset> assets_;
    QSet<QUuid>& selected_;
};

} // namespace tavrello
