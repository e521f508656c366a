/*
 * Builds the animation panel, a drag handle above playback controls and a scrolling area for audio
 * and keyframes, and keeps it in step with the controller. The controller's signals lead to
 * syncPlaying and syncTime, while the setters for selection and audio layers lead to the other
 * sync methods. Each of these reads the current state afresh, so calling one again does no harm.
 * After construction, height changes from dragging, animation and audio growth meet in
 * setTimelineHeight, which resizes the widget, recolours the handle and announces the new height.
 */
#include "TimelineViewPanel.h"

#include "FieldNumber.h"
#include "KeyframeEditorView.h"
#include "SunkenDivider.h"
#include "symbols/PaletteFollower.h"
#include "symbols/ToolbarSymbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <cstdio>

namespace tavrello {

namespace {
QString oneDecimal(double value) {
    char buffer[64];
    // Turns 3.14 into "3.1". A number too long for the buffer is cut off, not written past its
    // end.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return QString::fromLatin1(buffer);
}

// The drag handle: three grip bars whose colour tells how close the height is to a limit.
class ResizeHandle : public QWidget {
public:
    // The handle just paints itself. Dragging is done by the panel, which installs itself as the
    // handle's event filter.
    explicit ResizeHandle(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("timeline-resize-handle"));
        setAccessibleName(QStringLiteral("Timeline Resize Handle"));
        setAccessibleDescription(QStringLiteral("Drag to adjust timeline height"));
        setFixedHeight(14);
        setCursor(Qt::SizeVerCursor);
    }
    // Set by syncHandle, which must also call update: assigning the colour does not repaint
    // anything.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, height() / 2, width(), height() / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Three bars of 20 and two gaps of 2 make 64, and the loop's step of 22 is a bar with its
        // gap. In a handle 164 wide the bars start at 50, 72 and 94 and end at 114, leaving 50 on
        // both sides.
        const double total = 3 * 20 + 2 * 2;
        double x = (width() - total) / 2;
        for (int i = 0; i < 3; ++i, x += 22)
            p.drawRoundedRect(QRectF(x, height() / 2.0 - 1.5, 20, 3), 1, 1);
    }
};
} // namespace

