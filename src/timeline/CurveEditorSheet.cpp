/*
 * Paints the keyframe graph and builds the dialog around it. The graph turns presses and drags
 * into signals, and the dialog passes these, along with field commits and preset clicks, to its
 * model. After a change to the curve or a tap on a point, refresh() copies the model back into the
 * fields, the readout and the graph, so the model is the one source of what is shown. Scrubbing is
 * the exception: the graph has already moved its line, so the model just stores the time. The
 * curve leaves the dialog through the callback in confirm().
 */
#include "CurveEditorSheet.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace tavrello {

namespace {
constexpr double headingHeight = 24;
constexpr double pointDiameter = 8;
} // namespace

CurveEditorView::CurveEditorView(QString property, QWidget* parent)
    : QWidget(parent), property_(std::move(property)) {
    setObjectName(QStringLiteral("curve-editor-graph"));
    // Equal limits fix the height at 200, which leaves 168 for the plot below the heading and its
    // gap of 8.
    setMinimumHeight(200);
    setMaximumHeight(200);
}

void CurveEditorView::setKeyframes(std::vector<CurvePoint> keyframes) {
    keyframes_ = std::move(keyframes);
    update();
}

// Emits nothing, unlike scrubTo(), so refresh() can set the time without a signal coming back to
// the model. update() merely schedules a repaint, and several calls in a row end in one.
void CurveEditorView::setCurrentTime(double time) {
    currentTime_ = time;
    update();
}

// The plot without the heading strip, in widget coordinates. The lower bound keeps the height from
// going negative in a very low widget.
QRectF CurveEditorView::drawingArea() const {
    return QRectF(0, headingHeight + 8, width(), std::max(0.0, height() - headingHeight - 8));
}

// Uses the same ranges and the same area as paintEvent(), so the spot tested for a press is the
// spot where the point is painted. A change to one mapping has to be made in the other.
QPointF CurveEditorView::pointPosition(const CurvePoint& point) const {
    const CurveGraph g = CurveGraph::forPoints(keyframes_);
    const QRectF area = drawingArea();
    return area.topLeft() + QPointF(g.x(point.time, area.width()), g.y(point.value, area.height()));
}

void CurveEditorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont headline = font();
    headline.setBold(true);
    p.setFont(headline);
    // Drawn before the clip is set, since the heading lies outside the drawing area and would be
    // cut away.
    p.drawText(QRectF(0, 0, width(), headingHeight), Qt::AlignCenter, property_);

    const QRectF area = drawingArea();
    const double w = area.width();
    const double h = area.height();
    QPainterPath clip;
    clip.addRoundedRect(area, 4, 4);
    p.setClipPath(clip);
    p.fillRect(area, QColor(0, 0, 0, 13));
    // The fill above still needs widget coordinates. From here on (0, 0) is the top left corner of
    // the plot, which is what x() and y() deliver.
    p.translate(area.topLeft());

    const CurveGraph g = CurveGraph::forPoints(keyframes_);
    p.setPen(QPen(QColor(128, 128, 128, 51), 0.5));
    // The line one step past the top falls outside the plot, at y = -h / 4, and the clip removes
    // it.
    for (double v : g.horizontalLineValues())
        p.drawLine(QPointF(0, g.y(v, h)), QPointF(w, g.y(v, h)));
    for (double t : g.verticalLineTimes())
        p.drawLine(QPointF(g.x(t, w), 0), QPointF(g.x(t, w), h));

    if (keyframes_.size() >= 2) {
        // Sorted in a copy, because setKeyframes() accepts points in any order and an unsorted
        // path would run back and forth in time. The segments are straight; the easing between two
        // keyframes is not drawn.
        std::vector<CurvePoint> sorted = keyframes_;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const CurvePoint& a, const CurvePoint& b) { return a.time < b.time; });
        QPainterPath curve;
        curve.moveTo(g.x(sorted[0].time, w), g.y(sorted[0].value, h));
        for (std::size_t i = 1; i < sorted.size(); ++i)
            curve.lineTo(g.x(sorted[i].time, w), g.y(sorted[i].value, h));
        p.setPen(QPen(QColor(10, 132, 255), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
    }
    p.setPen(Qt::NoPen);
    // Points come after the path so that they lie on top of it. One at the very edge of the range
    // shows only the part inside the clip.
    p.setBrush(QColor(255, 204, 0));
    for (const CurvePoint& k : keyframes_)
        p.drawEllipse(QPointF(g.x(k.time, w), g.y(k.value, h)), pointDiameter / 2, pointDiameter / 2);
    // Centred on the time and one unit wide. A time outside the keyframes' range falls beyond the
    // plot and is clipped, so no line shows.
    p.fillRect(QRectF(g.x(currentTime_, w) - 0.5, 0, 1, h), Qt::red);
}

