#include "ElementPainter.h"

#include "export/TextBlockLayout.h"
#include "symbols/PlaceholderSymbols.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QThreadStorage>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tavrello {

namespace {

// Faded in the element's own components, before they are clamped, so that the fade is
// exact and a colour without an sRGB form fades like the black that stands in for it.
QColor withOpacity(const Color& color, double opacity) {
    Color c = toSRGB(color).value_or(Color::black());
    c.alpha *= opacity;
    return c.toQColor();
}

// The opacity an element is drawn with: 1 for one that is not a number, else within 0..1.
double drawnOpacity(const CanvasElement& element) {
    return std::clamp(std::isfinite(element.opacity) ? element.opacity : 1.0, 0.0, 1.0);
}

// The outlines of a block's glyphs, for drawing the block turned.
//
// Turned glyphs are rendered anew for every angle the font engine has not kept (it keeps
// few), so turned text is filled from the glyphs' outlines instead. One fill of a whole
// block's outline overflows the raster engine's small cell pool for all but the shortest
// texts, and the engine then walks the whole outline again for every band it splits the
// block into: filled glyph by glyph, a block costs about half as much. Separate fills give
// the same pixels as one fill where no device pixel is touched by two of them (a pixel's
// coverage sums the edges that cross it, and a fill touches only the pixels its outline
// covers), so glyphs that may share a pixel at the painter's scale are filled together.
class TurnedGlyphs {
public:
    // outlines: each glyph's outline at its place in the block, in the layout's order.
    explicit TurnedGlyphs(const std::vector<QPainterPath>& outlines) {
        glyphs_.reserve(outlines.size());
        for (const QPainterPath& outline : outlines)
            glyphs_.push_back(Glyph{outline, outline.controlPointRect()});
    }

    // The outlines to fill, one after another, to draw the block with its top-left corner at
    // origin through a painter whose device transform is deviceTransform. Kept until the
    // painter's scale or the origin changes, so that a block turning frame after frame is
    // grouped once and every fill reuses what the raster engine derived from its path.
    const std::vector<QPainterPath>& fills(const QTransform& deviceTransform, QPointF origin) {
        const double margin = pixelReach(deviceTransform);
        // Exact comparisons: a fill made for another origin would lie elsewhere by a fraction.
        if (margin != margin_ || origin.x() != origin_.x() || origin.y() != origin_.y()) {
            margin_ = margin;
            origin_ = origin;
            makeFills();
        }
        return fills_;
    }

private:
    struct Glyph {
        QPainterPath outline; // in the block's coordinates
        QRectF box;           // the outline's control points: its fill stays inside
    };

    // How far apart, in the block's coordinates, two points may lie and still share a device
    // pixel: a pixel's diagonal (whatever the turn) over the transform's smallest stretch,
    // with room for the raster engine rounding each point to 1/64 of a pixel. Infinite when
    // the transform flattens the plane, has perspective or is not a number (then everything
    // is filled at once).
    static double pixelReach(const QTransform& t) {
        if (t.type() == QTransform::TxProject)
            return std::numeric_limits<double>::infinity();
        const double sumOfSquares =
            t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
        const double det = std::abs(t.m11() * t.m22() - t.m12() * t.m21());
        const double largest = std::sqrt(
            (sumOfSquares + std::sqrt(std::max(0.0, sumOfSquares * sumOfSquares - 4 * det * det))) / 2);
        const double smallest = largest > 0 ? det / largest : 0;
        if (!(smallest > 1e-9) || !std::isfinite(smallest))
            return std::numeric_limits<double>::infinity();
        return (std::sqrt(2.0) + 1.0 / 16) / smallest;
    }

    static double distance(const QRectF& a, const QRectF& b) {
        const double dx = std::max({0.0, a.left() - b.right(), b.left() - a.right()});
        const double dy = std::max({0.0, a.top() - b.bottom(), b.top() - a.bottom()});
        return std::hypot(dx, dy);
    }

