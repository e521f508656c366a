/*
 * Shows the audio layers as a list of rows, each with its controls and, for a visible layer, a
 * lane with block, waveform and playhead. The view also passes the animation clock on to the
 * manager: its time changes become seeks and its play state becomes play or pause. A control
 * changes the manager, whose audioLayersChanged signal makes rebuild throw all rows away and build
 * new ones. Changes of scale, offset or duration and newly read waveforms only repaint, because
 * the lanes ask the view for its mapping and peaks each time they paint.
 */
#include "AudioLayerTimelineView.h"

#include "AudioViewParts.h"
#include "symbols/AudioSymbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tavrello {

namespace {

// The 40-point lane of one visible layer. Times are placed across the whole view's width, not
// the lane's own: the lane sits inside a row's margins and beside the list's scroll bar when
// one shows, yet a time must lie at the same x as in every other lane of the timeline, which
// span the view's width. What falls beyond the lane is cut off.
class LayerLane : public QWidget {
public:
    LayerLane(AudioLayerTimelineView& view, AudioLayerManager& manager, AnimationController& controller,
              QUuid layerId, QWidget* parent)
        : QWidget(parent), view_(view), manager_(&manager), controller_(&controller), layerId_(layerId) {
        setObjectName(QStringLiteral("audio-layer-lane"));
        setFixedHeight(40);
        setMinimumWidth(40);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !controller_)
            return;
        // The click is moved into the view's coordinates before it is turned into a time. In a
        // view 400 wide showing 10 s, a click at 96 in a lane that starts at 4 means x 100, which
        // is 2.5 s. Only the clock is set here; the audio follows through the view's connection to
        // currentTimeChanged.
        controller_->setCurrentTimeValue(
            view_.mapping().timeForX(event->position().x() + axisLeft(), double(view_.width())));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QColor gray = systemGray();
        gray.setAlphaF(0.1);
        p.fillRect(rect(), gray);
        if (!manager_ || !controller_)
            return;
        // From here on in the view's horizontal coordinates.
        const double width = view_.width();
        p.translate(-axisLeft(), 0);
        const QRectF lane(0, 0, width, height());
        const AudioLaneMapping mapping = view_.mapping();
        // The layer is looked up by id at each paint rather than kept as a copy. If it is no
        // longer in the list, only the background and the playhead are drawn.
        for (const AudioLayer& layer : manager_->audioLayers()) {
            if (layer.id != layerId_)
                continue;
            const auto block = AudioLayerTimelineView::blockRect(layer, mapping, width);
            // break rather than return, so that the playhead code after the loop still runs and
            // strips_ learns the outcome.
            if (!block)
                break;
            QColor fill = layer.waveformColor.toQColor();
            QColor tinted = fill;
            // The layer colour's own opacity is kept as a factor: 0.5 becomes 0.3. The bars are
            // then filled with the full colour and stand out against the block.
            tinted.setAlphaF(0.6 * fill.alphaF());
            const QRectF body(block->left(), 2, block->width(), 36);
            p.fillRect(body, tinted);
            // The bars come once the file is read; until then (or when it cannot be) the
            // block stands alone.
            const WaveformResult* waveform = view_.waveformOf(layer.assetURL);
            if (waveform && !waveform->error)
                for (const QRectF& bar : AudioLayerTimelineView::waveformBars(
                         layer, waveform->peaks, waveform->duration, mapping, width))
                    p.fillRect(bar, fill);
            break;
        }
        const std::optional<double> x = paintPlayhead(p, controller_->currentTime(), mapping, lane);
        // paintPlayhead answers in the view's coordinates, but strips_ marks pixels of this
        // widget, so the shift is taken off again. When nothing was drawn, the empty value makes
        // strips_ forget the old place.
        strips_.painted(x ? std::optional(*x - axisLeft()) : std::nullopt);
    }

public:
    // Called at every change of the clock's time. It draws nothing itself: it marks the old and
    // new strips dirty, and paintEvent then reports the new place.
    void movePlayhead() {
        if (!controller_)
            return;
        const std::optional<double> x = view_.mapping().xForTime(controller_->currentTime(), view_.width());
        strips_.move(*this, x ? std::optional(*x - axisLeft()) : std::nullopt);
    }

private:
    // Where the lane's left edge lies in the view.
    double axisLeft() const { return mapTo(&view_, QPoint(0, 0)).x(); }