TimelineViewPanel::TimelineViewPanel(AnimationController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {
    setObjectName(QStringLiteral("timeline-panel"));
    setAccessibleName(tr("Animation Timeline Panel"));
    setAutoFillBackground(true);
    // Made before the widgets because the keyframe editor view built further down takes a
    // reference to it.
    editorModel_ = new KeyframeEditorModel(controller, this);
    connect(editorModel_, &KeyframeEditorModel::selectedElementWritten, this,
            &TimelineViewPanel::selectedElementWritten);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    handle_ = new ResizeHandle(this);
    // Sends the handle's mouse events through eventFilter below, where the drag is worked out.
    handle_->installEventFilter(this);
    column->addWidget(handle_);

    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("timeline-controls"));
    controls->setAccessibleName(tr("Animation Controls"));
    controls->setAccessibleDescription(tr("Control animation playback and view timing information"));
    auto* bar = new QHBoxLayout(controls);
    bar->setContentsMargins(16, 8, 16, 8);
    playButton_ = new QToolButton(controls);
    playButton_->setFixedSize(32, 32);
    playButton_->setAccessibleDescription(tr("Toggle animation playback"));
    connect(playButton_, &QToolButton::clicked, this, &TimelineViewPanel::togglePlayback);
    bar->addWidget(playButton_);
    resetButton_ = new QToolButton(controls);
    resetButton_->setObjectName(QStringLiteral("reset-button"));
    resetButton_->setAccessibleName(tr("Reset Animation"));
    resetButton_->setAccessibleDescription(tr("Reset animation to beginning"));
    // The icon is drawn in a palette colour, so the drawing is handed over as a callback that can
    // be run again, instead of being done once here.
    followPalette(resetButton_, [this] {
        resetButton_->setIcon(toolbarSymbolIcon(ToolbarSymbol::backwardToStart,
                                                resetButton_->palette().color(QPalette::ButtonText), 16));
    });
    resetButton_->setFixedSize(32, 32);
    connect(resetButton_, &QToolButton::clicked, this, &TimelineViewPanel::resetPlayback);
    // This button's icon depends on the playing state as well as on the palette, so its callback
    // is syncPlaying, the one place that chooses between play and pause.
    followPalette(playButton_, [this] { syncPlaying(); });
    bar->addWidget(resetButton_);
    bar->addStretch();
    timeDisplay_ = new QWidget(controls);
    timeDisplay_->setObjectName(QStringLiteral("timeline-time-display"));
    auto* timeRow = new QHBoxLayout(timeDisplay_);
    timeRow->setContentsMargins(0, 0, 0, 0);
    timeRow->setSpacing(4);
    currentTimeLabel_ = new QLabel(timeDisplay_);
    currentTimeLabel_->setObjectName(QStringLiteral("timeline-current-time"));
    timeRow->addWidget(currentTimeLabel_);
    timeRow->addWidget(new QLabel(QStringLiteral("/"), timeDisplay_));
    durationField_ = new QLineEdit(timeDisplay_);
    durationField_->setObjectName(QStringLiteral("timeline-duration-field"));
    durationField_->setAccessibleName(tr("Duration"));
    durationField_->setLocale(QLocale::c());
    durationField_->setAlignment(Qt::AlignRight);
    durationField_->setFixedWidth(56);
    // Sent on Return and also when the field loses focus, so leaving the field applies what was
    // typed.
    connect(durationField_, &QLineEdit::editingFinished, this,
            [this] { applyDurationText(durationField_->text()); });
    timeRow->addWidget(durationField_);
    timeRow->addWidget(new QLabel(QStringLiteral("s"), timeDisplay_));
    timeDisplay_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bar->addWidget(timeDisplay_);
    column->addWidget(controls);
    column->addWidget(sunkenDivider(this));

    auto* scroll = new QScrollArea(this);
    editorArea_ = scroll;
    scroll->setObjectName(QStringLiteral("timeline-editor-area"));
    scroll->setAccessibleName(tr("Timeline Editor"));
    scroll->setAccessibleDescription(
        tr("Contains timeline ruler and keyframe editing tools. Scroll to view more content if needed."));
    // Lets the area fill the viewport while there is room and scroll once its minimum size no
    // longer fits. Without it the area would keep its own size and the keyframe section could not
    // use the spare height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* area = new QWidget(scroll);
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    areaColumn->setSpacing(4);

    audioSection_ = new QWidget(area);
    audioSection_->setObjectName(QStringLiteral("timeline-audio-section"));
    audioColumn_ = new QVBoxLayout(audioSection_);
    audioColumn_->setContentsMargins(16, 8, 16, 12);
    audioColumn_->setSpacing(8);
    // The section's own heading, shown while no audio view is placed in it (a placed view
    // brings its own headings).
    audioHeader_ = new QWidget(audioSection_);
    audioHeader_->setObjectName(QStringLiteral("timeline-audio-header"));
    auto* audioHeaderColumn = new QVBoxLayout(audioHeader_);
    audioHeaderColumn->setContentsMargins(0, 0, 0, 0);
    audioHeaderColumn->setSpacing(8);
    auto* audioHeader = new QHBoxLayout;
    auto* audioTitle = new QLabel(tr("Audio Tracks"), audioHeader_);
    QFont headline = audioTitle->font();
    headline.setBold(true);
    audioTitle->setFont(headline);
    audioHeader->addWidget(audioTitle);
    audioHeader->addStretch();
    audioCount_ = new QLabel(audioHeader_);
    audioCount_->setObjectName(QStringLiteral("timeline-audio-count"));
    audioCount_->setForegroundRole(QPalette::PlaceholderText);
    audioHeader->addWidget(audioCount_);
    audioHeaderColumn->addLayout(audioHeader);
    audioHeaderColumn->addWidget(sunkenDivider(audioHeader_));
    audioColumn_->addWidget(audioHeader_);
    areaColumn->addWidget(audioSection_);

    keyframeSection_ = new QWidget(area);
    auto* keyframeColumn = new QVBoxLayout(keyframeSection_);
    keyframeColumn->setContentsMargins(16, 0, 16, 8);
    editorView_ = new KeyframeEditorView(*editorModel_, keyframeSection_);
    keyframeColumn->addWidget(editorView_);
    areaColumn->addWidget(keyframeSection_, 1);

    placeholder_ = new QWidget(area);
    placeholder_->setObjectName(QStringLiteral("timeline-no-selection"));
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->setContentsMargins(0, 20, 0, 20);
    placeholderColumn->setSpacing(8);
    auto* placeholderSymbol = new QLabel(placeholder_);
    placeholderSymbol->setObjectName(QStringLiteral("timeline-no-selection-symbol"));
    placeholderSymbol->setAlignment(Qt::AlignCenter);
    followPalette(placeholderSymbol, [placeholderSymbol] {
        placeholderSymbol->setPixmap(toolbarSymbolPixmap(
            ToolbarSymbol::handTap, placeholderSymbol->palette().color(QPalette::PlaceholderText), 24));
    });
    placeholderColumn->addWidget(placeholderSymbol);
    // Adds a dimmed, wrapping label to the placeholder. The opacity multiplies the alpha the
    // colour already has: 0.5 at an opacity of 0.7 gives 0.35. It reads the PlaceholderText role
    // and writes WindowText, so running the callback again starts from the undimmed colour and
    // does not fade the text further.
    auto centred = [&](const QString& text, double opacity) {
        auto* label = new QLabel(text, placeholder_);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        followPalette(label, [label, opacity] {
            QPalette pal = label->palette();
            QColor c = pal.color(QPalette::PlaceholderText);
            c.setAlphaF(c.alphaF() * opacity);
            pal.setColor(QPalette::WindowText, c);
            label->setPalette(pal);
        });
        placeholderColumn->addWidget(label);
        return label;
    };
    centred(tr("Select an element on the canvas to edit its animation properties"), 1.0);
    centred(tr("Timeline will expand automatically when an element is selected"), 0.7);
    // Kept in a member, unlike the two labels above, because syncAudioSection hides it while there
    // are audio layers.
    importHint_ = centred(tr("Import audio from the Media Browser to see audio tracks here"), 0.7);
    importHint_->setObjectName(QStringLiteral("timeline-import-hint"));
    areaColumn->addWidget(placeholder_);
    // While an element is selected the keyframe section's stretch factor claims the spare height.
    // With that section hidden this spacer takes it, which keeps the placeholder at the top.
    areaColumn->addStretch();
    scroll->setWidget(area);
    column->addWidget(scroll, 1);

    connect(&controller, &AnimationController::isPlayingChanged, this, &TimelineViewPanel::syncPlaying);
    connect(&controller, &AnimationController::currentTimeChanged, this, &TimelineViewPanel::syncTime);
    // The time display names both the current time and the duration, so a change of either leads
    // to the same method.
    connect(&controller, &AnimationController::durationChanged, this, &TimelineViewPanel::syncTime);
    syncPlaying();
    syncTime();
    syncAudioSection();
    syncSelection();
    // Set directly because setTimelineHeight returns early for a height equal to timelineHeight_
    // and would leave the widget without its fixed height.
    setFixedHeight(int(timelineHeight_));
}

