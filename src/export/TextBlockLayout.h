#pragma once

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

namespace tavrello {

// What a text block is laid out from.
struct TextBlockKey {
    QString text;
    QFont font;
    double width = 0;
    int alignment = 0;
    bool operator==(const TextBlockKey&) const = default;
};

size_t qHash(const TextBlockKey& key, size_t seed = 0);

// A text wrapped at a width at word boundaries: its lines placed one under the other from the
// top (a line feed starts a new line), each aligned within the width, at whole-pixel heights.
//
// A long text (over longText characters) is laid out in pieces of some thousands of
// characters, each starting where a line of the whole block starts. Where the pieces and their
// lines lie is known to every thread (plain numbers, kept for the last few long texts laid
// out), and each piece's layout is made by a thread only when it draws the piece or places a
// caret in it: a long text's lines lie far beyond its frame, and drawing it lays out only the
// pieces that show. A new text is laid out again only where it differs from the last long
// text laid out at the same font, width and alignment (the text before a key typed into it):
// the pieces before the change are kept, and once the lines after it start where they started
// before, the rest are kept too, moved by what the change added. A line's breaks depend only
// on the words from its start to the first that does not fit, so the pieces give the lines
// one layout of the whole text gives; a run of more than maxLineChars characters without a
// place to break is broken there, where one layout would run it on for ever. Shorter texts
// are laid out whole, in one layout.
//
// A block belongs to the thread that laid it out (a text layout is not shared across threads).
class TextBlock {
public:
    static constexpr int longText = 8192;
    static constexpr int maxLineChars = 16384;

    static std::shared_ptr<const TextBlock> layOut(const TextBlockKey& key);

    const TextBlockKey& key() const { return key_; }
    bool isLong() const { return geometry_ != nullptr; }
    // From the top of the first line to the bottom of the last.
    double height() const;
    double widest() const;
    // The lines' natural extents together.
    QRectF bounds() const;

    // Draws the lines, the block's top-left corner at origin; of a long text only the lines
    // within the painter's clip (or its device).
    void draw(QPainter& painter, QPointF origin) const;
    // A caret before the character at position (clamped to the text), in block coordinates: a
    // vertical line as tall as its text line.
    std::optional<QLineF> caretLine(int position) const;
    // Each glyph's outline at its place in the block, in the layout's order.
    std::vector<QPainterPath> glyphOutlines() const;

    struct Lines;
    struct Geometry;

private:
    // The layout of a long text's piece, made on this thread when first wanted.
    const Lines& piece(std::size_t index) const;

    TextBlockKey key_;
    // A short text's one layout.
    std::shared_ptr<const Lines> whole_;
    // A long text's pieces, and the layouts of those this thread wanted so far.
    std::shared_ptr<const Geometry> geometry_;
    mutable std::vector<std::shared_ptr<const Lines>> pieces_;
};

} // namespace tavrello
