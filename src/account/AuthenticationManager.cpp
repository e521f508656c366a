#include "account/AuthenticationManager.h"

#include <QLoggingCategory>

namespace tavrello {

Q_LOGGING_CATEGORY(lcAuthentication, "com.app.Tavrello.AuthenticationManager")

AuthenticationManager::AuthenticationManager(QObject* parent) : QObject(parent) {}

void AuthenticationManager::initializeAuthentication() {
    qCInfo(lcAuthentication) << "No sign-in service is configured; continuing offline.";
    setAuthenticationAvailable(false);
    continueOffline();
}

void AuthenticationManager::continueOffline() {
    if (!isOfflineMode_) {
        isOfflineMode_ = true;
        emit isOfflineModeChanged(true);
    }
    setLoading(false);
    errorMessage_.reset();
}

void AuthenticationManager::setLoading(bool loading) {
    if (isLoading_ == loading)
        return;
    isLoading_ = loading;
    emit isLoadingChanged(loading);
}

void AuthenticationManager::setAuthenticationAvailable(bool available) {
    if (isAuthenticationAvailable_ == available)
        return;
    isAuthenticationAvailable_ = available;
    emit isAuthenticationAvailableChanged(available);
}

} // namespace tavrello
