#include "canvas_views/ElementMediaCache.h"

#include "document/PictureFile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

namespace tavrello {

ElementMediaCache::ElementMediaCache(QObject* parent) : QObject(parent) {}

bool ElementMediaCache::covers(const Entry& entry, QSizeF frame) {
    if (entry.state != ElementMedia::State::loaded)
        return false;
    const QSize needed = pictureDecodeSize(entry.fullSize, frame);
    return needed.width() <= entry.image.width() && needed.height() <= entry.image.height();
}

ElementMedia ElementMediaCache::mediaFor(const CanvasElement& element, QSizeF frame) {
    if (element.type != CanvasElement::ElementType::image || !element.assetURL)
        return {};
    const QUrl& url = *element.assetURL;
    if (!url.isLocalFile())
        return ElementMedia::failed();
    const QString path = url.toLocalFile();
    Entry& entry = entries_[path];
    // A side that is no size draws nothing and asks for no pixels.
    const auto side = [](double wanted, double asked) {
        return std::isfinite(asked) && asked > wanted ? asked : wanted;
    };
    entry.wanted =
        QSizeF(side(entry.wanted.width(), frame.width()), side(entry.wanted.height(), frame.height()));
    if (!entry.reading && entry.state != ElementMedia::State::failed && !covers(entry, entry.wanted))
        startReading(path);
    return ElementMedia{entry.state, entry.image};
}

void ElementMediaCache::startReading(const QString& path) {
    Entry& entry = entries_[path];
    entry.reading = true;
    const QSizeF frame = entry.wanted;
    QPointer<ElementMediaCache> self(this);
    // The result comes back to the UI thread through a queued call.
    (void)QtConcurrent::run([self, path, frame] {
        PictureRead read = readPicture(path, frame);
        // The application object outlives every cache; the cache itself may be gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, read = std::move(read)] {
                if (!self)
                    return;
                Entry& done = self->entries_[path];
                done.reading = false;
                done.state = read.image.isNull() ? ElementMedia::State::failed : ElementMedia::State::loaded;
                done.image = read.image;
                done.fullSize = read.fullSize;
                // Drawn larger while this read was under way: a larger picture follows.
                if (done.state == ElementMedia::State::loaded && !covers(done, done.wanted))
                    self->startReading(path);
                emit self->mediaReady(path);
            },
            Qt::QueuedConnection);
    });
}

} // namespace tavrello
