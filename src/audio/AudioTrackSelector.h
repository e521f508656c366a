#pragma once

#include "document/MediaAsset.h"

#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>

class QLabel;

namespace tavrello {

// A checklist of the audio assets of a list: checking a row adds the asset's id to the
// bound set, unchecking removes it; ids of other assets stay. Without audio assets it shows
// an empty state whose "Open Media Browser" calls onOpenMediaBrowser (disabled without one).
class AudioTrackSelector : public QWidget {
    Q_OBJECT

public:
    AudioTrackSelector(std::vector<MediaAsset> assets, QSet<QUuid>& selectedAudioTracks,
                       std::function<void()> onOpenMediaBrowser = {}, QWidget* parent = nullptr);

    // The heading, "Audio Tracks" unless a screen names what the checks choose.
    void setTitle(const QString& title);
    QString title() const;

signals:
    void selectionChanged();

private:
    QLabel* title_ = nullptr;
    std::vector<MediaAsset> assets_;
    QSet<QUuid>& selected_;
};

} // namespace tavrello
