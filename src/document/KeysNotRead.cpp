#include "KeysNotRead.h"

#include "JsonCoding.h"

namespace tavrello {

namespace {

struct Comparison {
    QStringList places;
    int limit = 0;

    bool full() const { return places.size() >= limit; }

    void compare(const Json& read, const Json& kept, const QString& place) {
        if (full())
            return;
        if (read.is_object()) {
            for (const auto& [key, value] : read.items()) {
                if (value.is_null())
                    continue;
                const QString inner =
                    (place.isEmpty() ? QString() : place + QLatin1Char('.')) + QString::fromStdString(key);
                const auto found = kept.is_object() ? kept.find(key) : kept.end();
                if (!kept.is_object() || found == kept.end())
                    places << inner;
                else
                    compare(value, *found, inner);
                if (full())
                    return;
            }
            return;
        }
        if (read.is_array() && kept.is_array()) {
            // The reader keeps every entry of a list or refuses the file: a shorter list kept is
            // entries left out all the same.
            if (read.size() > kept.size()) {
                places << QStringLiteral("%1 (%2 of %3 entries)")
                              .arg(place)
                              .arg(read.size() - kept.size())
                              .arg(read.size());
                return;
            }
            for (std::size_t i = 0; i < read.size() && !full(); ++i)
                compare(read[i], kept[i], QStringLiteral("%1[%2]").arg(place).arg(i));
        }
    }
};

} // namespace

QStringList keysNotRead(const QByteArray& bytes, const ProjectData& data, int limit) {
    Comparison comparison;
    comparison.limit = limit;
    try {
        comparison.compare(json::parse(bytes), data.toJson(), QString());
    } catch (const DecodingError&) {
        return {};
    } catch (const EncodingError&) {
        return {};
    }
    return comparison.places;
}

} // namespace tavrello
