/*
 * Turns JSON text into a tree and moves single values between Json and Qt types, reporting each
 * failure with the path of the value at fault. Reading starts at parse, which scans the bytes for
 * excessive nesting and then lets TreeReader build the tree from the library's parse events.
 * Record decoders then fetch members by key: the read functions combine a lookup (member or
 * optionalMember) with a type check. Errors start with the innermost key, and callers add outer
 * keys through prependPath while the exception travels outwards, so a path grows from right to
 * left.
 */
#include "JsonCoding.h"

#include "NumberText.h"
#include "QuotedValue.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tavrello {

namespace {
std::string describe(const QString& path, const QString& text) {
    return (path.isEmpty() ? text : path + QStringLiteral(": ") + text).toStdString();
}

// Puts a parent in front of a path. An index joins without a dot and a key with one: "tracks" and
// "[2]" give "tracks[2]", which with "position" gives "tracks[2].position". An empty child leaves
// the parent alone, which is how an error thrown without a path gets its first one.
QString joinPath(const QString& parent, const QString& child) {
    if (child.isEmpty())
        return parent;
    if (child.startsWith(QLatin1Char('[')))
        return parent + child;
    return parent + QLatin1Char('.') + child;
}

QString jsonTypeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("an object");
    case Json::value_t::array:
        return QStringLiteral("an array");
    case Json::value_t::string:
        return QStringLiteral("a string");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("a number");
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return QStringLiteral("an unknown value");
}

// A null is reported as a missing value and any other wrong type as a type mismatch, so callers
// can tell the two apart by kind.
[[noreturn]] void mismatch(const char* key, const char* expected, const Json& found) {
    throw DecodingError(
        found.is_null() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch,
        QString::fromLatin1(key),
        QStringLiteral("expected %1 but found %2").arg(QString::fromLatin1(expected), jsonTypeName(found)));
}

bool isHex(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
} // namespace

// The base class is built before the members, so describe still reads both texts before they are
// moved away.
DecodingError::DecodingError(Kind kind, QString codingPath, QString description)
    : std::runtime_error(describe(codingPath, description)), kind_(kind), codingPath_(std::move(codingPath)),
      description_(std::move(description)) {}

QString DecodingError::message() const {
    return codingPath_.isEmpty() ? description_ : codingPath_ + QStringLiteral(": ") + description_;
}

void DecodingError::prependPath(const QString& parent) {
    codingPath_ = joinPath(parent, codingPath_);
    // The text behind what() sits in the base class, which has no setter, so the base part is
    // replaced as a whole. This must follow the change of codingPath_, or what() would lag behind
    // message().
    static_cast<std::runtime_error&>(*this) = std::runtime_error(describe(codingPath_, description_));
}

EncodingError::EncodingError(QString codingPath, QString valueText)
    : std::runtime_error(describe(codingPath, QStringLiteral("invalid value ") + valueText)),
      codingPath_(std::move(codingPath)), valueText_(std::move(valueText)) {}

// The wording differs from what(), which puts the path first; both are built from the same two
// fields.
QString EncodingError::message() const {
    return QStringLiteral("Invalid value %1 at %2").arg(valueText_, codingPath_);
}

void EncodingError::prependPath(const QString& parent) {
    codingPath_ = joinPath(parent, codingPath_);
    static_cast<std::runtime_error&>(*this) =
        std::runtime_error(describe(codingPath_, QStringLiteral("invalid value ") + valueText_));
}

