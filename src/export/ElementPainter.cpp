#include "ElementPainter.h"

#include "symbols/PlaceholderSymbols.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QThreadStorage>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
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

Qt::Alignment horizontalAlignment(TextAlignment alignment) {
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

// A text block wrapped at a width: its lines, placed one under the other from the top, each
// aligned within the width, and the block's height and widest line.
struct TextBlock {
    QTextLayout layout;
    double height = 0;
    double widest = 0;
    // The lines' natural extents together, in the block's coordinates.
    QRectF bounds;
    // The glyphs' outlines in the block's coordinates, made the first time the block is
    // drawn turned (see paintTextBlock).
    std::optional<QPainterPath> outline;

    const QPainterPath& glyphOutline() {
        if (!outline) {
            QPainterPath path;
            for (const QGlyphRun& run : layout.glyphRuns()) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
                    path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i]));
            }
            outline = std::move(path);
        }
        return *outline;
    }
};

struct TextBlockKey {
    QString text;
    QFont font;
    double width = 0;
    int alignment = 0;
    bool operator==(const TextBlockKey&) const = default;
};

size_t qHash(const TextBlockKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, key.alignment);
}

std::shared_ptr<TextBlock> layOutTextBlock(const TextBlockKey& key) {
    auto block = std::make_shared<TextBlock>();
    QTextLayout& layout = block->layout;
    // A line feed in the text starts a new line.
    layout.setText(QString(key.text).replace(QLatin1Char('\n'), QChar::LineSeparator));
    layout.setFont(key.font);
    layout.setCacheEnabled(true);
    QTextOption option(Qt::Alignment(key.alignment));
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const double leading = QFontMetricsF(key.font).leading();
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(key.width);
        if (line.lineNumber() > 0)
            y += leading;
        // Whole pixels, so that a line's glyphs look the same wherever the block lies.
        y = std::ceil(y);
        line.setPosition(QPointF(0, y));
        y += line.height();
        block->widest = std::max(block->widest, line.naturalTextWidth());
        block->bounds |= line.naturalTextRect();
    }
    layout.endLayout();
    block->height = y;
    return block;
}

// Laying out a text block (shaping, line breaking) costs far more than drawing it, and a
// canvas or a movie draws the same blocks frame after frame: each thread keeps the blocks it
// laid out (a text layout belongs to the thread that made it), up to a bound.
class TextBlockCache {
public:
    TextBlock& block(const TextBlockKey& key) {
        if (auto found = blocks_.constFind(key); found != blocks_.constEnd())
            return **found;
        if (blocks_.size() >= capacity)
            blocks_.clear();
        return **blocks_.insert(key, layOutTextBlock(key));
    }

private:
    // Well above the text elements of a large design; animated font sizes make new keys.
    static constexpr qsizetype capacity = 1024;
    QHash<TextBlockKey, std::shared_ptr<TextBlock>> blocks_;
};

TextBlockCache& threadTextBlocks() {
    // Deleted with the thread (the main thread's with the application), before fonts go.
    static QThreadStorage<TextBlockCache*> caches;
    if (!caches.hasLocalData())
        caches.setLocalData(new TextBlockCache);
    return *caches.localData();
}

// The text block of a text element, wrapped at its width, and where its top-left corner lies
// in the element's coordinates (centred vertically).
struct PlacedTextBlock {
    TextBlock& block;
    QPointF origin;
};

PlacedTextBlock placeTextBlock(const CanvasElement& element) {
    const QSizeF size = element.size;
    TextBlock& block =
        threadTextBlocks().block(TextBlockKey{element.text, elementFont(element.fontSize), size.width(),
                                              int(horizontalAlignment(element.textAlignment))});
    return PlacedTextBlock{block, QPointF(0, (size.height() - block.height) / 2)};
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
    const bool overflows = block.height > frame.height() || block.widest > frame.width();
    if (overflows) {
        painter.save();
        painter.setClipRect(frame, Qt::IntersectClip);
    }
    if (painter.deviceTransform().type() >= QTransform::TxRotate) {
        // Turned glyphs are rendered anew for every angle the font engine has not kept (it
        // keeps few), so turned text is filled from the block's kept outlines instead.
        painter.fillPath(block.glyphOutline().translated(origin), painter.pen().brush());
    } else {
        block.layout.draw(&painter, origin);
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
    return block.bounds.translated(origin);
}

std::optional<QLineF> textCaretLine(const CanvasElement& element, int position) {
    if (element.type != CanvasElement::ElementType::text || !usableSize(element.size))
        return std::nullopt;
    const auto [block, origin] = placeTextBlock(element);
    const int at = std::clamp(position, 0, int(element.text.size()));
    // An empty text still has its one line, where typing starts.
    const QTextLine line = block.layout.lineForTextPosition(at);
    if (!line.isValid())
        return std::nullopt;
    const double x = origin.x() + line.cursorToX(at);
    const double top = origin.y() + line.y();
    return QLineF(x, top, x, top + line.height());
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
    const double opacity = std::clamp(std::isfinite(element.opacity) ? element.opacity : 1.0, 0.0, 1.0);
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

void paintCanvasElement(QPainter& painter, const CanvasElement& element, const ElementMedia& media) {
    painter.save();
    painter.setTransform(elementToCanvasTransform(element), true);
    paintElementContent(painter, element, media);
    painter.restore();
}

} // namespace tavrello
