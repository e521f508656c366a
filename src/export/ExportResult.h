#pragma once

#include "document/AppError.h"

#include <utility>
#include <variant>

namespace tavrello {

// The outcome of an export step: its value, or the error that reaches the user.
template <class T> class ExportResult {
public:
    ExportResult(T value) : outcome_(std::move(value)) {}
    ExportResult(AppError error) : outcome_(std::move(error)) {}

    bool ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<0>(outcome_); }
    T& value() { return std::get<0>(outcome_); }
    const AppError& error() const { return std::get<1>(outcome_); }

private:
    std::variant<T, AppError> outcome_;
};

// What every export path reports when its caller cancelled it.
inline AppError exportCancelledError() {
    return AppError{QStringLiteral("ExportCoordinator"), 4, QStringLiteral("Export cancelled by user")};
}

} // namespace tavrello