TimelineViewPanel::~TimelineViewPanel() = default;

void TimelineViewPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncPlaying();
    // setTimelineHeight itself does not clamp, so a height below the minimum can be in place by
    // now; it is raised before the panel is seen.
    if (timelineHeight_ < TimelinePanelLimits::minHeight)
        setTimelineHeight(TimelinePanelLimits::minHeight);
    // A growth asked for while the panel was hidden is still waiting, as growForAudio gives up on
    // an invisible panel. The zero timer lets the showing finish before anything is measured.
    if (audioGrowPending_)
        QTimer::singleShot(0, this, &TimelineViewPanel::growForAudio);
}

double TimelineViewPanel::heightShowingAudio() const {
    // Brings the panel's own layout up to date, so that the editor area's top read below is not
    // left over from an earlier arrangement.
    layout()->activate();
    // The handle, the controls and the divider above the editor area; in it the audio
    // section, then the top of the keyframe editor down to the end of its lane.
    return editorArea_->geometry().top() + audioSection_->sizeHint().height() + 4 + keyframeLanesReach;
}

void TimelineViewPanel::growForAudio() {
    // The space the panel shares: its first ancestor taller than itself (a frame that only
    // wraps the panel, as the editor's accessible timeline frame does, is as tall as it).
    QWidget* host = parentWidget();
    // Stops at the top-level window at the latest, even if that is no taller than the panel.
    while (host && host->parentWidget() && host->height() <= height())
        host = host->parentWidget();
    // Returning here leaves the growth pending, so showEvent can schedule it again. Clearing the
    // flag any earlier would lose it for a panel that was still hidden.
    if (!audioGrowPending_ || !isVisible() || !host || host->height() <= 0)
        return;
    // Cleared before the count is checked: if the layers have gone in the meantime, the growth is
    // given up and not made up for later.
    audioGrowPending_ = false;
    if (audioLayerCount_ == 0)
        return;
    // The height needed is first cut to the share of the host the panel may take, then brought
    // within the panel's limits. The check below lets it grow the panel but not shrink one that is
    // already taller.
    const double target = limits_.clamp(std::min(heightShowingAudio(), host->height() * maxShareForAudio));
    if (target > timelineHeight_)
        animateHeightTo(target);
}

