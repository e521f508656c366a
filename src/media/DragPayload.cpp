/*
 * Turns a media asset into the JSON text a drag carries, and reads such text back. Going out,
 * fromMediaAsset copies the asset's fields, encode writes them and makeDragMimeData puts the bytes
 * beside the file URL. Coming in, decode accepts a record whole or not at all, so a caller never
 * gets a partly filled payload.
 */
#include "media/DragPayload.h"

#include "document/JsonCoding.h"
#include "document/NumberText.h"

#include <QLoggingCategory>
#include <cmath>

namespace tavrello {

namespace {
Q_LOGGING_CATEGORY(lcDragPayload, "com.app.Tavrello.DragPayload", QtInfoMsg)
}

DragPayload DragPayload::fromMediaAsset(const MediaAsset& asset) {
    DragPayload payload;
    payload.name = asset.name;
    payload.type = MediaAsset::rawValue(asset.type);
    payload.url = json::urlString(asset.url);
    payload.duration = asset.duration;
    if (asset.width && asset.height) {
        payload.width = asset.width;
        payload.height = asset.height;
    }
    return payload;
}

namespace {

std::optional<QString> requiredText(const Json& object, const char* key) {
    const auto it = object.find(key);
    // An empty string passes; only a missing key or a value that is not a string is refused.
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Absent and null both read as no value; any other non-number fails the whole record.
bool optionalNumber(const Json& object, const char* key, std::optional<double>& out) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_number())
        return false;
    out = it->get<double>();
    return true;
}

} // namespace

std::optional<DragPayload> DragPayload::decode(const QByteArray& data) {
    // Checked before parsing, so text nested too deeply never reaches the parser.
    if (const std::optional<QString> problem = json::nestingProblem(data)) {
        qCWarning(lcDragPayload).noquote() << "⚠️ A dragged media record was refused:" << *problem;
        return std::nullopt;
    }
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // next test catches.
    const Json object = Json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    DragPayload payload;
    const auto name = requiredText(object, "name");
    const auto type = requiredText(object, "type");
    const auto url = requiredText(object, "url");
    if (!name || !type || !url)
        return std::nullopt;
    payload.name = *name;
    payload.type = *type;
    payload.url = *url;
    if (!optionalNumber(object, "duration", payload.duration) ||
        !optionalNumber(object, "width", payload.width) || !optionalNumber(object, "height", payload.height))
        return std::nullopt;
    return payload;
}

std::optional<QByteArray> DragPayload::encode() const {
    Json object = Json::object();
    object["name"] = name.toStdString();
    object["type"] = type.toStdString();
    object["url"] = url.toStdString();
    const std::pair<const char*, const std::optional<double>*> numbers[] = {
        {"duration", &duration}, {"width", &width}, {"height", &height}};
    for (const auto& [key, value] : numbers) {
        if (!value->has_value())
            continue;
        // Infinity and NaN fail the whole record, so no payload goes out with a number silently
        // dropped.
        if (!std::isfinite(**value))
            return std::nullopt;
        object[key] = **value;
    }
    // The object is written out by hand because the numbers must go through numberText instead of
    // the JSON library's own formatting. Keys and strings still use dump, which does the quoting
    // and escaping.
    std::string out = "{";
    for (const auto& [key, value] : object.items()) {
        // Anything longer than the opening brace means a member has already been written, so a
        // comma is due.
        if (out.size() > 1)
            out += ',';
        out += Json(key).dump();
        out += ':';
        if (value.is_number()) {
            std::string number = numberText(value.get<double>());
            // "1920.0" loses its last two characters and becomes "1920", while "12.5" stays as it
            // is.
            if (number.ends_with(".0"))
                number.resize(number.size() - 2);
            out += number;
        } else {
            out += value.dump();
        }
    }
    out += '}';
    // A slash can only stand inside a string here: numbers and the punctuation have none.
    QByteArray bytes = QByteArray::fromStdString(out);
    // JSON reads "\/" as a plain slash, so "a/b" is sent as "a\/b" and decodes to "a/b" again.
    bytes.replace('/', "\\/");
    return bytes;
}

// The result has no parent: the caller owns it until it is handed on, for example to a QDrag,
// which then takes ownership.
QMimeData* makeDragMimeData(const MediaAsset& asset) {
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"),
                  DragPayload::fromMediaAsset(asset).encode().value_or(QByteArray()));
    data->setUrls({asset.url});
    return data;
}

} // namespace tavrello
