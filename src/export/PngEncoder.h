#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace tavrello {

// Encodes an image as an 8-bit RGBA PNG. Rows are stored unfiltered and deflated at
// zlib's default level: for flat synthetic pictures that is as small as adaptive
// filtering and costs far less time. Premultiplied colours are made straight. Nothing
// when the image is null or libpng fails. Safe to call from several threads at once.
std::optional<QByteArray> encodePng(const QImage& image);

} // namespace tavrello
