#pragma once

#include "JsonTypes.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tavrello {
namespace json {

// An empty object with room for n keys (records are written key by key).
inline Json object(std::size_t keyCount) {
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(keyCount);
    return out;
}

// The deepest nesting of arrays and objects a JSON text may have to be read: project files,
// the stored project lists and drag payloads. The records nest five levels at most (a project
// file: the document, its tracks, a track, its keyframes, a keyframe); the tree of a deeper
// text is walked recursively when it is copied or written, and 50,000 levels in 100 KB would
// exhaust the stack. Deeper texts are refused before any tree is built.
inline constexpr int maxNestingDepth = 64;

// Why the JSON text nests arrays and objects deeper than maxNestingDepth, or nothing. Scans
// the bytes alone (brackets inside strings do not count); says nothing about other faults.
std::optional<QString> nestingProblem(const QByteArray& bytes);

// The JSON text as a tree. Throws DecodingError (dataCorrupted) for a text nested deeper
// than maxNestingDepth, found before parsing, and for text that is not JSON or holds a
// number out of range.
Json parse(const QByteArray& bytes);

// Writing. A non-finite number throws EncodingError with the key as path.
Json number(double value, const char* key);
Json string(const QString& text);
// The canonical upper-case text of a UUID.
Json uuid(const QUuid& id);

// Reading from an object. Missing keys, nulls and wrong JSON types throw DecodingError
// naming the key. Numbers that are not finite (1e999 overflows to infinity) are refused.
const Json& member(const Json& object, const char* key);
// Nothing when the key is absent or null, as optional fields read.
const Json* optionalMember(const Json& object, const char* key);
void requireObject(const Json& value, const QString& what);

double toNumber(const Json& value, const char* key);
QString toString(const Json& value, const char* key);
bool toBool(const Json& value, const char* key);
const Json& toArray(const Json& value, const char* key);

double readNumber(const Json& object, const char* key);
QString readString(const Json& object, const char* key);
bool readBool(const Json& object, const char* key);
QUuid readUuid(const Json& object, const char* key);
// A required URL text; an empty or malformed text is data corruption.
QUrl readUrl(const Json& object, const char* key);
std::optional<double> readOptionalNumber(const Json& object, const char* key);
std::optional<QString> readOptionalString(const Json& object, const char* key);

// Decodes every entry of the array under key with decode; an error names the index.
template <class T, class Decode>
std::vector<T> readArray(const Json& object, const char* key, Decode decode) {
    const Json& array = toArray(member(object, key), key);
    std::vector<T> out;
    out.reserve(array.size());
    std::size_t index = 0;
    for (const Json& entry : array) {
        try {
            out.push_back(decode(entry));
        } catch (DecodingError& error) {
            error.prependPath(QString::fromLatin1(key) + QLatin1Char('[') + QString::number(index) +
                              QLatin1Char(']'));
            throw;
        }
        ++index;
    }
    return out;
}

// Encodes one value of an array under key, naming its place in an error.
template <class Value, class Encode>
Json writeItem(const Value& value, const char* key, std::size_t index, Encode& encode) {
    try {
        return encode(value);
    } catch (EncodingError& error) {
        error.prependPath(QString::fromLatin1(key) + QLatin1Char('[') + QString::number(index) +
                          QLatin1Char(']'));
        throw;
    }
}

// Encodes every value with encode into an array stored under key; an error names the index.
template <class Range, class Encode> Json writeArray(const Range& values, const char* key, Encode encode) {
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(std::size(values));
    std::size_t index = 0;
    for (const auto& value : values)
        array.push_back(writeItem(value, key, index++, encode));
    return array;
}

// Appends to text what writeArray(values, key, encode).dump() gives, one value at a time:
// the values' trees are never all held at once.
template <class Range, class Encode>
void appendCompactArray(std::string& text, const Range& values, const char* key, Encode encode) {
    text += '[';
    std::size_t index = 0;
    for (const auto& value : values) {
        if (index > 0)
            text += ',';
        text += writeItem(value, key, index++, encode).dump();
    }
    text += ']';
}

// Encodes a nested record under key, naming the key in an error.
template <class Encode> Json writeNested(const char* key, Encode encode) {
    try {
        return encode();
    } catch (EncodingError& error) {
        error.prependPath(QString::fromLatin1(key));
        throw;
    }
}

} // namespace json
} // namespace tavrello
