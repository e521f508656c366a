#pragma once

// A project file with as many elements as the project file limit admits, written as JSON text
// directly (building and encoding the design would take longer than the test): small
// rectangles in rows over the canvas, and a large one above them all at a place of its own.

#include "document/DocumentManager.h"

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
    // The bytes one more small element would add: the file would then exceed the limit.
    qint64 recordSize = 0;

    std::size_t count() const { return centres.size(); }
    QRectF frame(std::size_t i) const {
        const QSizeF size = i + 1 == count() ? largeSize : smallSize;
        return QRectF(centres[i] - QPointF(size.width(), size.height()) / 2, size);
    }
};

namespace largeproject {

// One element record. Every small element's record has the same length: three-digit
// coordinates and a 36-character id.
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
// y 100 down, the large one lies at (100, 300).
inline LargeProject writeLargestProject(const QString& path) {
    static const char* const blue = "{\"r\":0,\"g\":0,\"b\":1,\"a\":1}";
    static const char* const red = "{\"r\":1,\"g\":0,\"b\":0,\"a\":1}";
    const QByteArray head = "{\"elements\":[";
    const QByteArray tail = "],\"tracks\":[],\"duration\":5,\"canvasWidth\":1280,\"canvasHeight\":720,"
                            "\"mediaAssets\":[],\"audioLayers\":[]}";
    const QUuid largeId = QUuid::createUuid();
    const QByteArray large = largeproject::record(largeId, 100, 300, 100, red);
    LargeProject project;
    project.recordSize =
        largeproject::record(QUuid::createUuid(), 200, 100, 2, blue).size() + 1; // and a comma
    // head, the small records each followed by a comma, the large record, tail.
    const qint64 room = DocumentManager::maxProjectFileSize - head.size() - large.size() - tail.size();
    const qint64 small = room / project.recordSize;
    QByteArray bytes;
    bytes.reserve(DocumentManager::maxProjectFileSize);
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
    bytes += large;
    bytes += tail;
    project.centres.emplace_back(100, 300);
    project.ids.push_back(largeId);
    project.fileSize = bytes.size();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return project;
}

} // namespace tavrello::test
