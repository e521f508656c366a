/*
 * Generates projects for benchmarking, either a fixed mix of 27 elements or a grid of a chosen
 * size, with every varying property computed from the element's index so that runs are comparable.
 * The make functions write the pictures, fill the caller's controller with tracks and return the
 * project data; the write functions supply a fresh controller and save the result as a file.
 * Tracks reach the project only through serializeTracks, which therefore comes after the last
 * element is animated. Failures come back as nullopt or an empty path.
 */
#include "BenchProject.h"

#include "animation/AnimationController.h"
#include "document/ProjectData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tavrello::bench {

namespace {

// Returns the path of the saved picture, or an empty string when saving fails, as it does when the
// folder does not exist.
QString writePicture(const QString& folder, const QString& name, QColor from, QColor to) {
    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 640, 480);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    // A new QImage has uninitialised pixels, so this fill has to cover the whole rectangle.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 10));
    painter.drawRoundedRect(QRectF(80, 60, 480, 360), 40, 40);
    painter.end();
    const QString path = QDir(folder).filePath(name);
    return image.save(path) ? path : QString();
}

// Position, rotation and opacity keyframes at 0 and 10 seconds, varied by k.
void animateElement(AnimationController& controller, const CanvasElement& e, int k) {
    // Track names are the element's id plus a suffix, which keeps the tracks of different elements
    // apart.
    const QString id = uuidText(e.id);
    // The callback is empty, so this track moves no element by itself; it is there to carry
    // keyframes.
    controller.addTrack<QPointF>(id + "_position", [](const QPointF&) {});
    controller.addKeyframe<QPointF>(id + "_position", 0.0, e.position, EasingFunction::easeInOut());
    // The remainders vary the path between elements: k = 18 moves by 229 and -51, turns to 108
    // degrees and fades to 0.4.
    controller.addKeyframe<QPointF>(id + "_position", 10.0,
                                    e.position + QPointF(260 - 31 * (k % 17), 110 - 23 * (k % 11)),
                                    EasingFunction::linear());
    controller.addTrack<double>(id + "_rotation", [](const double&) {});
    controller.addKeyframe<double>(id + "_rotation", 0.0, 0.0, EasingFunction::linear());
    controller.addKeyframe<double>(id + "_rotation", 10.0, 36.0 * (k % 5), EasingFunction::linear());
    controller.addTrack<double>(id + "_opacity", [](const double&) {});
    controller.addKeyframe<double>(id + "_opacity", 0.0, 1.0, EasingFunction::linear());
    controller.addKeyframe<double>(id + "_opacity", 10.0, 0.4 + 0.1 * (k % 6), EasingFunction::easeOut());
}

// The benchmark canvas: 1920x1080, 10 seconds long.
ProjectData benchCanvas() {
    ProjectData data;
    data.canvasWidth = 1920;
    data.canvasHeight = 1080;
    data.duration = 10.0;
    return data;
}

// Returns the path written, or an empty string if the file cannot be opened or the write reports
// an error.
QString saveProject(const QString& folder, const QString& name, const ProjectData& data) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data.encode(ProjectData::Format::pretty)) < 0)
        return {};
    return path;
}

} // namespace

// The folder has to exist already, since the pictures are saved into it. They are written after
// the shapes and texts are animated, so on nullopt the controller already holds those tracks.
std::optional<ProjectData> makeBenchDesign(const QString& folder, AnimationController& controller) {
    ProjectData data = benchCanvas();

    const auto animate = [&](const CanvasElement& e, int k) { animateElement(controller, e, k); };

    for (int k = 0; k < 20; ++k) {
        // Five shapes to a row: k = 7 is an ellipse at (940, 400), 216 wide. The colour factors
        // keep every channel between 0 and 1 up to k = 19.
        CanvasElement e(k % 2 ? CanvasElement::ElementType::ellipse : CanvasElement::ElementType::rectangle,
                        QPointF(180 + (k % 5) * 380, 150 + (k / 5) * 250), QSizeF(160 + 8 * k, 110),
                        QStringLiteral("Shape %1").arg(k + 1));
        e.color = Color::rgba(0.1 + 0.04 * k, 0.8 - 0.03 * k, 0.3 + 0.02 * k);
        animate(e, k);
        // Only these shapes get a colour track; it starts from the element's own colour, so the
        // first frame matches the still element.
        const QString colorId = uuidText(e.id) + "_color";
        controller.addTrack<Color>(colorId, [](const Color&) {});
        controller.addKeyframe<Color>(colorId, 0.0, e.color, EasingFunction::linear());
        controller.addKeyframe<Color>(colorId, 10.0, Color::rgba(0.9, 0.2, 0.1 + 0.04 * k),
                                      EasingFunction::linear());
        data.elements.push_back(e);
    }
    for (int k = 0; k < 5; ++k) {
        CanvasElement e(CanvasElement::ElementType::text, QPointF(360 + 300 * k, 140 + 190 * k),
                        QSizeF(520, 80), QStringLiteral("Text %1").arg(k + 1));
        e.text = QStringLiteral("Animated headline number %1").arg(k + 1);
        e.fontSize = 36 + 6 * k;
        e.textAlignment = TextAlignment(k % 3);
        e.color = Color::rgba(0.05, 0.05, 0.12);
        // Numbering continues after the 20 shapes, so the texts do not repeat the motions from k =
        // 0 onwards.
        animate(e, 20 + k);
        data.elements.push_back(e);
    }
    const QString first =
        writePicture(folder, QStringLiteral("picture-1.png"), QColor(30, 90, 200), QColor(240, 160, 40));
    const QString second =
        writePicture(folder, QStringLiteral("picture-2.png"), QColor(200, 40, 90), QColor(40, 200, 160));
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;
    // Carries on after the 25 elements above: 25 and 26 give x positions 600 and 1300 and the
    // names Picture 1 and Picture 2.
    int k = 25;
    for (const QString& path : {first, second}) {
        CanvasElement e(CanvasElement::ElementType::image, QPointF(600 + 700 * (k - 25), 700),
                        QSizeF(480, 360), QStringLiteral("Picture %1").arg(k - 24));
        // Made absolute so that a relative folder still resolves from another working directory.
        e.assetURL = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        animate(e, k++);
        data.elements.push_back(e);
    }
    data.tracks = serializeTracks(controller);
    return data;
}

