#include "export/TextBlockLayout.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QRawFont>
#include <QTextLine>
#include <QThreadStorage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>

namespace tavrello {

size_t qHash(const TextBlockKey& key, size_t seed) {
    // Of a long text its length, start and end only: a hash of a megabyte at each lookup cost
    // each drawing thread milliseconds a key. Texts alike there (an edit within a long text)
    // only share a bucket, where they are told apart by their characters.
    constexpr qsizetype reach = 1024;
    const QStringView text =
        key.text.size() > TextBlock::longText ? QStringView(key.text).first(reach) : QStringView(key.text);
    const QStringView end =
        key.text.size() > TextBlock::longText ? QStringView(key.text).last(reach) : QStringView();
    return qHashMulti(seed, text, end, key.text.size(), key.font, key.width, key.alignment);
}

namespace {

// Characters a long text's piece is laid out from at a time.
constexpr int pieceChars = 2048;
// Characters before the end of what was laid out that a kept line must end before: whether
// a line may break at a place depends on the characters on either side of it (and one
// further), which the full text may have where the piece ends.
constexpr int lineEndMargin = 16;

} // namespace

// One layout of a text, of which the first `count` lines are kept. Of a stretch of a long text
// (laid out to find its pieces, or a piece with the characters after it that its last line
// was laid out with) the layout may hold one more line, which belongs to what follows.
struct TextBlock::Lines {
    QTextLayout layout;
    int count = 0;
    int length = 0;    // characters of the counted lines
    double bottom = 0; // of the last counted line, in the piece's coordinates
    double widest = 0;
    QRectF bounds;
};

namespace {

struct LineRules {
    QFont font;
    double width = 0;
    int alignment = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    double leading = 0;
};

// Lays out text, its first line at the top. keepBefore < 0: every line is kept. Otherwise the
// lines are kept while they end at or before keepBefore, and laying out stops at the first that
// does not; keepOne keeps that one when it is the first.
std::shared_ptr<TextBlock::Lines> layOutLines(const QString& text, const LineRules& rules, int keepBefore,
                                              bool keepOne) {
    auto lines = std::make_shared<TextBlock::Lines>();
    QTextLayout& layout = lines->layout;
    layout.setText(text);
    layout.setFont(rules.font);
    layout.setCacheEnabled(true);
    QTextOption option(Qt::Alignment(rules.alignment));
    option.setWrapMode(QTextOption::WordWrap);
    if (rules.direction != Qt::LayoutDirectionAuto)
        option.setTextDirection(rules.direction);
    layout.setTextOption(option);
    double y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rules.width);
        if (line.lineNumber() > 0)
            y += rules.leading;
        // Whole pixels, so that a line's glyphs look the same wherever the block lies.
        y = std::ceil(y);
        line.setPosition(QPointF(0, y));
        const int end = line.textStart() + line.textLength();
        const bool beyond = keepBefore >= 0 && end > keepBefore;
        if (beyond && !(keepOne && lines->count == 0))
            break;
        y += line.height();
        ++lines->count;
        lines->length = end;
        lines->bottom = y;
        lines->widest = std::max(lines->widest, line.naturalTextWidth());
        lines->bounds |= line.naturalTextRect();
        if (beyond)
            break;
    }
    layout.endLayout();
    return lines;
}

} // namespace

// Where a long text's pieces lie, and what their lines take.
struct PieceGeometry {
    int start = 0; // in the text
    int length = 0;
    double top = 0;    // in the block, a whole number
    double bottom = 0; // of the last line, from the piece's top
    double widest = 0;
    QRectF bounds; // from the piece's top
};

struct TextBlock::Geometry {
    QString text;
    QString font; // QFont::toString()
    double width = 0;
    int alignment = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    std::vector<PieceGeometry> pieces;
    double height = 0;
    double widest = 0;
    QRectF bounds;

