#pragma once

#include "document/MediaAsset.h"

#include <optional>

namespace tavrello::test {

// An asset of the given kind named name, pointing at /media/<name> (a file that does not exist).
inline MediaAsset mediaAsset(const QString& name, MediaAsset::MediaType type,
                             std::optional<double> duration = std::nullopt, double dateAdded = 0) {
    MediaAsset a;
    a.id = QUuid::createUuid();
    a.name = name;
    a.type = type;
    a.url = QUrl::fromLocalFile(QStringLiteral("/media/") + name);
    a.duration = duration;
    a.dateAdded = Date{dateAdded};
    return a;
}

} // namespace tavrello::test
