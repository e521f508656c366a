#pragma once

// The stored-record types and errors without the JSON library itself: headers that only
// name Json in declarations include this one, so that most files never parse the full
// library; the code that builds or reads records includes JsonCoding.h.

#include <QString>
#include <QUrl>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>

namespace tavrello {

// Stored records keep their keys in declared order.
using Json = nlohmann::ordered_json;

// Why a stored record could not be read, with the path of the offending value
// ("elements[2].position").
class DecodingError : public std::runtime_error {
public:
    enum class Kind { keyNotFound, typeMismatch, valueNotFound, dataCorrupted };

    DecodingError(Kind kind, QString codingPath, QString description);

    Kind kind() const { return kind_; }
    const QString& codingPath() const { return codingPath_; }
    const QString& description() const { return description_; }
    // "<path>: <description>", or the description alone for an empty path.
    QString message() const;
    // Puts a parent's key or index in front of the path as the error travels outwards.
    void prependPath(const QString& parent);

private:
    Kind kind_;
    QString codingPath_;
    QString description_;
};

// A value that cannot be written: a number that is not finite has no JSON form.
class EncodingError : public std::runtime_error {
public:
    EncodingError(QString codingPath, QString valueText);

    const QString& codingPath() const { return codingPath_; }
    const QString& valueText() const { return valueText_; }
    QString message() const;
    void prependPath(const QString& parent);

private:
    QString codingPath_;
    QString valueText_;
};

namespace json {

// Text of a UUID in stored records: 36 upper-case characters with hyphens.
QString uuidString(const QUuid& id);
// Reads the canonical 36-character form (either letter case); nothing otherwise.
std::optional<QUuid> parseUuid(const QString& text);
// A URL's absolute text, percent-encoded (file:///home/a/My%20Clip.mov).
QString urlString(const QUrl& url);
// A URL from its absolute text; nothing for an empty or malformed text.
std::optional<QUrl> parseUrl(const QString& text);

} // namespace json
} // namespace tavrello