    // The view must be an ancestor of the lane, since mapTo in axisLeft works only towards a
    // parent. Being one, it also outlives the lane, so a plain reference will do.
    AudioLayerTimelineView& view_;
    // The manager and the controller are not owned and may go first; a QPointer then turns null,
    // which the handlers test for.
    QPointer<AudioLayerManager> manager_;
    QPointer<AnimationController> controller_;
    QUuid layerId_;
    PlayheadStrips strips_;
};

// The control row: a click toggles the row's selection.
class ControlRow : public QWidget {
public:
    // onClick is called without a test, so it must hold a function.
    ControlRow(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), onClick_(std::move(onClick)) {}
    bool selected = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the row before release does not count as a click. The
        // callback may rebuild the list and so schedule this very row for deletion, so nothing is
        // touched after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }
    void paintEvent(QPaintEvent*) override {
        if (!selected)
            return;
        QPainter p(this);
        QColor tint = systemBlue();
        tint.setAlphaF(0.1);
        p.fillRect(rect(), tint);
    }

private:
    std::function<void()> onClick_;
};

} // namespace

AudioLayerTimelineView::AudioLayerTimelineView(AudioLayerManager& manager, AnimationController& controller,
                                               double scale, double offset, QWidget* parent)
    : QWidget(parent), manager_(&manager), controller_(&controller), scale_(scale), offset_(offset) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QHBoxLayout* headerRow = nullptr;
    QWidget* header =
        headerBar(this, QStringLiteral("audio-layers-header"), QMargins(8, 8, 8, 8), &headerRow);
    auto* icon = new QLabel(header);
    icon->setPixmap(audioSymbolIcon(AudioSymbol::waveform, systemBlue()).pixmap(16, 16));
    headerRow->addWidget(icon);
    auto* title = new QLabel(tr("Audio Layers"), header);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    headerRow->addWidget(title);
    // Left without text here; rebuild fills it in and keeps it up to date.
    countLabel_ = new QLabel(header);
    countLabel_->setObjectName(QStringLiteral("audio-layers-count"));
    countLabel_->setFont(scaledFont(font(), 0.85));
    countLabel_->setForegroundRole(QPalette::PlaceholderText);
    headerRow->addWidget(countLabel_);
    headerRow->addStretch();
    chevron_ = symbolButton(header, QStringLiteral("audio-layers-chevron"), tr("Layer controls"));
    connect(chevron_, &QToolButton::clicked, this, [this] {
        showingLayerControls_ = !showingLayerControls_;
        setSymbol(chevron_, showingLayerControls_ ? AudioSymbol::chevronUp : AudioSymbol::chevronDown,
                  palette().color(QPalette::ButtonText));
    });
    setSymbol(chevron_, AudioSymbol::chevronDown, palette().color(QPalette::ButtonText));
    headerRow->addWidget(chevron_);
    // Kept so that addHeaderButton can insert into the header later.
    headerRow_ = headerRow;
    column->addWidget(header);

    // The empty state and the list below share the place under the header; rebuild shows one and
    // hides the other.
    emptyState_ = emptyState(this, QStringLiteral("audio-layers-empty"), tr("No Audio Layers"),
                             tr("Add audio files to the timeline using the Media Browser"), 32, 100);
    column->addWidget(emptyState_);

    list_ = new QScrollArea(this);
    list_->setObjectName(QStringLiteral("audio-layers-list"));
    // The content takes the width of the list, so rows grow and shrink with the view.
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMaximumHeight(300);
    auto* content = new QWidget(list_);
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(2);
    list_->setWidget(content);
    column->addWidget(list_);

    connect(&manager, &AudioLayerManager::audioLayersChanged, this, &AudioLayerTimelineView::rebuild);
    // The clock drives the layers while this view is in place.
    connect(&controller, &AnimationController::currentTimeChanged, this, [this](double t) {
        // The manager may be gone while the clock still runs; the playheads are moved all the
        // same.
        if (manager_)
            manager_->seek(t);
        // The cast relies on the object name: LayerLane sets it in its constructor, and no other
        // widget under this view may use it. Only the playhead strips are marked, not the whole
        // lanes.
        for (QWidget* lane : findChildren<QWidget*>(QStringLiteral("audio-layer-lane")))
            static_cast<LayerLane*>(lane)->movePlayhead();
    });
    connect(&controller, &AnimationController::isPlayingChanged, this, [this](bool playing) {
        if (!manager_)
            return;
        if (playing)
            manager_->play();
        else
            manager_->pause();
    });
    // The duration is part of the mapping, so a change shifts the x of each block, bar and
    // playhead.
    connect(&controller, &AnimationController::durationChanged, this, &AudioLayerTimelineView::refreshLanes);
    // Comes last because it uses the count label, the empty state, the list and its layout.
    rebuild();
}