namespace json {

QString uuidString(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Checks length, hyphen places and digits by hand because QUuid's own reader also takes other
// forms, such as text in braces, which stored records do not use.
std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != QLatin1Char('-') : !isHex(text[i]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString urlString(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QUrl> parseUrl(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    // Strict mode makes malformed text, such as a stray percent sign, invalid; the default
    // tolerant mode would repair it quietly.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

Json number(double value, const char* key) {
    if (!std::isfinite(value))
        throw EncodingError(QString::fromLatin1(key), numberQString(value));
    return Json(value);
}

Json string(const QString& text) {
    // Most stored texts are ASCII: copy them without the UTF-8 encoder's buffers.
    std::string out;
    // Sized for one byte per UTF-16 unit, which is exact as long as all units are ASCII.
    out.resize(std::size_t(text.size()));
    const ushort* source = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The first unit outside ASCII drops the partial copy and encodes the whole text again:
        // "é" is one unit here but two bytes in UTF-8.
        if (source[i] >= 0x80)
            return Json(text.toStdString());
        out[std::size_t(i)] = char(source[i]);
    }
    return Json(std::move(out));
}

// Writes the same text as uuidString without going through a QString. The 16 bytes give 32 digits,
// and with 4 hyphens the 36 characters reserved.
Json uuid(const QUuid& id) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toRfc4122();
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Two digits per byte put the hyphens before bytes 4, 6, 8 and 10 at text positions 8, 13,
        // 18 and 23, the places parseUuid checks.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return Json(std::move(out));
}

// The reference points into object and lives only as long as that tree is unchanged. On a value
// that is not an object, find gives end(), so the error says the key is missing; requireObject is
// the check that names the wrong type.
const Json& member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodingError(
            DecodingError::Kind::keyNotFound, QString::fromLatin1(key),
            QStringLiteral("the required key \"%1\" is missing").arg(QString::fromLatin1(key)));
    return *it;
}

const Json* optionalMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

void requireObject(const Json& value, const QString& what) {
    // Thrown with an empty path because no key is known here; a caller such as readArray supplies
    // it through prependPath.
    if (!value.is_object())
        throw DecodingError(
            value.is_null() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch,
            QString(), QStringLiteral("expected %1 object but found %2").arg(what, jsonTypeName(value)));
}

double toNumber(const Json& value, const char* key) {
    if (!value.is_number())
        mismatch(key, "a number", value);
    // Integers are converted too, so one beyond 2^53 in magnitude may be rounded.
    const double number = value.get<double>();
    if (!std::isfinite(number))
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString::fromLatin1(key),
                            QStringLiteral("the number is too large to be represented"));
    return number;
}

QString toString(const Json& value, const char* key) {
    if (!value.is_string())
        mismatch(key, "a string", value);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool toBool(const Json& value, const char* key) {
    if (!value.is_boolean())
        mismatch(key, "a boolean", value);
    return value.get<bool>();
}

const Json& toArray(const Json& value, const char* key) {
    if (!value.is_array())
        mismatch(key, "an array", value);
    return value;
}

double readNumber(const Json& object, const char* key) {
    return toNumber(member(object, key), key);
}

QString readString(const Json& object, const char* key) {
    return toString(member(object, key), key);
}

bool readBool(const Json& object, const char* key) {
    return toBool(member(object, key), key);
}

QUuid readUuid(const Json& object, const char* key) {
    const QString text = readString(object, key);
    const auto id = parseUuid(text);
    if (!id)
        throw DecodingError(
            DecodingError::Kind::dataCorrupted, QString::fromLatin1(key),
            QStringLiteral("attempted to decode a UUID from invalid text %1").arg(quotedValue(text)));
    return *id;
}

QUrl readUrl(const Json& object, const char* key) {
    const QString text = readString(object, key);
    const auto url = parseUrl(text);
    if (!url)
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString::fromLatin1(key),
                            QStringLiteral("invalid URL string %1").arg(quotedValue(text)));
    return *url;
}

std::optional<double> readOptionalNumber(const Json& object, const char* key) {
    if (const Json* value = optionalMember(object, key))
        return toNumber(*value, key);
    return std::nullopt;
}

std::optional<QString> readOptionalString(const Json& object, const char* key) {
    if (const Json* value = optionalMember(object, key))
        return toString(*value, key);
    return std::nullopt;
}

// Only the count of open brackets matters, not whether the kinds match. With a limit of 64, a text
// of 65 opening brackets is refused at byte 64, the 65th counting from zero. Bytes of multi-byte
// UTF-8 characters are all 0x80 or above, so they cannot be mistaken for a quote or a bracket.
std::optional<QString> nestingProblem(const QByteArray& bytes) {
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character, a quote included
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNestingDepth)
                return QStringLiteral("arrays and objects are nested more than %1 levels deep (at byte %2)")
                    .arg(maxNestingDepth)
                    .arg(i);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth stays at zero for a stray closing bracket; a negative depth would let
            // later brackets nest past the limit uncounted.
            --depth;
        }
    }
    return std::nullopt;
}

namespace {

// The path of the value being read when the text stopped reading ("elements[3].rotation"):
// the newest member of each object and entry of each array the tree built so far ends with.
QString placeInTree(const Json& root) {
    QString path;
    const Json* value = &root;
    // Stops at a scalar or at an empty container, null included, since neither has a newest child
    // to go down to.
    while (!value->empty() && (value->is_object() || value->is_array())) {
        if (value->is_object()) {
            // The last member is the newest because ordered_json keeps insertion order.
            const auto last = std::prev(value->end());
            const QString key = valueExcerpt(std::string_view(last.key()));
            path = path.isEmpty() ? key : joinPath(path, key);
            value = &*last;
        } else {
            path += QLatin1Char('[') + QString::number(value->size() - 1) + QLatin1Char(']');
            value = &value->back();
        }
    }
    return path;
}

// The line (from 1) of the byte at offset, and how many bytes of that line lie before it and
// it included (the column the library itself counts).
std::pair<qsizetype, qsizetype> lineAndColumn(const QByteArray& bytes, std::size_t offset) {
    // Worked example: in "{", a newline, two spaces and "x", offset 5 takes in the "x". One
    // newline lies before it, so the line is 2; the line starts at byte 2, so the column is 5 - 2
    // = 3.
    const qsizetype end = std::min(qsizetype(offset), bytes.size());
    const qsizetype line = bytes.left(end).count('\n') + 1;
    // The test for zero is needed because a start of -1 makes lastIndexOf search from the end of
    // the text. With no newline found, -1 + 1 gives 0, the start of the first line.
    const qsizetype lineStart = end > 0 ? bytes.lastIndexOf('\n', end - 1) + 1 : 0;
    return {line, end - lineStart};
}

// Builds the tree as the library's own reader does, but says where a text stops reading in
// words a message can hold: the line, the column and the key, with at most the start of the
// token it could not read (which may be a number or a string of megabytes).
class TreeReader : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    TreeReader(Json& root, const QByteArray& bytes) : json_sax_dom_parser(root), root_(root), bytes_(bytes) {}

