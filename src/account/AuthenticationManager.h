#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace tavrello {

// The sign-in state. Without a sign-in service client (none is configured in this build) the
// application works offline: nothing is contacted, the manager never loads, and starting the
// service set-up falls back to offline use at once.
class AuthenticationManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(
        bool isAuthenticationAvailable READ isAuthenticationAvailable NOTIFY isAuthenticationAvailableChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isOfflineMode READ isOfflineMode NOTIFY isOfflineModeChanged)

public:
    explicit AuthenticationManager(QObject* parent = nullptr);

    bool isLoading() const { return isLoading_; }
    bool isAuthenticationAvailable() const { return isAuthenticationAvailable_; }
    bool isAuthenticated() const { return isAuthenticated_; }
    bool isOfflineMode() const { return isOfflineMode_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // Whether a sign-in service client has been set up.
    bool hasServiceClient() const { return false; }

    // Starts the sign-in service set-up. No client exists, so the service is marked unavailable
    // and the manager continues offline without ever loading.
    void initializeAuthentication();
    // Ends loading and continues without signing in.
    void continueOffline();

signals:
    void isLoadingChanged(bool loading);
    void isAuthenticationAvailableChanged(bool available);
    void isAuthenticatedChanged(bool authenticated);
    void isOfflineModeChanged(bool offline);

protected:
    // For the sign-in service client: the state it reports.
    void setLoading(bool loading);
    void setAuthenticationAvailable(bool available);

private:
    bool isLoading_ = false;
    bool isAuthenticationAvailable_ = true;
    bool isAuthenticated_ = false;
    bool isOfflineMode_ = false;
    std::optional<QString> errorMessage_;
};

} // namespace tavrello
