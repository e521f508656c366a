#pragma once

#include "AudioMarkerManager.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace tavrello {

// How the audio lanes place times across their own width: at scale 1 and offset 0 the
// whole duration spans the width. A duration or scale that is not above 0 (or not a finite
// number) places nothing.
struct AudioLaneMapping {
    double duration = 5.0; // seconds the width shows at scale 1
    double scale = 1.0;
    double offset = 0.0; // seconds at the left edge

    bool isValid() const;
    // x in the lane for time t; nothing when the mapping places nothing.
    std::optional<double> xForTime(double t, double width) const;
    // The time under x, limited to [0, duration]; 0 when the mapping places nothing.
    double timeForX(double x, double width) const;

    friend bool operator==(const AudioLaneMapping&, const AudioLaneMapping&) = default;
};

// A marker's label on a lane: the text shown and its box.
struct MarkerLabelBox {
    QRectF rect;
    QString text;
};
// Where the labels of markers at xs (lane coordinates) go: each box centred on its marker,
// moved to lie inside the lane, on the first row from the top where it overlaps no box placed
// before it. A label that finds no free row (the lane holds as many rows as leave room for the
// lines below) is counted on the box of the last row it meets ("Kick +1"), so that markers at
// one time never pile their texts up. None for a marker without a label or off the lane.
std::vector<std::optional<MarkerLabelBox>> markerLabelBoxes(const std::vector<double>& xs,
                                                            const QStringList& labels, const QRectF& lane,
                                                            const QFont& font);
// The font marker labels are written in.
QFont markerLabelFont(const QFont& base);
// Every marker of the list at its time: a 1.5-point line from under its label (if any) to the
// lane's bottom, and the labels (see markerLabelBoxes) in boxes of the marker's tint over base.
void paintMarkers(QPainter& painter, const std::vector<AudioMarker>& markers, const AudioLaneMapping& mapping,
                  const QRectF& lane, const QColor& base);
// The red playhead, 2 points wide, at time t; the x it was drawn at, if it was.
std::optional<double> paintPlayhead(QPainter& painter, double t, const AudioLaneMapping& mapping,
                                    const QRectF& lane);

// The repaints of a moving playhead. While sound plays the playhead moves every frame; a repaint
// of a whole lane then draws its waveform again each time, which kept the window's thread busy.
// Only the strip where the playhead was last drawn and the strip where it is now are repainted.
class PlayheadStrips {
public:
    // The x (in the widget) at which the widget's paint drew the playhead; nothing when it did not.
    void painted(std::optional<double> x) { painted_ = x; }
    // Marks the strips of the last drawn and the new place dirty (the whole height of widget).
    void move(QWidget& widget, std::optional<double> x) const;
    // The pixels a playhead drawn at x touches, smoothing included.
    static QRect strip(double x, int height);

private:
    std::optional<double> painted_;
};

} // namespace tavrello
