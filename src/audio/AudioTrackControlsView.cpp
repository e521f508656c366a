#include "AudioTrackControlsView.h"

#include "AudioSymbols.h"
#include "AudioViewParts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tavrello {

AudioTrackControlsView::AudioTrackControlsView(const std::vector<MediaAsset>& assets,
                                               AudioPlayerFactory factory, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("audio-track-controls"));
    manager_ = new AudioTrackControlsManager(std::move(factory), this);
    for (const MediaAsset& asset : assets)
        if (asset.type == MediaAsset::MediaType::audio)
            manager_->addTrack(asset);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* headerRow = nullptr;
    QWidget* header =
        headerBar(this, QStringLiteral("audio-track-controls-header"), QMargins(8, 8, 8, 8), &headerRow);
    auto* title = new QLabel(tr("Audio Tracks"), header);
    title->setFont(scaledFont(font(), 1.0, true));
    headerRow->addWidget(title);
    headerRow->addStretch();
    playAll_ = symbolButton(header, QStringLiteral("audio-track-controls-play-all"), tr("Play All Tracks"));
    connect(playAll_, &QToolButton::clicked, this, &AudioTrackControlsView::togglePlayAll);
    headerRow->addWidget(playAll_);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    emptyState_ = emptyState(this, QStringLiteral("audio-track-controls-empty"), tr("No Audio Tracks"),
                             tr("Import audio files through the Media Browser"), 32, 200);
    column->addWidget(emptyState_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = scroll;
    auto* content = new QWidget(scroll);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    rows_->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(manager_, &AudioTrackControlsManager::tracksChanged, this, &AudioTrackControlsView::rebuild);
    connect(manager_, &AudioTrackControlsManager::isPlayingChanged, this, [this](bool playing) {
        setSymbol(playAll_, playing ? AudioSymbol::pause : AudioSymbol::play,
                  palette().color(QPalette::ButtonText));
        playAll_->setToolTip(playing ? tr("Pause All Tracks") : tr("Play All Tracks"));
        emit playingChanged(playing);
    });
    setSymbol(playAll_, AudioSymbol::play, palette().color(QPalette::ButtonText));
    rebuild();
}

void AudioTrackControlsView::setCurrentTime(double time) {
    manager_->seekAll(time);
}

void AudioTrackControlsView::setPlaying(bool playing) {
    if (playing == manager_->isPlaying())
        return;
    if (playing)
        manager_->playAll();
    else
        manager_->pauseAll();
}

void AudioTrackControlsView::togglePlayAll() {
    manager_->togglePlayback();
}

void AudioTrackControlsView::rebuild() {
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    const auto& tracks = manager_->trackStates();
    emptyState_->setVisible(tracks.empty());
    list_->setVisible(!tracks.empty());
    int at = 0;
    for (const auto& track : tracks) {
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("audio-track-row"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(8);
        auto* top = new QHBoxLayout;
        auto* name = new QLabel(track->name, row);
        name->setObjectName(QStringLiteral("audio-track-name"));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        top->addWidget(name, 1);
        auto* solo = symbolButton(row, QStringLiteral("audio-track-solo"), tr("Solo"));
        auto* mute = symbolButton(row, QStringLiteral("audio-track-mute"), tr("Mute"));
        top->addWidget(solo);
        top->addWidget(mute);
        column->addLayout(top);
        auto* bottom = new QHBoxLayout;
        auto* low = new QLabel(row);
        low->setPixmap(audioSymbolIcon(AudioSymbol::speakerWave, systemGray(), 12).pixmap(12, 12));
        bottom->addWidget(low);
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(QStringLiteral("audio-track-volume"));
        slider->setRange(0, 1000);
        bottom->addWidget(slider, 1);
        auto* high = new QLabel(row);
        high->setPixmap(audioSymbolIcon(AudioSymbol::speakerWave, systemGray(), 14).pixmap(14, 14));
        bottom->addWidget(high);
        auto* percent = new QLabel(row);
        percent->setObjectName(QStringLiteral("audio-track-volume-text"));
        percent->setFixedWidth(40);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom->addWidget(percent);
        column->addLayout(bottom);

        AudioTrackState* state = track.get();
        const QUuid id = track->id;
        const auto sync = [=] {
            setSymbol(solo, state->isSolo() ? AudioSymbol::headphonesFill : AudioSymbol::headphones,
                      state->isSolo() ? systemYellow() : systemGray());
            setSymbol(mute,
                      state->isMuted() ? AudioSymbol::speakerSlashCircleFill : AudioSymbol::speakerCircle,
                      state->isMuted() ? systemRed() : systemGray());
            const QSignalBlocker block(slider);
            slider->setValue(int(std::lround(state->volume() * 1000)));
            slider->setEnabled(!state->isMuted());
            percent->setText(volumePercentText(state->volume()));
        };
        connect(state, &AudioTrackState::changed, row, sync);
        connect(solo, &QToolButton::clicked, this, [this, id] { manager_->toggleSolo(id); });
        connect(mute, &QToolButton::clicked, this, [this, id] { manager_->toggleMute(id); });
        connect(slider, &QSlider::valueChanged, this,
                [this, id](int v) { manager_->setVolume(id, v / 1000.0); });
        sync();
        rows_->insertWidget(at++, row);
        auto* line = new QFrame(list_);
        line->setFrameShape(QFrame::HLine);
        rows_->insertWidget(at++, line);
    }
}

} // namespace tavrello