void TimelineViewPanel::setSelectedElement(const std::optional<CanvasElement>& element) {
    // Worked out before the model takes the new element, so that old and new are compared. It is
    // true when an element appears, disappears or has another id; new data for the same element
    // reaches the model without moving the panel's height.
    const bool selectionChanged = element.has_value() != selectedElement().has_value() ||
                                  (element && selectedElement() && element->id != selectedElement()->id);
    editorModel_->setSelectedElement(element);
    if (selectionChanged) {
        if (const auto target = limits_.reclampTarget(timelineHeight_))
            animateHeightTo(*target);
        syncSelection();
    }
    // Run even when the selection is the same, because it also renews the accessible description,
    // which contains the element's name and may have changed with it.
    syncHandle();
}

void TimelineViewPanel::setAudioLayerCount(int count) {
    // A negative count is treated as no layers.
    audioLayerCount_ = std::max(0, count);
    syncAudioSection();
}

void TimelineViewPanel::setAudioTransport(std::optional<TimelineAudioTransport> transport) {
    // Playback works without a transport, and any of its functions that are used here may be left
    // empty: each is tested before it is called.
    audio_ = std::move(transport);
}

void TimelineViewPanel::setAudioLayersView(QWidget* view) {
    if (!view)
        return;
    // The audio section becomes the parent and so owns the view from here on. A second call would
    // add another view below the first, since nothing here takes the earlier one out.
    view->setParent(audioSection_);
    view->setObjectName(QStringLiteral("audio-layers-timeline"));
    view->setAccessibleName(tr("Audio layers timeline"));
    audioHeader_->hide();
    audioColumn_->addWidget(view);
    audioColumn_->addWidget(sunkenDivider(audioSection_));
}

void TimelineViewPanel::setTimelineHeight(double height) {
    // An unchanged height ends here, so timelineHeightChanged is emitted for real changes alone
    // and a listener that sets the same height back causes no loop.
    if (!std::isfinite(height) || height == timelineHeight_)
        return;
    timelineHeight_ = height;
    // The widget gets whole pixels while the member keeps the exact value: 120.6 is stored as it
    // is and shown as 121. Limits are not applied here; dragging and audio growth clamp before
    // they call.
    setFixedHeight(int(std::lround(height)));
    syncHandle();
    emit timelineHeightChanged(height);
}

void TimelineViewPanel::animateHeightTo(double target) {
    // Created on first use and then reused, so there is a single animation that a new target or a
    // drag has to stop.
    if (!heightAnimation_) {
        heightAnimation_ = new QVariantAnimation(this);
        heightAnimation_->setDuration(300);
        heightAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(heightAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setTimelineHeight(v.toDouble()); });
    }
    heightAnimation_->stop();
    // Starts from the height reached so far, so a new target given halfway through a movement
    // carries on from there without a jump.
    heightAnimation_->setStartValue(timelineHeight_);
    heightAnimation_->setEndValue(target);
    heightAnimation_->start();
}