    // Groups the glyphs whose boxes lie within margin_ of each other, directly or through
    // others, and joins each group's outlines in the order the layout gave them.
    void makeFills() {
        const std::size_t n = glyphs_.size();
        std::vector<std::size_t> group(n);
        for (std::size_t i = 0; i < n; ++i)
            group[i] = i;
        const auto root = [&](std::size_t i) {
            while (group[i] != i)
                i = group[i] = group[group[i]];
            return i;
        };
        // Boxes by their left edge: a box can only be near those that start before it ends.
        std::vector<std::size_t> byLeft(n);
        for (std::size_t i = 0; i < n; ++i)
            byLeft[i] = i;
        std::sort(byLeft.begin(), byLeft.end(), [&](std::size_t a, std::size_t b) {
            return glyphs_[a].box.left() < glyphs_[b].box.left();
        });
        for (std::size_t k = 0; k < n; ++k) {
            const QRectF& box = glyphs_[byLeft[k]].box;
            for (std::size_t j = k + 1; j < n && glyphs_[byLeft[j]].box.left() - box.right() <= margin_;
                 ++j) {
                if (distance(box, glyphs_[byLeft[j]].box) <= margin_)
                    group[root(byLeft[j])] = root(byLeft[k]);
            }
        }
        fills_.clear();
        std::vector<std::size_t> fillOfGroup(n, n);
        std::vector<QPainterPath> joined;
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t& fill = fillOfGroup[root(i)];
            if (fill == n) {
                fill = joined.size();
                joined.emplace_back();
            }
            joined[fill].addPath(glyphs_[i].outline);
        }
        for (const QPainterPath& path : joined)
            fills_.push_back(path.translated(origin_));
    }

    std::vector<Glyph> glyphs_;
    double margin_ = -1;
    QPointF origin_;
    std::vector<QPainterPath> fills_;
};

std::vector<QPainterPath> glyphOutlinesOnItsOwnThread(const TextBlockKey& key);

// A laid-out text block, and the outlines of its glyphs once it has been drawn turned.
struct CachedTextBlock {
    std::shared_ptr<const TextBlock> block;
    std::optional<TurnedGlyphs> turned;

    TurnedGlyphs& turnedGlyphs() {
        if (!turned)
            turned.emplace(glyphOutlinesOnItsOwnThread(block->key()));
        return *turned;
    }
};

// Laying out a text block (shaping, line breaking) costs far more than drawing it, and a
// canvas or a movie draws the same blocks frame after frame: each thread keeps the blocks it
// laid out (a text layout belongs to the thread that made it), up to a bound.
class TextBlockCache {
public:
    CachedTextBlock& block(const TextBlockKey& key) {
        if (auto found = blocks_.constFind(key); found != blocks_.constEnd())
            return **found;
        if (blocks_.size() >= capacity) {
            blocks_.clear();
            longKeys_.clear();
        }
        auto made = std::make_shared<CachedTextBlock>(CachedTextBlock{TextBlock::layOut(key), std::nullopt});
        if (made->block->isLong()) {
            // A few long blocks at most: each key typed into a long text makes one (their pieces'
            // layouts are shared, see TextBlock).
            if (longKeys_.size() >= longCapacity) {
                blocks_.remove(longKeys_.front());
                longKeys_.pop_front();
            }
            longKeys_.push_back(key);
        }
        return **blocks_.insert(key, std::move(made));
    }

private:
    // Well above the text elements of a large design; animated font sizes make new keys.
    static constexpr qsizetype capacity = 1024;
    static constexpr std::size_t longCapacity = 3;
    QHash<TextBlockKey, std::shared_ptr<CachedTextBlock>> blocks_;
    // The long texts' keys, oldest first.
    std::deque<TextBlockKey> longKeys_;
};

TextBlockCache& threadTextBlocks() {
    // Deleted with the thread (the main thread's with the application), before fonts go.
    static QThreadStorage<TextBlockCache*> caches;
    if (!caches.hasLocalData())
        caches.setLocalData(new TextBlockCache);
    return *caches.localData();
}

// Glyph outlines are taken on a thread of their own. FreeType keeps, for each font file a
// thread has open, the transform of the last glyph it rendered into a glyph cache, including
// the fraction of a pixel that glyph was placed at, and an outline taken afterwards is moved
// by that leftover. Taken on a drawing thread, a turned text's outline therefore depended on
// the text that thread had drawn before it: the same frame came out slightly differently
// depending on which thread drew which frames first. This thread draws nothing, so its font
// files keep the state they were opened in and a block's outline is the same whenever and
// for whomever it is made. Each block's outlines are made once and kept (up to a bound).
class OutlineThread {
public:
    using Outlines = std::vector<QPainterPath>;

    static OutlineThread& instance() {
        static OutlineThread outlines;
        return outlines;
    }