    // Each object starts with room for the keys of the largest record, so that reading one
    // moves no member: growing key by key made the undo of a design of 87,000 elements take a
    // fifth longer.
    bool start_object(std::size_t size) {
        // The base class must add the object first, and newest must run before the push below,
        // while open_ still ends with the parent.
        json_sax_dom_parser::start_object(size);
        Json* object = newest();
        // A repeated key can make newest give another value: in {"a":1,"b":2,"a":{}} it finds the
        // 2 under "b". The test then fails, nothing is reserved and a null is recorded.
        if (object && object->is_object() && object->empty())
            object->get_ref<Json::object_t&>().reserve(recordKeys);
        else
            object = nullptr;
        // Pushed even when null, so that each end_object or end_array pops the entry of its own
        // container.
        open_.push_back(object);
        return true;
    }
    bool start_array(std::size_t size) {
        json_sax_dom_parser::start_array(size);
        Json* array = newest();
        open_.push_back(array && array->is_array() && array->empty() ? array : nullptr);
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        open_.pop_back();
        return json_sax_dom_parser::end_array();
    }

    // Does not return: it throws DecodingError, which ends the parse while root_ still holds the
    // part built so far, from which the place is read.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        // The library's words without its prefixes ("[json.exception.parse_error.101] parse
        // error at line 1, column 2: syntax error while parsing value - "): the place is ours.
        std::string what = error.what();
        // Removes a prefix only where the text begins with it, so the order of the three calls
        // matters: each uncovers the next. A number overflow message has just the first prefix and
        // keeps the rest of its words.
        const auto dropThrough = [&what](std::string_view start, std::string_view end) {
            if (what.rfind(start, 0) == 0)
                if (const std::size_t at = what.find(end); at != std::string::npos)
                    what.erase(0, at + end.size());
        };
        dropThrough("[json.exception.", "] ");
        dropThrough("parse error", ": ");
        dropThrough("syntax error while parsing", " - ");
        // An empty token would be found at position 0 and put an excerpt in front of the message,
        // so it is skipped.
        if (const std::size_t at = token.empty() ? std::string::npos : what.find(token);
            at != std::string::npos)
            what.replace(at, token.size(), valueExcerpt(std::string_view(token)).toStdString());
        const auto [line, column] = lineAndColumn(bytes_, position);
        const QString place = placeInTree(root_);
        // Place and message go in through one arg call, so a percent marker inside the first is
        // not replaced by the second.
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                            QStringLiteral("the data is not valid JSON at line %1, column %2%3: %4")
                                .arg(line)
                                .arg(column)
                                .arg(place.isEmpty() ? QString() : QStringLiteral(", in ") + place,
                                     QString::fromStdString(what)));
    }

private:
    // The value read last: the newest entry or member of the innermost open array or object.
    // Nothing where that is not known (a key given twice puts its value where the first was).
    Json* newest() const {
        // With nothing open, the value just started is the root itself.
        if (open_.empty())
            return &root_;
        Json* parent = open_.back();
        if (!parent || parent->empty())
            return nullptr;
        return parent->is_array() ? &parent->back() : &std::prev(parent->end()).value();
    }

    static constexpr std::size_t recordKeys = 16; // an element's keys, the most of any record
    Json& root_;
    const QByteArray& bytes_;
    std::vector<Json*> open_; // the arrays and objects being read, outermost first; or nothing
};

} // namespace

Json parse(const QByteArray& bytes) {
    if (const std::optional<QString> problem = nestingProblem(bytes))
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(), *problem);
    Json root;
    TreeReader reader(root, bytes);
    try {
        // The result can be ignored because a syntax error leaves through the throw in
        // TreeReader::parse_error. That DecodingError is not a Json::exception, so it passes the
        // handler below unchanged.
        Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader);
    } catch (const Json::exception& error) { // what the reader itself throws (sizes no array can take)
        throw DecodingError(DecodingError::Kind::dataCorrupted, QString(),
                            QStringLiteral("the data is not valid JSON (%1)")
                                .arg(valueExcerpt(std::string_view(error.what()))));
    }
    return root;
}

} // namespace json
} // namespace tavrello
