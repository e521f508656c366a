#include "canvas_views/ElementMediaCache.h"

#include "document/RegularFile.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tavrello {

ElementMediaCache::ElementMediaCache(QObject* parent) : QObject(parent) {}

ElementMedia ElementMediaCache::mediaFor(const CanvasElement& element) {
    if (element.type != CanvasElement::ElementType::image || !element.assetURL)
        return {};
    const QUrl& url = *element.assetURL;
    if (!url.isLocalFile())
        return ElementMedia::failed();
    const QString path = url.toLocalFile();
    if (auto it = entries_.constFind(path); it != entries_.constEnd())
        return ElementMedia{it->state, it->image};
    entries_.insert(path, Entry{});
    QPointer<ElementMediaCache> self(this);
    // The result comes back to the UI thread through a queued call.
    (void)QtConcurrent::run([self, path] {
        QImage image;
        if (isRegularFile(path)) {
            QImageReader reader(path);
            reader.setAutoTransform(true);
            image = reader.read();
        }
        // The application object outlives every cache; the cache itself may be gone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path, image = std::move(image)] {
                if (!self)
                    return;
                Entry& entry = self->entries_[path];
                entry.state = image.isNull() ? ElementMedia::State::failed : ElementMedia::State::loaded;
                entry.image = image;
                emit self->mediaReady(path);
            },
            Qt::QueuedConnection);
    });
    return ElementMedia::loading();
}

} // namespace tavrello
