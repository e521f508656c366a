#pragma once

#include "AppError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace tavrello {

// Writes bytes to a local file atomically (QSaveFile): the old file stays intact when
// anything fails. The error message names the path and the reason.
std::optional<AppError> writeFileAtomically(const QUrl& url, const QByteArray& bytes, const QString& domain,
                                            int code);

} // namespace tavrello
