#pragma once

// The editor's log category and the texts its log lines write values in.

#include <QLoggingCategory>
#include <QString>

namespace tavrello {

Q_DECLARE_LOGGING_CATEGORY(lcCanvas)

inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace tavrello
