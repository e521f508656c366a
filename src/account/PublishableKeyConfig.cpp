/*
 * Looks up the sign-in service's publishable key in a property-list file beside the application.
 * parsePlist() walks the XML with one stream reader, which readDict() and readValue() share as
 * they call each other for nested values. Each starts on a start element and, on success, leaves
 * the reader at that element's end. An instance parses its file at the first lookup and answers
 * later ones from the map it kept, so a failed read also lasts as long as the instance.
 */
#include "account/PublishableKeyConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QXmlStreamReader>

namespace tavrello {

Q_LOGGING_CATEGORY(lcConfig, "com.app.Tavrello.Config")

namespace {

// Reads the value whose start element the reader stands on; none for an element that is not
// a property-list value or is malformed.
std::optional<QVariant> readValue(QXmlStreamReader& xml);

// Reads key and value pairs up to the dictionary's end element. A key with no value after it gives
// none, and so does one bad value at any depth. A key that occurs twice keeps its later value.
// Broken or cut-off XML also ends the loop, so the outermost caller has to check hasError().
std::optional<QVariant> readDict(QXmlStreamReader& xml) {
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return std::nullopt; // a key that is not text
        const QString key = xml.readElementText();
        if (xml.hasError() || !xml.readNextStartElement())
            return std::nullopt;
        const std::optional<QVariant> value = readValue(xml);
        if (!value)
            return std::nullopt;
        map.insert(key, *value);
    }
    return QVariant(map);
}

std::optional<QVariant> readValue(QXmlStreamReader& xml) {
    const QStringView name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml);
    if (name == QLatin1String("array")) {
        QVariantList list;
        while (xml.readNextStartElement()) {
            const std::optional<QVariant> value = readValue(xml);
            if (!value)
                return std::nullopt;
            list.append(*value);
        }
        return QVariant(list);
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        xml.skipCurrentElement();
        return QVariant(value);
    }
    // name is a view into the reader's buffer and does not outlast its next step, so the tag is
    // copied before the text is read.
    const QString tag = name.toString();
    const QString text = xml.readElementText();
    if (xml.hasError())
        return std::nullopt;
    if (tag == QLatin1String("string"))
        return QVariant(text);
    if (tag == QLatin1String("integer")) {
        // The whole text must be a decimal number that fits 64 bits: " 42 " gives 42, while "4.5"
        // and "0x1F" give none.
        bool ok = false;
        const qlonglong value = text.trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (tag == QLatin1String("real")) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (tag == QLatin1String("date")) {
        const QDateTime value = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        return value.isValid() ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (tag == QLatin1String("data"))
        return QVariant(QByteArray::fromBase64(text.toLatin1()));
    return std::nullopt;
}

} // namespace

PublishableKeyConfig::PublishableKeyConfig(QString plistPath) : path_(std::move(plistPath)) {}

PublishableKeyConfig& PublishableKeyConfig::shared() {
    // Built at the first call, which must come after the QCoreApplication exists because the path
    // starts from the executable's folder.
    static PublishableKeyConfig config(QDir(resourcesFolder()).filePath(QStringLiteral("Config.plist")));
    return config;
}

QString PublishableKeyConfig::resourcesFolder() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/tavrello"));
}

std::optional<QVariantMap> PublishableKeyConfig::parsePlist(const QByteArray& data) {
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("dict"))
        return std::nullopt;
    const std::optional<QVariant> root = readDict(xml);
    if (!root || xml.hasError())
        return std::nullopt;
    return root->toMap();
}

const QVariantMap& PublishableKeyConfig::configDictionary() {
    // Threads that arrive during the first read wait for it, so the map no longer changes once a
    // reference to it is handed out.
    std::call_once(loaded_, [this] {
        QFile file(path_);
        std::optional<QVariantMap> map;
        if (file.open(QIODevice::ReadOnly))
            map = parsePlist(file.readAll());
        if (map) {
            dictionary_ = *map;
        } else {
            qCWarning(lcConfig).noquote()
                << "Warning: Config.plist not found. Authentication will be unavailable.";
        }
    });
    return dictionary_;
}

std::optional<QString> PublishableKeyConfig::publishableKeyFromConfig() {
    const QVariantMap& map = configDictionary();
    const QVariant value = map.value(QLatin1String(keyName));
    // The type is checked first because toString() would turn a number such as 42 into text and
    // pass it off as a key.
    if (value.typeId() == QMetaType::QString) {
        const QString key = value.toString();
        if (!key.isEmpty() && key != QLatin1String(placeholder))
            return key;
    }
    qCWarning(lcConfig).noquote()
        << "Warning: ClerkPublishableKey not configured in Config.plist. Authentication will be unavailable.";
    return std::nullopt;
}

} // namespace tavrello
