/*
 * Builds a column of a play/pause header, an empty state and a scrolling list of rows, and keeps
 * them matching the audio layers. A click or a slider move goes to manager_, which edits the
 * layer; the handlers here do not touch their own row, whose look follows when tracksChanged
 * reaches followTracks. That method compares the ids in rowWidgets_ with the layers, then either
 * has rebuild make the rows anew or has syncRow refresh them in place. rowWidgets_ must therefore
 * keep the order of the tracks that rebuild last read.
 */
#include "AudioTrackControlsView.h"

#include "AudioViewParts.h"
#include "symbols/AudioSymbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavrello {

AudioTrackControlsView::AudioTrackControlsView(AudioLayerManager* layers, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("audio-track-controls"));
    manager_ = new AudioTrackControlsManager(layers, this);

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
    // This stretch stays the last item of rows_: it holds the rows at the top, and rebuild counts
    // on it when it stops clearing at one item.
    rows_->addStretch();
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    connect(manager_, &AudioTrackControlsManager::tracksChanged, this, &AudioTrackControlsView::followTracks);
    connect(manager_, &AudioTrackControlsManager::isPlayingChanged, this,
            &AudioTrackControlsView::syncPlaying);
    // The signals report only later changes, so the first state is read here. rebuild uses rows_,
    // list_ and emptyState_, which must exist by now.
    syncPlaying(manager_->isPlaying());
    rebuild();
}

void AudioTrackControlsView::syncPlaying(bool playing) {
    setSymbol(playAll_, playing ? AudioSymbol::pause : AudioSymbol::play,
              palette().color(QPalette::ButtonText));
    // The tooltip names what a click will do, not the current state, and serves as the accessible
    // name too.
    playAll_->setToolTip(playing ? tr("Pause All Tracks") : tr("Play All Tracks"));
    playAll_->setAccessibleName(playAll_->toolTip());
}

void AudioTrackControlsView::togglePlayAll() {
    manager_->togglePlayback();
}

void AudioTrackControlsView::followTracks() {
    const auto& tracks = manager_->tracks();
    // With both ends given, std::equal compares the lengths as well, so an added or removed layer
    // gives false. So does a reordering: layers A, B against rows B, A differ at the first pair. A
    // new name, volume, mute or solo leaves the ids equal.
    const bool sameRows =
        std::equal(tracks.begin(), tracks.end(), rowWidgets_.begin(), rowWidgets_.end(),
                   [](const AudioLayer& layer, const Row& row) { return layer.id == row.id; });
    if (!sameRows) {
        rebuild();
        return;
    }
    for (const Row& row : rowWidgets_)
        syncRow(row);
}

void AudioTrackControlsView::syncRow(const Row& row) const {
    // A row holds just the layer's id, so the layer is looked up afresh on each call; a row whose
    // layer is gone is left as it was.
    const AudioLayer* layer = manager_->track(row.id);
    if (!layer)
        return;
    row.name->setText(layer->name);
    setSymbol(row.solo, layer->isSolo ? AudioSymbol::headphonesFill : AudioSymbol::headphones,
              layer->isSolo ? systemYellow() : systemGray());
    setSymbol(row.mute, layer->isMuted ? AudioSymbol::speakerSlashCircleFill : AudioSymbol::speakerCircle,
              layer->isMuted ? systemRed() : systemGray());
    // The slider counts thousandths: a volume of 0.6 gives 600. A volume of 1.5 is held at 1000,
    // while the percentage below still reads 150%.
    const int position = int(std::lround(std::clamp(layer->volume, 0.0, 1.0) * 1000));
    // Shown, not set: a slider being dragged keeps its own position.
    if (!row.volume->isSliderDown() && row.volume->value() != position) {
        // Without the blocker, setValue would emit valueChanged and write the rounded position
        // back to the layer, turning 0.12345 into 0.123.
        const QSignalBlocker block(row.volume);
        row.volume->setValue(position);
    }
    row.volume->setEnabled(!layer->isMuted);
    row.percent->setText(volumePercentText(layer->volume));
}

void AudioTrackControlsView::rebuild() {
    // Empties the layout from the front down to the trailing stretch. takeAt hands over the layout
    // item, and deleting that item does not delete its widget, so each is disposed of separately.
    // deleteLater lets a rebuild reached from a row's own signal finish before the sender is
    // destroyed.
    while (rows_->count() > 1) {
        QLayoutItem* item = rows_->takeAt(0);
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Dropped together with the widgets, so that no later syncRow reaches one that is waiting to
    // be deleted.
    rowWidgets_.clear();
    const auto& tracks = manager_->tracks();
    emptyState_->setVisible(tracks.empty());
    list_->setVisible(!tracks.empty());
    int at = 0;
    for (const AudioLayer& layer : tracks) {
        auto* row = new QWidget(list_);
        row->setObjectName(QStringLiteral("audio-track-row"));
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(8);
        auto* top = new QHBoxLayout;
        Row widgets;
        widgets.id = layer.id;
        widgets.name = new QLabel(row);
        widgets.name->setObjectName(QStringLiteral("audio-track-name"));
        // Ignored lets the label become narrower than its text, so a long name cannot widen the
        // row.
        widgets.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        top->addWidget(widgets.name, 1);
        widgets.solo = symbolButton(row, QStringLiteral("audio-track-solo"), tr("Solo"));
        widgets.mute = symbolButton(row, QStringLiteral("audio-track-mute"), tr("Mute"));
        top->addWidget(widgets.solo);
        top->addWidget(widgets.mute);
        column->addLayout(top);
        auto* bottom = new QHBoxLayout;
        auto* low = new QLabel(row);
        low->setPixmap(audioSymbolIcon(AudioSymbol::speakerWave, systemGray(), 12).pixmap(12, 12));
        bottom->addWidget(low);
        widgets.volume = new QSlider(Qt::Horizontal, row);
        widgets.volume->setObjectName(QStringLiteral("audio-track-volume"));
        widgets.volume->setAccessibleName(tr("Volume"));
        // The range goes with the division by 1000.0 in the handler below and the multiplication
        // in syncRow; the three must change together.
        widgets.volume->setRange(0, 1000);
        bottom->addWidget(widgets.volume, 1);
        auto* high = new QLabel(row);
        high->setPixmap(audioSymbolIcon(AudioSymbol::speakerWave, systemGray(), 14).pixmap(14, 14));
        bottom->addWidget(high);
        widgets.percent = new QLabel(row);
        widgets.percent->setObjectName(QStringLiteral("audio-track-volume-text"));
        widgets.percent->setFixedWidth(40);
        widgets.percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bottom->addWidget(widgets.percent);
        column->addLayout(bottom);

        // Copied for the handlers, which run long after this loop, when the reference into the
        // layer list may no longer be valid.
        const QUuid id = layer.id;
        connect(widgets.solo, &QToolButton::clicked, this, [this, id] { manager_->toggleSolo(id); });
        connect(widgets.mute, &QToolButton::clicked, this, [this, id] { manager_->toggleMute(id); });
        connect(widgets.volume, &QSlider::valueChanged, this,
                [this, id](int v) { manager_->setVolume(id, v / 1000.0); });
        syncRow(widgets);
        rowWidgets_.push_back(widgets);
        // Each layer takes two places, its row and then a line, so the third layer's row goes in
        // at index 4, still ahead of the stretch.
        rows_->insertWidget(at++, row);
        auto* line = new QFrame(list_);
        line->setFrameShape(QFrame::HLine);
        rows_->insertWidget(at++, line);
    }
}

} // namespace tavrello