void CurveEditorView::mousePressEvent(QMouseEvent* event) {
    // A press on a point selects that keyframe; anywhere else it scrubs.
    pressedPoint_ = false;
    for (const CurvePoint& k : keyframes_) {
        const QPointF d = event->position() - pointPosition(k);
        // The target is a square reaching 6 from the centre, 2 more than the drawn radius, to make
        // small points easier to hit. Where points overlap, the first in keyframes_ wins.
        if (std::abs(d.x()) <= pointDiameter / 2 + 2 && std::abs(d.y()) <= pointDiameter / 2 + 2) {
            pressedPoint_ = true;
            emit keyframeSelected(k);
            return;
        }
    }
    if (drawingArea().contains(event->position()))
        scrubTo(event->position().x());
}

void CurveEditorView::mouseMoveEvent(QMouseEvent* event) {
    // pressedPoint_ holds until the next press, so a drag that began on a point leaves the line
    // alone. The pointer may leave the plot during a drag, as timeAt() keeps the result in range.
    if (!pressedPoint_ && (event->buttons() & Qt::LeftButton))
        scrubTo(event->position().x());
}

void CurveEditorView::scrubTo(double x) {
    const QRectF area = drawingArea();
    // timeAt() divides by the width.
    if (area.width() <= 0)
        return;
    // The time is stored before the signal goes out, so a receiver that asks currentTime() gets
    // the new one. With a range of 0 to 30 and a width of 600, x = 150 gives 7.5.
    setCurrentTime(CurveGraph::forPoints(keyframes_).timeAt(x - area.left(), area.width()));
    emit currentTimeChanged(currentTime_);
}

