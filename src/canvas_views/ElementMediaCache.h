#pragma once

#include "export/ElementPainter.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

namespace tavrello {

// Pictures of image elements, read on a worker thread at the size they are drawn at (see
// pictureDecodeSize): a large photo shown small takes the memory of a small picture. Until a
// picture has arrived its element shows the loading state; a file that cannot be read shows
// the failed state. An element drawn larger than its picture was read for (a zoom, a resize)
// keeps showing that picture while a larger one is read. Only local files are read.
class ElementMediaCache : public QObject {
    Q_OBJECT

public:
    explicit ElementMediaCache(QObject* parent = nullptr);

    // What to draw for the element, drawn covering frame (device pixels), now; starts a read
    // the first time a file is asked for, and again when the frame outgrows its picture.
    ElementMedia mediaFor(const CanvasElement& element, QSizeF frame);

signals:
    // A read finished (either way); views of elements with that file should redraw.
    void mediaReady(const QString& path);

private:
    struct Entry {
        ElementMedia::State state = ElementMedia::State::loading;
        QImage image;
        QSize fullSize; // the whole picture's, once read
        QSizeF wanted;  // the largest frame asked for
        bool reading = false;
    };
    static bool covers(const Entry& entry, QSizeF frame);
    void startReading(const QString& path);

    QHash<QString, Entry> entries_;
};

} // namespace tavrello
