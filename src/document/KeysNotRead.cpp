#include "KeysNotRead.h"

#include "JsonCoding.h"

#include <string>
#include <vector>

namespace tavrello {

namespace {

// Walks the file's text as a stream of events beside the tree the design writes (no tree of the
// text is built): each key of the text is looked up where the design's tree stands, and a key it
// lacks is a place left out. Places are spelled only when they are reported.
class Comparison {
public:
    Comparison(const Json& kept, int limit) : root_(&kept), limit_(limit) {}

    QStringList places;

    // The SAX interface of the JSON library.
    bool null() {
        value(true);
        next();
        return !full();
    }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t) { return scalar(); }
    bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
    bool number_float(Json::number_float_t, const std::string&) { return scalar(); }
    bool string(std::string&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool key(std::string& key) {
        Frame& frame = frames_.back();
        frame.key = key;
        frame.pending = nullptr;
        frame.missing = false;
        if (!frame.kept)
            return true;
        const auto found = frame.kept->find(key);
        if (found == frame.kept->end())
            frame.missing = true; // reported once its value is known not to be null
        else
            frame.pending = &*found;
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception&) { return false; }

private:
    struct Frame {
        bool isObject = true;
        const Json* kept = nullptr; // the design's value here; none inside what is left out
        // Objects: the key being read and the design's value under it.
        std::string key;
        const Json* pending = nullptr;
        bool missing = false;
        // Arrays: the entries read so far.
        std::size_t count = 0;
    };

    bool full() const { return places.size() >= limit_; }

    // The place of the value being read inside the frame at depth - 1: each frame gives its key
    // or its entry's index.
    QString place(std::size_t depth) const {
        QString text;
        for (std::size_t i = 0; i < depth; ++i) {
            const Frame& frame = frames_[i];
            if (frame.isObject) {
                if (!text.isEmpty())
                    text += QLatin1Char('.');
                text += QString::fromStdString(frame.key);
            } else {
                text += QStringLiteral("[%1]").arg(frame.count);
            }
        }
        return text;
    }

    // The design's value for the value now read (none when left out, or inside what is).
    const Json* value(bool isNull) {
        if (frames_.empty())
            return root_;
        Frame& frame = frames_.back();
        if (frame.isObject) {
            if (frame.missing && !isNull)
                places << place(frames_.size());
            return frame.pending;
        }
        return frame.kept && frame.count < frame.kept->size() ? &(*frame.kept)[frame.count] : nullptr;
    }

    // After a value of an array: the next entry.
    void next() {
        if (!frames_.empty() && !frames_.back().isObject)
            ++frames_.back().count;
    }

    bool scalar() {
        value(false);
        next();
        return !full();
    }

    bool open(bool isObject) {
        const Json* kept = value(false);
        if (kept && (isObject ? !kept->is_object() : !kept->is_array()))
            kept = nullptr;
        Frame frame;
        frame.isObject = isObject;
        frame.kept = kept;
        frames_.push_back(std::move(frame));
        return !full();
    }

    bool close() {
        frames_.pop_back();
        next();
        return !full();
    }

    const Json* root_;
    qsizetype limit_;
    std::vector<Frame> frames_;
};

} // namespace

QStringList keysNotRead(const QByteArray& bytes, const ProjectData& data, int limit) {
    try {
        const Json kept = data.toJson();
        Comparison comparison(kept, limit);
        Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &comparison);
        return comparison.places;
    } catch (const EncodingError&) {
        return {};
    } catch (const Json::exception&) {
        return {};
    }
}

} // namespace tavrello