    // The glyph outlines of the block of key, laid out on this thread with a font made from
    // the key's description (a QFont is not shared across threads). Made on the calling thread
    // once this thread has stopped, at the application's end.
    Outlines outline(const TextBlockKey& key) {
        const Key own{key.text, key.font.toString(), key.width, key.alignment};
        std::future<Outlines> result;
        {
            std::lock_guard lock(mutex_);
            if (auto found = made_.constFind(own); found != made_.constEnd())
                return *found;
            if (!stopped_) {
                if (!thread_.joinable()) {
                    thread_ = std::thread([this] { run(); });
                    // Before the application's fonts go, the thread goes.
                    qAddPostRoutine([] { instance().stop(); });
                }
                Request request{own, {}};
                result = request.outline.get_future();
                requests_.push_back(std::move(request));
            }
        }
        if (!result.valid())
            return make(own);
        wake_.notify_one();
        return result.get();
    }

private:
    struct Key {
        QString text;
        QString font; // QFont::toString()
        double width = 0;
        int alignment = 0;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.font, key.width, key.alignment);
        }
    };
    struct Request {
        Key key;
        std::promise<Outlines> outline;
    };
    static constexpr qsizetype capacity = 1024;

    ~OutlineThread() { stop(); }

    static Outlines make(const Key& key) {
        QFont font;
        font.fromString(key.font);
        return TextBlock::layOut(TextBlockKey{key.text, font, key.width, key.alignment})->glyphOutlines();
    }

    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            if (requests_.empty())
                return;
            Request request = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            Outlines outline = make(request.key);
            lock.lock();
            if (made_.size() >= capacity)
                made_.clear();
            made_.insert(request.key, outline);
            request.outline.set_value(std::move(outline));
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> requests_;
    QHash<Key, Outlines> made_;
    std::thread thread_;
    bool stopping_ = false; // the thread ends once the requests made so far are answered
    bool stopped_ = false;  // no more requests are taken
};

std::vector<QPainterPath> glyphOutlinesOnItsOwnThread(const TextBlockKey& key) {
    return OutlineThread::instance().outline(key);
}

// The text block of a text element, wrapped at its width, and where its top-left corner lies
// in the element's coordinates (centred vertically).
struct PlacedTextBlock {
    CachedTextBlock& block;
    QPointF origin;
};

PlacedTextBlock placeTextBlock(const CanvasElement& element) {
    const QSizeF size = element.size;
    CachedTextBlock& block =
        threadTextBlocks().block(TextBlockKey{element.text, elementFont(element.fontSize), size.width(),
                                              int(textLineAlignment(element.textAlignment))});
    return PlacedTextBlock{block, QPointF(0, (size.height() - block.block->height()) / 2)};
}

bool usableSize(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 0 &&
           size.height() >= 0;
}

// The text wrapped at the element's width, centred vertically in it and cut off at its edges
// where it overflows.
void paintTextBlock(QPainter& painter, const CanvasElement& element) {
    const auto [block, origin] = placeTextBlock(element);
    const QRectF frame(QPointF(0, 0), element.size);
    const bool overflows = block.block->height() > frame.height() || block.block->widest() > frame.width();
    if (overflows) {
        painter.save();
        painter.setClipRect(frame, Qt::IntersectClip);
    }
    if (painter.deviceTransform().type() >= QTransform::TxRotate) {
        const QBrush brush = painter.pen().brush();
        for (const QPainterPath& fill : block.turnedGlyphs().fills(painter.deviceTransform(), origin))
            painter.fillPath(fill, brush);
    } else {
        block.block->draw(painter, origin);
    }
    if (overflows)
        painter.restore();
}

// A spinner-like ring standing in for the platform's progress indicator while a picture loads.
void paintProgressIndicator(QPainter& painter, const QRectF& frame) {
    const double side = std::min({frame.width(), frame.height(), 20.0});
    if (side <= 0)
        return;
    const QRectF ring(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side);
    painter.save();
    painter.setPen(QPen(QColor(128, 128, 128), std::max(1.0, side / 8), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, 90 * 16, 270 * 16);
    painter.restore();
}

} // namespace

QColor paintColor(const Color& color) {
    return withOpacity(color, 1.0);
}