QString writeBenchProject(const QString& folder) {
    if (!QDir().mkpath(folder))
        return {};
    AnimationController controller;
    const std::optional<ProjectData> data = makeBenchDesign(folder, controller);
    if (!data)
        return {};
    return saveProject(folder, QStringLiteral("bench.quennet"), *data);
}

// Unlike makeBenchDesign, creates the folder itself. The picture is written even when the count is
// 50 or less and no element uses it.
std::optional<ProjectData> makeHeavyBenchDesign(const QString& folder, const HeavyDesign& design,
                                                AnimationController& controller) {
    const int count = design.count;
    // A count below 1 would leave no rows to divide by, and textsEvery is a divisor below. Both
    // are checked before the folder is created.
    if (count < 1 || design.textsEvery < 1 || !QDir().mkpath(folder))
        return std::nullopt;
    const QString picture =
        writePicture(folder, QStringLiteral("picture-1.png"), QColor(30, 90, 200), QColor(240, 160, 40));
    if (picture.isEmpty())
        return std::nullopt;
    ProjectData data = benchCanvas();
    // A grid as square as the canvas allows; elements overlap their neighbours a little.
    const int columns = std::max(1, int(std::ceil(std::sqrt(count * 1920.0 / 1080.0))));
    // Rounds up so that a partly filled last row counts: 100 elements give 14 columns and 8 rows,
    // with cells of about 137 by 135.
    const int rows = (count + columns - 1) / columns;
    const double cellW = 1920.0 / columns, cellH = 1080.0 / rows;
    for (int k = 0; k < count; ++k) {
        // In that grid, k = 20 falls in column 6 of row 1, centred at about (891, 202.5).
        const QPointF centre((k % columns + 0.5) * cellW, (k / columns + 0.5) * cellH);
        const QSizeF size(cellW * (1.1 + 0.3 * (k % 3)), cellH * (1.0 + 0.25 * (k % 4)));
        CanvasElement::ElementType type =
            k % 2 ? CanvasElement::ElementType::ellipse : CanvasElement::ElementType::rectangle;
        // Texts sit in the middle of each group: with textsEvery at 4 they are k = 2, 6, 10 and so
        // on; with 1, every place is a text place.
        const bool textPlace = k % design.textsEvery == design.textsEvery / 2;
        // Pictures win over texts where both fall on the same k, such as k = 50 with textsEvery at
        // 4.
        if (k % 100 == 50)
            type = CanvasElement::ElementType::image;
        else if (textPlace)
            type = design.textsAsRectangles ? CanvasElement::ElementType::rectangle
                                            : CanvasElement::ElementType::text;
        CanvasElement e(type, centre, size, QStringLiteral("Element %1").arg(k + 1));
        e.color =
            Color::rgba(0.1 + 0.8 * (k % 7) / 6.0, 0.9 - 0.7 * (k % 5) / 4.0, 0.2 + 0.6 * (k % 3) / 2.0);
        // Animated elements start at 0 to agree with their first rotation keyframe; still ones
        // have no tracks and get 0 to 56 degrees directly.
        e.rotation = design.still ? 7.0 * (k % 9) : 0.0;
        // Applies to the rectangles standing in for texts too, so textsAsRectangles changes the
        // type but not the colour.
        if (textPlace && type != CanvasElement::ElementType::image)
            e.color = Color::rgba(0.05, 0.05, 0.12);
        if (type == CanvasElement::ElementType::text) {
            e.text = QStringLiteral("Label %1").arg(k + 1);
            // The remainder is taken first, giving sizes 14, 17, 20 and 23.
            e.fontSize = 14 + k % 4 * 3;
            e.textAlignment = TextAlignment(k % 3);
        } else if (type == CanvasElement::ElementType::image) {
            e.assetURL = QUrl::fromLocalFile(QFileInfo(picture).absoluteFilePath());
        }
        if (!design.still)
            animateElement(controller, e, k);
        data.elements.push_back(e);
    }
    data.tracks = serializeTracks(controller);
    return data;
}

// An empty result means the design was refused, the picture could not be saved or the project file
// could not be written.
QString writeHeavyBenchProject(const QString& folder, const HeavyDesign& design) {
    AnimationController controller;
    const std::optional<ProjectData> data = makeHeavyBenchDesign(folder, design, controller);
    return data ? saveProject(folder, QStringLiteral("heavy.quennet"), *data) : QString();
}

} // namespace tavrello::bench
