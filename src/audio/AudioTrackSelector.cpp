/*
 * Lists the audio assets as checkboxes that write straight into a set owned by the caller. The
 * constructor does nearly all the work: it filters the assets, then builds either the empty state
 * or one row per audio asset. Each toggle updates the set first and then emits selectionChanged,
 * so a listener reads the new selection.
 */
#include "AudioTrackSelector.h"

#include "AudioViewParts.h"
#include "symbols/AudioSymbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrello {

// The assets are taken by value, but the set is kept by reference and must outlive this widget.
// The boxes read it only here, so a later change made to the set elsewhere does not move them.
AudioTrackSelector::AudioTrackSelector(std::vector<MediaAsset> assets, QSet<QUuid>& selectedAudioTracks,
                                       std::function<void()> onOpenMediaBrowser, QWidget* parent)
    : QWidget(parent), assets_(std::move(assets)), selected_(selectedAudioTracks) {
    setObjectName(QStringLiteral("audio-track-selector"));
    setMinimumWidth(250);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    title_ = new QLabel(tr("Audio Tracks"), this);
    title_->setObjectName(QStringLiteral("audio-track-selector-title"));
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    column->addWidget(title_);
    std::vector<MediaAsset> audio;
    for (const MediaAsset& asset : assets_)
        if (asset.type == MediaAsset::MediaType::audio)
            audio.push_back(asset);
    if (audio.empty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("audio-track-selector-empty"));
        auto* stack = new QVBoxLayout(empty);
        stack->setSpacing(8);
        auto* icon = new QLabel(empty);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(audioSymbolIcon(AudioSymbol::waveform, systemGray(), 24).pixmap(24, 24));
        stack->addWidget(icon);
        auto* none = new QLabel(tr("No audio tracks available"), empty);
        none->setAlignment(Qt::AlignCenter);
        stack->addWidget(none);
        auto* hint = new QLabel(tr("Import audio files using the Media Browser"), empty);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        stack->addWidget(hint);
        auto* open = new QPushButton(tr("Open Media Browser"), empty);
        open->setObjectName(QStringLiteral("audio-track-selector-open-browser"));
        // Tested before the move in the next statement, after which the function's content is
        // unspecified. A disabled button emits no clicked from the user, so an empty function is
        // not called that way.
        open->setEnabled(bool(onOpenMediaBrowser));
        connect(open, &QPushButton::clicked, this, std::move(onOpenMediaBrowser));
        stack->addWidget(open, 0, Qt::AlignCenter);
        column->addWidget(empty);
        // The empty state replaces the list, so the rows and the closing stretch below are
        // skipped.
        return;
    }
    for (const MediaAsset& asset : audio) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 4, 0, 4);
        auto* box = new QCheckBox(asset.name, this);
        box->setObjectName(QStringLiteral("audio-track-selector-row"));
        box->setIcon(audioSymbolIcon(AudioSymbol::waveform, systemGray(), 12));
        // Set before the connection is made, so that showing the initial selection emits no
        // selectionChanged.
        box->setChecked(selected_.contains(asset.id));
        // The handler keeps its own copy of the id, because the local audio list ends with the
        // constructor.
        const QUuid id = asset.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (on)
                selected_.insert(id);
            else
                selected_.remove(id);
            emit selectionChanged();
        });
        row->addWidget(box, 1);
        // The duration is optional; an asset without one gets a row with no time label.
        if (asset.duration) {
            auto* duration = new QLabel(formatDuration(*asset.duration), this);
            duration->setObjectName(QStringLiteral("audio-track-selector-duration"));
            duration->setForegroundRole(QPalette::PlaceholderText);
            row->addWidget(duration);
        }
        column->addLayout(row);
    }
    // Takes up the spare height, so that the rows stay together under the title.
    column->addStretch();
}

void AudioTrackSelector::setTitle(const QString& title) {
    title_->setText(title);
}

QString AudioTrackSelector::title() const {
    return title_->text();
}

} // namespace tavrello