CurveEditorSheet::CurveEditorSheet(AnimationController& controller, const AnimatableProperty& property,
                                   double selectedKeyframeTime,
                                   std::function<void(const BezierControlPoints&)> onCurveUpdate,
                                   QWidget* parent)
    : QDialog(parent), model_(controller, property, selectedKeyframeTime),
      onCurveUpdate_(std::move(onCurveUpdate)) {
    setObjectName(QStringLiteral("curve-editor-sheet"));
    setWindowTitle(tr("Curve Editor"));
    setWindowModality(Qt::WindowModal);
    resize(600, 500);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Curve Editor - ") + property.name, this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("curve-editor-done"));
    header->addWidget(done);
    column->addLayout(header);

    graph_ = new CurveEditorView(property.name, this);
    column->addWidget(graph_);
    // The model moves its time and seeks the controller; refresh() then brings the line to the
    // point, since the press itself did not move it.
    connect(graph_, &CurveEditorView::keyframeSelected, this, [this](const CurvePoint& point) {
        model_.keyframeSelected(point.time);
        refresh();
    });
    // Neither seeks nor refreshes: dragging the line moves the sheet's own time and leaves the
    // controller's clock where it is.
    connect(graph_, &CurveEditorView::currentTimeChanged, this, [this](double t) { model_.currentTime = t; });

    auto* curveHeading = new QLabel(tr("Custom Bezier Curve"), this);
    QFont headline = curveHeading->font();
    headline.setBold(true);
    curveHeading->setFont(headline);
    column->addWidget(curveHeading);
    auto* points = new QHBoxLayout;
    points->setSpacing(16);
    // This order is shared with the indexes of setComponent() and the values array in refresh(); a
    // change in one place would send numbers to the wrong field.
    const std::array<const char*, 4> names{"X1", "Y1", "X2", "Y2"};
    for (int group = 0; group < 2; ++group) {
        auto* box = new QVBoxLayout;
        auto* label = new QLabel(group == 0 ? tr("Control Point 1") : tr("Control Point 2"), this);
        label->setForegroundRole(QPalette::PlaceholderText);
        box->addWidget(label);
        auto* row = new QHBoxLayout;
        for (int j = 0; j < 2; ++j) {
            // Group 1 with j = 0 gives 2, the field for X2. The lambda below captures it by value
            // because it runs long after the loop has ended.
            const int index = group * 2 + j;
            const QString name = QString::fromLatin1(names[std::size_t(index)]);
            row->addWidget(new QLabel(name + QLatin1Char(':'), this));
            auto* field = new NumberField(name, this);
            field->setFixedWidth(60);
            connect(field, &NumberField::valueCommitted, this, [this, index](double v) {
                model_.setComponent(index, v);
                refresh();
            });
            fields_[std::size_t(index)] = field;
            row->addWidget(field);
        }
        box->addLayout(row);
        points->addLayout(box);
    }
    points->addStretch();
    column->addLayout(points);

    auto* presets = new QHBoxLayout;
    auto* presetLabel = new QLabel(tr("Presets:"), this);
    presetLabel->setForegroundRole(QPalette::PlaceholderText);
    presets->addWidget(presetLabel);
    // The loop index is the preset's position in namedCurves(), so the buttons follow that table
    // if it changes.
    for (int i = 0; i < int(namedCurves().size()); ++i) {
        auto* button = new QPushButton(namedCurves()[std::size_t(i)].label, this);
        button->setObjectName(QStringLiteral("curve-preset-") + QString::number(i));
        connect(button, &QPushButton::clicked, this, [this, i] {
            model_.applyPreset(i);
            refresh();
        });
        presets->addWidget(button);
    }
    presets->addStretch();
    column->addLayout(presets);

    auto* preview = new QLabel(tr("Preview"), this);
    preview->setFont(headline);
    column->addWidget(preview);
    auto* readoutRow = new QHBoxLayout;
    auto* current = new QLabel(tr("Current Curve:"), this);
    current->setForegroundRole(QPalette::PlaceholderText);
    readoutRow->addWidget(current);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("curve-readout"));
    readout_->setStyleSheet(QStringLiteral("QLabel { color: #0a84ff; font-family: monospace; }"));
    readoutRow->addWidget(readout_);
    readoutRow->addStretch();
    column->addLayout(readoutRow);
    column->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("curve-editor-cancel"));
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* apply = new QPushButton(tr("Apply Curve"), this);
    apply->setObjectName(QStringLiteral("curve-editor-apply"));
    buttons->addWidget(apply);
    column->addLayout(buttons);

    connect(done, &QPushButton::clicked, this, &CurveEditorSheet::confirm);
    connect(apply, &QPushButton::clicked, this, &CurveEditorSheet::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A shortcut works while a field has the focus, so confirm() can run with text still being
    // edited.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this), &QShortcut::activated, this,
            &CurveEditorSheet::confirm);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Escape), this), &QShortcut::activated, this,
            &QDialog::reject);

    // Return in a field commits the field only; the buttons answer to clicks and Ctrl+Return.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // Comes last because refresh() uses the graph, the fields and the readout without checking
    // them. appear() goes first, or the sheet would open with the default curve instead of the
    // keyframe's.
    model_.appear();
    refresh();
}

// Overwrites all four fields, not just the changed one, which a preset needs since it replaces the
// whole curve. Keyframes are read again too, so changes made to the track meanwhile appear.
void CurveEditorSheet::refresh() {
    const BezierControlPoints& p = model_.bezierPoints;
    const std::array<double, 4> values{p.x1, p.y1, p.x2, p.y2};
    for (std::size_t i = 0; i < fields_.size(); ++i)
        fields_[i]->setValue(values[i]);
    readout_->setText(bezierReadout(p));
    graph_->setKeyframes(model_.keyframePoints());
    graph_->setCurrentTime(model_.currentTime);
}

void CurveEditorSheet::confirm() {
    // Commits the field in use before the curve is reported, so a number typed just before
    // Ctrl+Return is meant to reach the model first.
    if (auto* field = qobject_cast<NumberField*>(focusWidget()))
        field->commit();
    // Calling an empty std::function throws, so the callback may be left out. The reference it
    // gets points into this sheet's model; a receiver that keeps the curve has to copy it.
    if (onCurveUpdate_)
        onCurveUpdate_(model_.bezierPoints);
    accept();
}

} // namespace tavrello