QString AudioLayerTimelineView::headerCountText() const {
    const int n = manager_ ? int(manager_->audioLayers().size()) : 0;
    return QString::number(n) + QStringLiteral(" track") + (n == 1 ? QString() : QStringLiteral("s"));
}

AudioLaneMapping AudioLayerTimelineView::mapping() const {
    // Without a controller the duration is 0, which makes the mapping invalid, so nothing is
    // placed.
    return AudioLaneMapping{controller_ ? controller_->duration() : 0.0, scale_, offset_};
}

void AudioLayerTimelineView::setScale(double scale) {
    scale_ = scale;
    refreshLanes();
}

void AudioLayerTimelineView::setOffset(double offset) {
    offset_ = offset;
    refreshLanes();
}

// In a view 400 wide showing 10 s, a layer from 2 s to 5 s gives left 80 and width 120. The block
// may begin left of 0 or end past the width; it is not cut here. A very short layer still gets 2
// points, so that it can be seen.
std::optional<QRectF> AudioLayerTimelineView::blockRect(const AudioLayer& layer,
                                                        const AudioLaneMapping& mapping, double width) {
    const auto from = mapping.xForTime(layer.startTime, width);
    const auto to = mapping.xForTime(layer.startTime + layer.duration, width);
    if (!from || !to)
        return std::nullopt;
    return QRectF(*from, 0, std::max(2.0, *to - *from), 40);
}

// Walks across the block in steps of 2 points, finds the stretch of the file under each step and
// draws its highest peak as a bar 1 point wide. The x values are in the view's coordinates, like
// those of blockRect.
std::vector<QRectF> AudioLayerTimelineView::waveformBars(const AudioLayer& layer,
                                                         const std::vector<float>& peaks, double duration,
                                                         const AudioLaneMapping& mapping, double width) {
    std::vector<QRectF> bars;
    const std::size_t n = peaks.size();
    const auto block = blockRect(layer, mapping, width);
    // A block exists only under a valid mapping, so scale and mapping.duration are above 0 from
    // here on. With the tests on n, duration and width, none of the divisions below is by zero.
    if (n == 0 || !block || !std::isfinite(duration) || !(duration > 0.0) || !(width > 0.0) ||
        !std::isfinite(layer.startTime))
        return bars;
    // The part of the file the layer plays: its duration, when known, within what was read.
    const double heard =
        std::isfinite(layer.duration) && layer.duration > 0.0 ? std::min(layer.duration, duration) : duration;
    // At scale 1, a width of 400 for 10 s gives 0.025 s per point, so each bar stands for 0.05 s.
    const double secondsPerPoint = mapping.duration / (mapping.scale * width);
    const double pitch = 2.0;
    // Bars lie on a grid of even x values fixed to the view, not to the block: a block starting at
    // 81 has its first bar at 80. Starting at 0 and stopping at the width keeps the count of steps
    // bounded however far the lane is zoomed in.
    const double from = std::max(0.0, std::floor(block->left() / pitch) * pitch);
    const double to = std::min(width, block->right());
    for (double x = from; x < to; x += pitch) {
        // The file's time under the bar's two points.
        const double start = std::max(0.0, mapping.offset + x * secondsPerPoint - layer.startTime);
        const double end = std::min(heard, mapping.offset + (x + pitch) * secondsPerPoint - layer.startTime);
        // Past the end of what is heard there is no bar, so a layer longer than its file shows a
        // bare block for the rest.
        if (!(end > start))
            continue;
        // Peak i stands for the file's time from i · duration / n to (i + 1) · duration / n.
        const auto firstPeak = std::size_t(std::min(double(n - 1), std::floor(start / duration * double(n))));
        // With 100 peaks over 10 s, the stretch from 1.00 to 1.05 s uses peak 10 alone, and one
        // from 1 to 2 s takes the highest of peaks 10 to 19. When zoomed in far, several bars
        // share a peak. firstPeak is at most n - 1, so taking at least one peak never reads past
        // the end.
        const auto endPeak =
            std::max(firstPeak + 1, std::size_t(std::min(double(n), std::ceil(end / duration * double(n)))));
        float peak = 0.0f;
        for (std::size_t i = firstPeak; i < endPeak; ++i)
            peak = std::max(peak, std::fabs(peaks[i])); // a value that is not a number is never a peak
        // Peaks above 1 are cut to the full 36 points. A peak of 0.5 gives a bar 18 high, from y
        // 11 to 29 around the lane's middle at 20.
        const double height = std::min(1.0, double(peak)) * 36.0;
        if (height >= 0.5)
            bars.emplace_back(x, 20.0 - height / 2, 1.0, height);
    }
    return bars;
}

