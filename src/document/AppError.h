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

} // namespace tavrello
