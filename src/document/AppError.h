#pragma once

#include <QString>

namespace tavrello {

// An error that reaches the user: the component that raised it, a small code and a
// message fit to show in an alert.
struct AppError {
    QString domain;
    int code = 0;
    QString message;

    friend bool operator==(const AppError&, const AppError&) = default;
};

// An error of the application's own domain, "Tavrello".
inline AppError tavrelloError(int code, const QString& message) {
    return AppError{QStringLiteral("Tavrello"), code, message};
}

} // namespace tavrello