// The pointer leads into waveforms_, from which rebuild erases entries, so use it at once and do
// not keep it. The result may hold an error, which the caller must check.
const WaveformResult* AudioLayerTimelineView::waveformOf(const QUrl& url) const {
    const auto it = waveforms_.find(url.toLocalFile());
    return url.isLocalFile() && it != waveforms_.end() ? &it->second : nullptr;
}

void AudioLayerTimelineView::loadWaveform(const QUrl& url) {
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    // Results and running loaders are both keyed by path, so layers that share a file share one
    // read. A failed read is stored as well and is not tried again while its entry stays.
    if (waveforms_.count(path) || waveformLoaders_.count(path))
        return;
    auto* loader = new WaveformLoader(this);
    // Entered before load is called, so that the finished handler finds the entry to erase
    // whenever it runs.
    waveformLoaders_[path] = loader;
    connect(loader, &WaveformLoader::finished, this, [this, path, loader](const WaveformResult& result) {
        waveforms_[path] = result;
        waveformLoaders_.erase(path);
        // The loader is still emitting its signal here, so it is deleted later rather than at
        // once.
        loader->deleteLater();
        refreshLanes();
    });
    loader->load(path);
}

void AudioLayerTimelineView::toggleSelection(const QUuid& id) {
    // At most one layer is selected: a click on another row moves the selection, and a second
    // click on the same row clears it.
    if (selectedLayerId_ == id)
        selectedLayerId_.reset();
    else
        selectedLayerId_ = id;
    rebuild();
}

void AudioLayerTimelineView::addHeaderButton(QWidget* button) {
    if (!button)
        return;
    // The button now belongs to the header. Each one goes in directly before the chevron, so
    // several appear in the order they were added.
    button->setParent(headerRow_->parentWidget());
    headerRow_->insertWidget(headerRow_->indexOf(chevron_), button);
}

// Repaints the lanes whole, which a new mapping or new peaks need; a moving playhead uses the
// cheaper movePlayhead.
void AudioLayerTimelineView::refreshLanes() {
    for (QWidget* lane : findChildren<QWidget*>(QStringLiteral("audio-layer-lane")))
        lane->update();
}

