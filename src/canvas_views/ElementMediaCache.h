#pragma once

#include "export/ElementPainter.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

namespace tavrello {

// Pictures of image elements, loaded once per file on a worker thread. Until a picture has
// arrived its element shows the loading state; a file that cannot be read shows the
// failed state. Only local files are read.
class ElementMediaCache : public QObject {
    Q_OBJECT

public:
    explicit ElementMediaCache(QObject* parent = nullptr);

    // What to draw for the element now; starts a load the first time a file is asked for.
    ElementMedia mediaFor(const CanvasElement& element);

signals:
    // A load finished (either way); views of elements with that file should redraw.
    void mediaReady(const QString& path);

private:
    struct Entry {
        ElementMedia::State state = ElementMedia::State::loading;
        QImage image;
    };
    QHash<QString, Entry> entries_;
};

} // namespace tavrello
