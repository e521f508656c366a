#pragma once

// A project file with as many elements as the project file limit admits (the design's measure,
// ProjectData::largestEditedSize, within DocumentManager::maxProjectFileSize), written as JSON
// text directly (building and encoding the design would take longer than the test): small
// rectangles in rows over the canvas, and a large one above them all at a place of its own.

#include "document/DocumentManager.h"
#include "document/ProjectData.h"

#include <QByteArray>
#include <QFile>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <vector>

namespace tavrello::test {

struct LargeProject {
    // Where each element's centre lies and how large it is, in the file's order (bottom to top).
    std::vector<QPointF> centres;
    QSizeF smallSize{2, 2};
    QSizeF largeSize{100, 100};
    std::vector<QUuid> ids;
    qint64 fileSize = 0;
    // The design's measure, and what one more small element would add to it: the design would
    // then exceed the limit.
    qint64 largestEditedSize = 0;
    qint64 elementMeasure = 0;

    std::size_t count() const { return centres.size(); }
    QRectF frame(std::size_t i) const {
        const QSizeF size = i + 1 == count() ? largeSize : smallSize;
        return QRectF(centres[i] - QPointF(size.width(), size.height()) / 2, size);
    }
};

namespace largeproject {

// One element record.
inline QByteArray record(const QUuid& id, int x, int y, int side, const char* colour) {
    return QByteArray("{\"id\":\"") + id.toByteArray(QUuid::WithoutBraces) +
           "\",\"type\":\"Rectangle\",\"position\":\"" + QByteArray::number(x) + ',' + QByteArray::number(y) +
           "\",\"size\":\"" + QByteArray::number(side) + ',' + QByteArray::number(side) +
           "\",\"rotation\":0,\"opacity\":1,\"color\":" + colour +
           ",\"text\":\"\",\"textAlignment\":\"center\",\"displayName\":\"\",\"isAspectRatioLocked\":false}";
}

} // namespace largeproject

// The small rectangles are blue, the large one red (pure, the shortest colours), on a
// 1280 x 720 canvas; the small ones fill rows of 400 at x 200..998, 3 points apart from
// y 100 down, the large one lies at (100, 300). A design of `count` elements (count - 1 small
// ones and the large one above them).
inline LargeProject writeLargeProject(const QString& path, std::size_t count) {
    static const char* const blue = "{\"r\":0,\"g\":0,\"b\":1,\"a\":1}";
    static const char* const red = "{\"r\":1,\"g\":0,\"b\":0,\"a\":1}";
    const QByteArray head = "{\"elements\":[";
    const QByteArray tail = "],\"tracks\":[],\"duration\":5,\"canvasWidth\":1280,\"canvasHeight\":720,"
                            "\"mediaAssets\":[],\"audioLayers\":[]}";
    // Every element of the file, the large one too, adds the same to the design's measure.
    ProjectData design;
    const qint64 empty = design.largestEditedSize();
    design.elements.emplace_back(CanvasElement::ElementType::rectangle, QPointF(), QSizeF(), QString());
    design.elements.back().text.clear();
    LargeProject project;
    project.elementMeasure = design.largestEditedSize() - empty;
    const qint64 small = qint64(count) - 1;
    project.largestEditedSize = empty + (small + 1) * project.elementMeasure;
    const QUuid largeId = QUuid::createUuid();
    QByteArray bytes;
    bytes.reserve(head.size() + (small + 1) * 260 + tail.size());
    bytes += head;
    for (qint64 i = 0; i < small; ++i) {
        const int x = 200 + 2 * int(i % 400);
        const int y = 100 + 3 * int(i / 400);
        const QUuid id = QUuid::createUuid();
        bytes += largeproject::record(id, x, y, 2, blue);
        bytes += ',';
        project.centres.emplace_back(x, y);
        project.ids.push_back(id);
    }
    bytes += largeproject::record(largeId, 100, 300, 100, red);
    bytes += tail;
    project.centres.emplace_back(100, 300);
    project.ids.push_back(largeId);
    project.fileSize = bytes.size();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return project;
}

// The largest design the limit admits: one more element would take it beyond.
inline LargeProject writeLargestProject(const QString& path) {
    ProjectData design;
    const qint64 empty = design.largestEditedSize();
    design.elements.emplace_back(CanvasElement::ElementType::rectangle, QPointF(), QSizeF(), QString());
    design.elements.back().text.clear();
    const qint64 measure = design.largestEditedSize() - empty;
    return writeLargeProject(path, std::size_t((DocumentManager::maxProjectFileSize - empty) / measure));
}

} // namespace tavrello::test