void TimelineViewPanel::togglePlayback() {
    if (!controller_)
        return;
    // Asks the controller and not isPlaying_, which holds the state last announced.
    if (controller_->isPlaying()) {
        controller_->pause();
        if (audio_ && audio_->pause)
            audio_->pause();
    } else {
        controller_->play();
        if (audio_ && audio_->play)
            audio_->play();
    }
    // Updates the button at once. If the controller's own signal has already done so, this call
    // finds the state unchanged and does not emit playingChanged again.
    syncPlaying();
}

void TimelineViewPanel::resetPlayback() {
    if (!controller_)
        return;
    // Paused before the time is set, so playback does not run on from the start. The properties
    // are updated after it, so that they are worked out for time 0; the audio below follows the
    // same order, pause and then seek.
    controller_->pause();
    controller_->setCurrentTimeValue(0.0);
    controller_->updateAnimatedProperties();
    if (audio_) {
        if (audio_->pause)
            audio_->pause();
        if (audio_->seek)
            audio_->seek(0.0);
    }
    syncPlaying();
}

bool TimelineViewPanel::applyDurationText(const QString& text) {
    const std::optional<double> value = parseFieldNumber(text);
    // Must come before syncTime, which leaves a field alone while it has focus and is marked as
    // modified. Without this a rejected text would stay in the field.
    durationField_->setModified(false);
    // Text that is no number, zero and negative values are refused, and written this way round the
    // comparison refuses NaN as well. The field then goes back to the controller's duration.
    if (!controller_ || !value || !(*value > 0)) {
        syncTime();
        return false;
    }
    controller_->setDurationValue(*value);
    // Replaces the typed text by the duration the controller now holds, in the form with one
    // decimal.
    syncTime();
    return true;
}

QString TimelineViewPanel::accessibilityDescription() const {
    // The fraction is dropped, so the description speaks of whole pixels.
    const QString height = QString::number(static_cast<long long>(timelineHeight_));
    if (!selectedElement())
        return QStringLiteral(
                   "Timeline panel for animation control. Select an element on the canvas to begin "
                   "editing animations. Current height: ") +
               height + QStringLiteral(" pixels");
    const QString name = selectedElement()->displayName;
    // An element without a display name is called "selected element", so the sentence still reads
    // well.
    return QStringLiteral("Timeline panel showing animation controls and keyframe editor for ") +
           (name.isEmpty() ? QStringLiteral("selected element") : name) +
           QStringLiteral(". Drag the resize handle to adjust height. Current height: ") + height +
           QStringLiteral(" pixels");
}

QString TimelineViewPanel::audioTrackCountText(int count) {
    // Gives "1 track", but "0 tracks" and "2 tracks".
    return QString::number(count) + QStringLiteral(" track") + (count == 1 ? QString() : QStringLiteral("s"));
}

void TimelineViewPanel::syncPlaying() {
    // Without a controller the panel counts as not playing.
    const bool playing = controller_ && controller_->isPlaying();
    playButton_->setIcon(toolbarSymbolIcon(playing ? ToolbarSymbol::pause : ToolbarSymbol::play,
                                           playButton_->palette().color(QPalette::ButtonText), 16));
    // The object name changes with the state, so code that finds the button by name must look for
    // "pause-button" during playback and "play-button" otherwise.
    playButton_->setObjectName(playing ? QStringLiteral("pause-button") : QStringLiteral("play-button"));
    playButton_->setAccessibleName(playing ? tr("Pause Animation") : tr("Play Animation"));
    // This method is also run on showing, on palette changes and straight after a click. Comparing
    // with the last announced state keeps those calls from emitting the signal without a change.
    if (playing != isPlaying_) {
        isPlaying_ = playing;
        emit playingChanged(playing);
    }
}

void TimelineViewPanel::syncTime() {
    if (!controller_)
        return;
    currentTimeLabel_->setText(oneDecimal(controller_->currentTime()) + QStringLiteral("s"));
    // Text being typed is left alone: with focus and a modification the field keeps it while the
    // clock moves on. A field that merely has focus is still updated.
    if (!durationField_->hasFocus() || !durationField_->isModified()) {
        durationField_->setText(oneDecimal(controller_->duration()));
        durationField_->setModified(false);
    }
    timeDisplay_->setAccessibleName(QStringLiteral("Current time: ") +
                                    oneDecimal(controller_->currentTime()) + QStringLiteral(" seconds of ") +
                                    oneDecimal(controller_->duration()) +
                                    QStringLiteral(" seconds. Duration is editable."));
}