void AudioLayerTimelineView::rebuild() {
    countLabel_->setText(headerCountText());
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Rows are deleted later because rebuild often runs from inside a click on one of them:
        // the mute button updates the manager, whose signal leads here before the button's own
        // handler has returned. The layout item holds no ownership of the widget and can go at
        // once.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The peaks of files no layer plays any more go.
    std::erase_if(waveforms_, [this](const auto& entry) {
        return !manager_ ||
               std::none_of(manager_->audioLayers().begin(), manager_->audioLayers().end(),
                            [&](const AudioLayer& l) { return l.assetURL.toLocalFile() == entry.first; });
    });
    const bool empty = !manager_ || manager_->audioLayers().empty();
    emptyState_->setVisible(empty);
    list_->setVisible(!empty);
    // Returning here also covers a manager that is gone, so the loop below may use it freely.
    if (empty)
        return;
    QWidget* content = list_->widget();
    // The 8 is the layout's top and bottom margin of 4 each.
    int totalHeight = 8;
    for (const AudioLayer& layer : manager_->audioLayers()) {
        auto* row = new QWidget(content);
        row->setObjectName(QStringLiteral("audio-layer-row"));
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(4, 0, 4, 0);
        rowColumn->setSpacing(0);
        const QUuid id = layer.id;
        auto* controls = new ControlRow([this, id] { toggleSelection(id); }, row);
        // The selection is kept by id in the view, so it outlasts the rows. The id of a removed
        // layer simply matches no row.
        controls->selected = selectedLayerId_ == id;
        auto* controlRow = new QHBoxLayout(controls);
        controlRow->setContentsMargins(8, 4, 8, 4);
        auto* eye = symbolButton(controls, QStringLiteral("audio-layer-visibility"),
                                 layer.isVisible ? tr("Hide layer") : tr("Show layer"));
        setSymbol(eye, layer.isVisible ? AudioSymbol::eye : AudioSymbol::eyeSlash,
                  layer.isVisible ? systemBlue() : systemGray());
        // The lambda holds the layer as it was when the row was built and sends the whole of it
        // back with one flag turned. This works because each change to the layers signals
        // audioLayersChanged, and the new rows take fresh copies.
        connect(eye, &QToolButton::clicked, this, [this, layer] {
            AudioLayer changed = layer;
            changed.isVisible = !changed.isVisible;
            if (manager_)
                manager_->updateAudioLayer(changed);
        });
        controlRow->addWidget(eye);
        auto* mute = symbolButton(controls, QStringLiteral("audio-layer-mute"),
                                  layer.isMuted ? tr("Unmute layer") : tr("Mute layer"));
        setSymbol(mute, layer.isMuted ? AudioSymbol::speakerSlash : AudioSymbol::speakerWave,
                  layer.isMuted ? systemRed() : systemBlue());
        // The update sets the levels at once, so muting is heard immediately. Muting also makes
        // the layer inactive, so follow pauses its player at the next seek and starts it again
        // after an unmute.
        connect(mute, &QToolButton::clicked, this, [this, layer] {
            AudioLayer changed = layer;
            changed.isMuted = !changed.isMuted;
            if (manager_)
                manager_->updateAudioLayer(changed);
        });
        controlRow->addWidget(mute);
        auto* name = new QLabel(controls);
        name->setObjectName(QStringLiteral("audio-layer-name"));
        name->setFont(scaledFont(font(), 0.85));
        name->setText(layer.name);
        name->setMinimumWidth(20);
        // The name's own length is ignored, so a long one cannot widen the row. The label takes
        // the space the other controls leave, but at least 20 points.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        controlRow->addWidget(name, 1);
        auto* duration = new QLabel(paddedDuration(layer.duration), controls);
        duration->setObjectName(QStringLiteral("audio-layer-duration"));
        duration->setFont(scaledFont(font(), 0.85));
        duration->setForegroundRole(QPalette::PlaceholderText);
        controlRow->addWidget(duration);
        auto* trash = symbolButton(controls, QStringLiteral("audio-layer-delete"), tr("Remove layer"));
        setSymbol(trash, AudioSymbol::trash, systemRed());
        connect(trash, &QToolButton::clicked, this, [this, layer] {
            // When onRemoveLayer is set it takes over the removal entirely; otherwise the layer is
            // removed from the manager alone.
            if (onRemoveLayer)
                onRemoveLayer(layer);
            else if (manager_)
                manager_->removeAudioLayer(layer.id);
        });
        controlRow->addWidget(trash);
        rowColumn->addWidget(controls);
        // The 2 matches the spacing between rows.
        totalHeight += controls->sizeHint().height() + 2;
        // A hidden layer keeps its control row but gets no lane, and its file is not read on its
        // account.
        if (layer.isVisible) {
            loadWaveform(layer.assetURL);
            rowColumn->addWidget(new LayerLane(*this, *manager_, *controller_, id, row));
            totalHeight += 40;
        }
        rows_->addWidget(row);
    }
    // Two visible layers with controls 30 high need 8 + 2 * (30 + 2 + 40) = 152 points and get
    // them without scrolling. Five would need 368, so the list stops at its maximum of 300 and
    // scrolls.
    list_->setMinimumHeight(std::min(300, totalHeight));
}

} // namespace tavrello