Qt::Alignment textLineAlignment(TextAlignment alignment) {
    switch (alignment) {
    case TextAlignment::leading:
        return Qt::AlignLeft;
    case TextAlignment::center:
        return Qt::AlignHCenter;
    case TextAlignment::trailing:
        return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

QFont elementFont(double fontSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are pixels: one canvas point is one pixel on every device.
    const int pixels = static_cast<int>(std::lround(std::clamp(fontSize, 1.0, 4096.0)));
    font.setPixelSize(std::isfinite(fontSize) ? pixels : 16);
    return font;
}

std::optional<QRectF> textBlockBox(const CanvasElement& element) {
    if (element.type != CanvasElement::ElementType::text || !usableSize(element.size))
        return std::nullopt;
    const auto [block, origin] = placeTextBlock(element);
    return block.block->bounds().translated(origin);
}

std::optional<QLineF> textCaretLine(const CanvasElement& element, int position) {
    if (element.type != CanvasElement::ElementType::text || !usableSize(element.size))
        return std::nullopt;
    const auto [block, origin] = placeTextBlock(element);
    const std::optional<QLineF> caret = block.block->caretLine(position);
    return caret ? std::optional(caret->translated(origin)) : std::nullopt;
}

void paintAspectFill(QPainter& painter, const QImage& image, const QRectF& frame) {
    if (image.isNull() || frame.isEmpty())
        return;
    const QSizeF scaled = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(frame.center().x() - scaled.width() / 2, frame.center().y() - scaled.height() / 2,
                        scaled.width(), scaled.height());
    painter.save();
    painter.setClipRect(frame, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void paintElementContent(QPainter& painter, const CanvasElement& element, const ElementMedia& media) {
    if (!usableSize(element.size))
        return;
    const double w = element.size.width();
    const double h = element.size.height();
    const QRectF frame(0, 0, w, h);
    const double opacity = drawnOpacity(element);
    const QColor placeholderGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (element.type) {
    case CanvasElement::ElementType::rectangle:
        painter.fillRect(frame, withOpacity(element.color, opacity));
        break;
    case CanvasElement::ElementType::ellipse:
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(element.color, opacity));
        painter.drawEllipse(frame);
        break;
    case CanvasElement::ElementType::text: {
        painter.setOpacity(painter.opacity() * opacity);
        painter.setPen(paintColor(element.color));
        paintTextBlock(painter, element);
        break;
    }
    case CanvasElement::ElementType::image:
        painter.setOpacity(painter.opacity() * opacity);
        if (!element.assetURL) {
            paintPlaceholderSymbol(painter, PlaceholderSymbol::photoOnRectangle, frame, placeholderGrey);
        } else if (media.state == ElementMedia::State::loaded) {
            paintAspectFill(painter, media.image, frame);
        } else if (media.state == ElementMedia::State::failed) {
            paintPlaceholderSymbol(painter, PlaceholderSymbol::photo, frame, placeholderGrey);
        } else if (media.state == ElementMedia::State::loading) {
            paintProgressIndicator(painter, frame);
        }
        break;
    case CanvasElement::ElementType::video:
        painter.setOpacity(painter.opacity() * opacity);
        if (element.assetURL && media.state == ElementMedia::State::loaded) {
            paintAspectFill(painter, media.image, frame);
        } else {
            painter.save();
            painter.setClipRect(frame, Qt::IntersectClip);
            painter.fillRect(frame, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.3f));
            const double symbolWidth = 0.5 * std::min(w, h);
            const QRectF symbolFrame(w / 2 - symbolWidth / 2, h / 2 - symbolWidth / 2, symbolWidth,
                                     symbolWidth);
            paintPlaceholderSymbol(painter, PlaceholderSymbol::film, symbolFrame,
                                   QColor::fromRgbF(1, 1, 1, 0.7f));
            painter.restore();
        }
        break;
    }
    painter.restore();
}

QTransform elementToCanvasTransform(const CanvasElement& element) {
    QTransform t;
    t.translate(element.position.x(), element.position.y());
    if (std::isfinite(element.rotation))
        t.rotate(element.rotation);
    t.translate(-element.size.width() / 2, -element.size.height() / 2);
    return t;
}

bool paintUnturnedRectangle(QPainter& painter, const CanvasElement& element) {
    // A rotation that is not a number turns nothing (see elementToCanvasTransform).
    if (element.type != CanvasElement::ElementType::rectangle ||
        (std::isfinite(element.rotation) && element.rotation != 0.0) ||
        !std::isfinite(element.position.x()) || !std::isfinite(element.position.y()) ||
        !painter.testRenderHint(QPainter::Antialiasing))
        return false;
    if (!usableSize(element.size))
        return true;
    const QSizeF& size = element.size;
    painter.fillRect(QRectF(element.position - QPointF(size.width() / 2, size.height() / 2), size),
                     withOpacity(element.color, drawnOpacity(element)));
    return true;
}

void paintCanvasElement(QPainter& painter, const CanvasElement& element, const ElementMedia& media) {
    if (paintUnturnedRectangle(painter, element))
        return;
    painter.save();
    painter.setTransform(elementToCanvasTransform(element), true);
    paintElementContent(painter, element, media);
    painter.restore();
}

} // namespace tavrello