void TimelineViewPanel::syncSelection() {
    const bool selected = selectedElement().has_value();
    // The keyframe section and the placeholder take turns, so exactly one of them is set visible.
    keyframeSection_->setVisible(selected);
    placeholder_->setVisible(!selected);
    setAccessibleDescription(accessibilityDescription());
}

void TimelineViewPanel::syncAudioSection() {
    const bool shown = audioLayerCount_ > 0;
    // The audio section pushes the keyframe editor down: the first time it appears (the
    // first layer, or a project opened with layers), the panel grows to show it and the
    // keyframe lanes below, as far as its share of the editor allows. Once only: the height
    // is the user's from then on, also when an undo empties and refills the layers.
    if (shown && !audioGrown_) {
        audioGrown_ = true;
        // The two flags do different work: audioGrown_ records that the growth has been asked for
        // once and stays set, while audioGrowPending_ says that it is still to be done.
        audioGrowPending_ = true;
        // Put off to the event loop because the section is made visible further down, and during
        // construction the panel has no place in a window yet. Measuring now would give the wrong
        // height.
        QTimer::singleShot(0, this, &TimelineViewPanel::growForAudio);
    }
    audioSection_->setVisible(shown);
    audioCount_->setText(audioTrackCountText(audioLayerCount_));
    importHint_->setVisible(audioLayerCount_ == 0);
}

void TimelineViewPanel::syncHandle() {
    using Tone = TimelinePanelLimits::HandleTone;
    QColor color;
    // The tone depends on both the height and the selection, so this has to run after either of
    // them changes.
    switch (limits_.handleTone(timelineHeight_, selectedElement().has_value())) {
    case Tone::nearMaximum:
        color = QColor(255, 149, 0);
        break;
    case Tone::nearMinimum:
        color = QColor(10, 132, 255);
        break;
    case Tone::idle:
        // An alpha of 153 out of 255 is 60 percent.
        color = QColor(128, 128, 128, 153);
        break;
    case Tone::normal:
        color = palette().color(QPalette::Highlight);
        color.setAlphaF(0.8);
        break;
    }
    // The cast holds because the constructor puts a ResizeHandle into handle_ and nothing here
    // replaces it.
    static_cast<ResizeHandle*>(handle_)->color = color;
    handle_->update();
    // The description quotes the height, so it is renewed with each height change and not just
    // with the selection.
    setAccessibleDescription(accessibilityDescription());
}

bool TimelineViewPanel::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other watched object go to the base class untouched.
    if (watched != handle_)
        return QWidget::eventFilter(watched, event);
    // Only mouse events are cast to one.
    const auto mouseY = [event] { return static_cast<QMouseEvent*>(event)->globalPosition().y(); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // A running animation would go on setting heights of its own and pull against the
            // drag.
            if (heightAnimation_)
                heightAnimation_->stop();
            isDragging_ = true;
            dragStartHeight_ = timelineHeight_;
            // Taken in global coordinates because the handle can move as the panel is resized;
            // positions relative to the handle would shift along with it.
            dragStartY_ = mouseY();
            return true;
        }
        break;
    case QEvent::MouseMove:
        // Each move is measured from the press and not from the move before. From a height of 120,
        // a pointer 30 higher gives 150. Once the pointer has gone past a limit, it must come back
        // to that point before the height changes again, so panel and pointer stay together.
        if (isDragging_) {
            // Dragging up makes the panel taller.
            setTimelineHeight(limits_.clamp(dragStartHeight_ - (mouseY() - dragStartY_)));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (isDragging_) {
            // Applies the release position too, as it can differ from that of the last move.
            setTimelineHeight(limits_.clamp(dragStartHeight_ - (mouseY() - dragStartY_)));
            isDragging_ = false;
            dragStartHeight_ = 0;
            return true;
        }
        break;
    default:
        break;
    }
    // Reached by presses of other buttons, by moves and releases outside a drag, and by the
    // handle's other events, so that they are still delivered, its paint events among them.
    return QWidget::eventFilter(watched, event);
}

} // namespace tavrello