    bool laidOutAs(const QString& otherFont, double otherWidth, int otherAlignment) const {
        return font == otherFont && width == otherWidth && alignment == otherAlignment;
    }
};

namespace {

LineRules rulesOf(const TextBlockKey& key, Qt::LayoutDirection direction) {
    return LineRules{key.font, key.width, key.alignment, direction, QFontMetricsF(key.font).leading()};
}

QString shownText(QStringView text) {
    // A line feed in the text starts a new line.
    return text.toString().replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// How many characters a and b have alike at their starts (forward) or before their ends (a and
// b then point past them), of at most length.
int sameCharacters(const QChar* a, const QChar* b, int length, bool forward) {
    constexpr int block = 4096;
    int same = 0;
    while (same < length) {
        const int step = std::min(block, length - same);
        const QChar* x = forward ? a + same : a - same - step;
        const QChar* y = forward ? b + same : b - same - step;
        if (std::memcmp(x, y, std::size_t(step) * sizeof(QChar)) == 0) {
            same += step;
            continue;
        }
        if (forward) {
            int i = 0;
            while (x[i] == y[i])
                ++i;
            return same + i;
        }
        int i = 0;
        while (x[step - 1 - i] == y[step - 1 - i])
            ++i;
        return same + i;
    }
    return same;
}

// What a line of a long text takes: where it ends (from its piece's start), its bottom (from
// the piece's top), natural width and extent.
struct LineRecord {
    int end = 0;
    double bottom = 0;
    double width = 0;
    QRectF rect;
};

// The first count lines of a piece laid out from start.
PieceGeometry pieceOf(const std::vector<LineRecord>& lines, std::size_t count, int start, double top) {
    PieceGeometry piece{start, 0, top, 0, 0, {}};
    for (std::size_t i = 0; i < count; ++i) {
        piece.length = lines[i].end;
        piece.bottom = lines[i].bottom;
        piece.widest = std::max(piece.widest, lines[i].width);
        piece.bounds |= lines[i].rect;
    }
    return piece;
}

// The lines kept of a stretch of a long text laid out (see layOutLines), as numbers. Kept for
// the stretches laid out lately, by what they were laid out from: text that repeats itself
// (the same words pasted again and again) is laid out once for all its repeats, and a change
// that moves every line after it (a word typed at the start of a text whose lines never again
// start where they did) lays out only the stretches it has not met.
// What a stretch of a long text is laid out from (see layOutLines).
struct StretchKey {
    QString text;
    QString font; // QFont::toString()
    double width = 0;
    int alignment = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    int keepBefore = -1;
    bool keepOne = false;
    bool operator==(const StretchKey&) const = default;
    friend size_t qHash(const StretchKey& key, size_t seed = 0) {
        return qHashMulti(seed, key.text, key.font, key.width, key.alignment, int(key.direction),
                          key.keepBefore, key.keepOne);
    }
};

class StretchLines {
public:
    using Key = StretchKey;

    const std::vector<LineRecord>& lines(const Key& key, const LineRules& rules) {
        if (const auto found = made_.constFind(key); found != made_.constEnd())
            return *found;
        if (made_.size() >= capacity)
            made_.clear();
        const std::shared_ptr<TextBlock::Lines> laidOut =
            layOutLines(key.text, rules, key.keepBefore, key.keepOne);
        std::vector<LineRecord> records;
        records.reserve(std::size_t(laidOut->count));
        for (int i = 0; i < laidOut->count; ++i) {
            const QTextLine line = laidOut->layout.lineAt(i);
            records.push_back(LineRecord{line.textStart() + line.textLength(), line.y() + line.height(),
                                         line.naturalTextWidth(), line.naturalTextRect()});
        }
        return *made_.insert(key, std::move(records));
    }

private:
    // Some 8 MB of stretches at most: four long texts' worth.
    static constexpr qsizetype capacity = 2048;
    QHash<Key, std::vector<LineRecord>> made_;
};

// Lays out a long text's pieces; from earlier (a text at the same font, width and alignment)
// only where the text differs, when it was laid out in the same direction.
std::shared_ptr<TextBlock::Geometry> layOutGeometry(const TextBlockKey& key, const QString& fontName,
                                                    const TextBlock::Geometry* earlier,
                                                    StretchLines& stretches) {
    auto geometry = std::make_shared<TextBlock::Geometry>();
    geometry->text = key.text;
    geometry->font = fontName;
    geometry->width = key.width;
    geometry->alignment = key.alignment;
    const int n = int(key.text.size());
    // One direction for every piece, the one the whole text would take.
    geometry->direction = key.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const LineRules rules = rulesOf(key, geometry->direction);
    std::vector<PieceGeometry>& pieces = geometry->pieces;
    int pos = 0;
    double top = 0;
    // The earlier text's pieces that may be taken over after the change, and by how much the
    // change moved them.
    const std::vector<PieceGeometry>* before = nullptr;
    std::size_t next = 0;
    int moved = 0;
    int suffixStart = 0; // in the earlier text: where the characters both texts end with start
    if (earlier && earlier->direction == geometry->direction) {
        const QString& old = earlier->text;
        const int oldLength = int(old.size());
        const int common = std::min(oldLength, n);
        const int prefix = sameCharacters(old.constData(), key.text.constData(), common, true);
        const int suffix =
            sameCharacters(old.constData() + oldLength, key.text.constData() + n, common - prefix, false);
        before = &earlier->pieces;
        moved = n - oldLength;
        suffixStart = oldLength - suffix;
        // The piece before the one the change begins in is laid out again too: shortening the
        // first word of a line may let it join the line above.
        const auto after =
            std::upper_bound(before->begin(), before->end(), prefix,
                             [](int at, const PieceGeometry& piece) { return at < piece.start; });
        const std::size_t changed = after == before->begin() ? 0 : std::size_t(after - before->begin() - 1);
        const std::size_t restart = changed > 0 ? changed - 1 : 0;
        pieces.assign(before->begin(), before->begin() + std::ptrdiff_t(restart));
        pos = (*before)[restart].start;
        top = (*before)[restart].top;
        next = restart + 1;
    }
    while (pos < n) {
        // The next piece of the earlier text that starts where the text after the change is
        // the same: when a line starts there again, the rest is the earlier text's.
        int target = -1;
        if (before) {
            while (next < before->size() && (*before)[next].start + moved <= pos)
                ++next;
            if (next < before->size() && (*before)[next].start - lineEndMargin >= suffixStart)
                target = (*before)[next].start + moved;
        }
        int reach = pieceChars;
        const std::vector<LineRecord>* lines = nullptr;
        while (true) {
            const int end = std::min(n, pos + reach);
            const bool last = end == n;
            // A run longer than maxLineChars without a place to break ends its line there.
            const bool cut = !last && reach >= TextBlock::maxLineChars;
            lines =
                &stretches.lines(StretchLines::Key{shownText(QStringView(key.text).mid(pos, end - pos)),
                                                   fontName, key.width, key.alignment, geometry->direction,
                                                   last ? -1 : end - pos - lineEndMargin, cut},
                                 rules);
            if (!lines->empty())
                break;
            reach = std::min(2 * reach, TextBlock::maxLineChars);
        }
        std::size_t count = lines->size();
        bool joined = false;
        if (target > pos && target <= pos + lines->back().end) {
            for (std::size_t i = 0; i < lines->size() && !joined; ++i) {
                if (pos + (*lines)[i].end == target) {
                    count = i + 1;
                    joined = true;
                }
            }
        }
        const PieceGeometry piece = pieceOf(*lines, count, pos, top);
        pieces.push_back(piece);
        pos += piece.length;
        top += std::ceil(piece.bottom + rules.leading);
        if (joined) {
            const double shift = top - (*before)[next].top;
            for (std::size_t i = next; i < before->size(); ++i) {
                PieceGeometry kept = (*before)[i];
                kept.start += moved;
                kept.top += shift;
                pieces.push_back(kept);
            }
            break;
        }
    }
    for (const PieceGeometry& piece : pieces) {
        geometry->widest = std::max(geometry->widest, piece.widest);
        geometry->bounds |= piece.bounds.translated(0, piece.top);
    }
    geometry->height = pieces.back().top + pieces.back().bottom;
    return geometry;
}

// The geometries of the last few long texts laid out, for every thread: the canvas draws in
// bands on several threads, each of which would otherwise lay a new text out itself.
class GeometryStore {
public:
    static GeometryStore& instance() {
        static GeometryStore store;
        return store;
    }

    std::shared_ptr<const TextBlock::Geometry> geometryOf(const TextBlockKey& key) {
        const QString font = key.font.toString();
        std::lock_guard lock(mutex_);
        const TextBlock::Geometry* earlier = nullptr;
        for (auto g = recent_.rbegin(); g != recent_.rend(); ++g) {
            if (!(*g)->laidOutAs(font, key.width, key.alignment))
                continue;
            if ((*g)->text == key.text)
                return *g;
            if (!earlier)
                earlier = g->get();
        }
        std::shared_ptr<const TextBlock::Geometry> made = layOutGeometry(key, font, earlier, stretches_);
        if (recent_.size() >= capacity)
            recent_.pop_front();
        recent_.push_back(made);
        return made;
    }

private:
    static constexpr std::size_t capacity = 4;
    std::mutex mutex_;
    std::deque<std::shared_ptr<const TextBlock::Geometry>> recent_; // oldest first
    StretchLines stretches_;
};

// The layouts of long texts' pieces a thread made, by what they were made from: a key typed
// into a long text leaves most of its pieces as they were.
class PieceLayouts {
public:
    using Key = StretchKey;

    static PieceLayouts& ofThisThread() {
        // Deleted with the thread, before fonts go.
        static QThreadStorage<PieceLayouts*> layouts;
        if (!layouts.hasLocalData())
            layouts.setLocalData(new PieceLayouts);
        return *layouts.localData();
    }

    std::shared_ptr<const TextBlock::Lines> lines(const Key& key, const LineRules& rules) {
        if (const auto found = made_.constFind(key); found != made_.constEnd())
            return *found;
        if (made_.size() >= capacity)
            made_.clear();
        std::shared_ptr<const TextBlock::Lines> lines =
            layOutLines(key.text, rules, key.keepBefore, key.keepOne);
        made_.insert(key, lines);
        return lines;
    }

private:
    // Pieces of some two thousand characters, some 100 KB of layout each: a few megabytes a
    // thread at most, and well over what a few repaints of a long text draw.
    static constexpr qsizetype capacity = 64;
    QHash<Key, std::shared_ptr<const TextBlock::Lines>> made_;
};

} // namespace

std::shared_ptr<const TextBlock> TextBlock::layOut(const TextBlockKey& key) {
    auto block = std::make_shared<TextBlock>();
    block->key_ = key;
    if (key.text.size() <= longText) {
        block->whole_ = layOutLines(shownText(key.text), rulesOf(key, Qt::LayoutDirectionAuto), -1, false);
    } else {
        block->geometry_ = GeometryStore::instance().geometryOf(key);
        block->pieces_.resize(block->geometry_->pieces.size());
    }
    return block;
}

double TextBlock::height() const {
    return geometry_ ? geometry_->height : whole_->bottom;
}

double TextBlock::widest() const {
    return geometry_ ? geometry_->widest : whole_->widest;
}

QRectF TextBlock::bounds() const {
    return geometry_ ? geometry_->bounds : whole_->bounds;
}

const TextBlock::Lines& TextBlock::piece(std::size_t index) const {
    std::shared_ptr<const Lines>& lines = pieces_[index];
    if (!lines) {
        // With the characters after it that its last line was laid out with: a line that ends
        // the text is aligned with its trailing spaces, one followed by more words without.
        const PieceGeometry& at = geometry_->pieces[index];
        const bool last = index + 1 == geometry_->pieces.size();
        const int end = last ? int(key_.text.size())
                             : std::min(int(key_.text.size()), at.start + at.length + lineEndMargin);
        lines = PieceLayouts::ofThisThread().lines(
            PieceLayouts::Key{shownText(QStringView(key_.text).mid(at.start, end - at.start)),
                              key_.font.toString(), key_.width, key_.alignment, geometry_->direction,
                              last ? -1 : at.length, false},
            rulesOf(key_, geometry_->direction));
    }
    return *lines;
}

void TextBlock::draw(QPainter& painter, QPointF origin) const {
    if (!geometry_) {
        whole_->layout.draw(&painter, origin);
        return;
    }
    // Only what the painter can show: a long text's lines lie far beyond its frame.
    QRectF visible;
    if (const QPaintDevice* device = painter.device())
        visible =
            painter.deviceTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect();
    const double from = visible.top() - origin.y();
    const double to = visible.bottom() - origin.y();
    if (!(to >= from))
        return;
    const std::vector<PieceGeometry>& pieces = geometry_->pieces;
    auto first = std::upper_bound(pieces.begin(), pieces.end(), from,
                                  [](double y, const PieceGeometry& p) { return y < p.top; });
    if (first != pieces.begin())
        --first;
    for (auto at = first; at != pieces.end() && at->top <= to; ++at) {
        if (at->top + at->bottom < from)
            continue;
        const Lines& lines = piece(std::size_t(at - pieces.begin()));
        const QPointF place = origin + QPointF(0, at->top);
        for (int i = 0; i < lines.count; ++i) {
            const QTextLine line = lines.layout.lineAt(i);
            const double lineTop = at->top + line.y();
            if (lineTop > to)
                break;
            if (lineTop + line.height() >= from)
                line.draw(&painter, place);
        }
    }
}

std::optional<QLineF> TextBlock::caretLine(int position) const {
    const int at = std::clamp(position, 0, int(key_.text.size()));
    QTextLine line;
    double top = 0;
    int local = at;
    if (!geometry_) {
        // An empty text still has its one line, where typing starts.
        line = whole_->layout.lineForTextPosition(at);
    } else {
        const std::vector<PieceGeometry>& pieces = geometry_->pieces;
        const auto after =
            std::upper_bound(pieces.begin(), pieces.end(), at,
                             [](int p, const PieceGeometry& piece) { return p < piece.start; });
        const std::size_t index = after == pieces.begin() ? 0 : std::size_t(after - pieces.begin() - 1);
        local = at - pieces[index].start;
        top = pieces[index].top;
        // As one layout finds it: the line the character starts, or the last one for the end.
        line = piece(index).layout.lineForTextPosition(local);
    }
    if (!line.isValid())
        return std::nullopt;
    const double x = line.cursorToX(local);
    const double y = top + line.y();
    return QLineF(x, y, x, y + line.height());
}

std::vector<QPainterPath> TextBlock::glyphOutlines() const {
    std::vector<QPainterPath> outlines;
    const auto add = [&](const QList<QGlyphRun>& runs, double top) {
        for (const QGlyphRun& run : runs) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
                QPainterPath outline =
                    font.pathForGlyph(glyphs[i]).translated(positions[i] + QPointF(0, top));
                if (!outline.isEmpty())
                    outlines.push_back(std::move(outline));
            }
        }
    };
    if (!geometry_) {
        add(whole_->layout.glyphRuns(), 0);
        return outlines;
    }
    for (std::size_t i = 0; i < geometry_->pieces.size(); ++i) {
        const Lines& lines = piece(i);
        for (int l = 0; l < lines.count; ++l)
            add(lines.layout.lineAt(l).glyphRuns(), geometry_->pieces[i].top);
    }
    return outlines;
}

} // namespace tavrello
