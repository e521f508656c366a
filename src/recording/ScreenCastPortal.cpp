#include "recording/ScreenCastPortal.h"

#include "document/ChildProcesses.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace tavrello {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

constexpr uint monitorSource = 1;
constexpr uint hiddenCursor = 1;
constexpr uint embeddedCursor = 2;
// Remembered by the desktop until the user revokes it.
constexpr uint persistUntilRevoked = 2;

QString newToken() {
    return QStringLiteral("tavrello%1").arg(QRandomGenerator::global()->generate());
}

// The bus's error names that mean the portal, or its ScreenCast interface, is not there.
bool isMissingService(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Spawn.ServiceNotFound");
}
bool isMissingInterface(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownProperty") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs");
}

// Hears the Response of one portal request, then goes.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    PortalRequest(const QDBusConnection& bus, std::function<void(uint, const QVariantMap&)> answer)
        : bus_(bus), answer_(std::move(answer)) {}

    bool listen(const QString& path) {
        if (!path_.isEmpty())
            bus_.disconnect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
        path_ = path;
        return bus_.connect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                            SLOT(onResponse(uint, QVariantMap)));
    }
    const QString& path() const { return path_; }

public slots:
    void onResponse(uint response, const QVariantMap& results) {
        bus_.disconnect(QString(), path_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap)));
        deleteLater();
        if (answer_) {
            auto answer = std::move(answer_);
            answer_ = nullptr;
            answer(response, results);
        }
    }

private:
    QDBusConnection bus_;
    QString path_;
    std::function<void(uint, const QVariantMap&)> answer_;
};

bool isNoAnswer(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
           name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
           name == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
}

const int probeLimitMs = int(std::chrono::milliseconds(ScreenCastPortal::stepLimit).count());
// The permission store answers at once; one that does not leaves it unknown whether the desktop
// restores the screen chosen before.
constexpr int restoreLookupLimitMs = 2000;

// Every property of the portal's ScreenCast interface in one call.
QDBusMessage allProperties() {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << screenCastInterface;
    return call;
}

// Asks the bus to start the backend's service (it answers at once when it runs already).
QDBusMessage startService(const ScreenCastBackend& backend) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"));
    call << backend.busName << uint(0);
    return call;
}

// What the portal's answer to allProperties says. True when the backend must be asked after:
// the portal runs without the ScreenCast interface, and its files pick a backend.
bool readProperties(const QDBusMessage& reply, ScreenCastPortalInfo& info) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        info.detail = reply.errorName().isEmpty()
                          ? reply.errorMessage()
                          : reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        // A portal that is there but does not answer is no missing portal: it hangs, or was stopped.
        if (isNoAnswer(reply.errorName())) {
            info.portal = true;
            info.answered = false;
            return false;
        }
        // A portal without the interface answers that it does not know it.
        info.portal = reply.type() == QDBusMessage::ErrorMessage && isMissingInterface(reply.errorName());
        if (!info.portal)
            return false;
        info.backend = screenCastBackend();
        return info.backend.has_value();
    }
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    info.portal = true;
    info.screenCast = properties.contains(QStringLiteral("version"));
    if (!info.screenCast) {
        info.backend = screenCastBackend();
        return info.backend.has_value();
    }
    info.version = properties.value(QStringLiteral("version")).toUInt();
    info.sourceTypes = properties.value(QStringLiteral("AvailableSourceTypes")).toUInt();
    info.cursorModes = properties.value(QStringLiteral("AvailableCursorModes")).toUInt();
    return false;
}

// What the bus said when asked to start the backend.
void readBackendStart(const QDBusMessage& reply, ScreenCastPortalInfo& info) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        info.backendStarts = true;
        return;
    }
    // No service of that name: the backend is not installed where the bus looks.
    if (isMissingService(reply.errorName()))
        return;
    info.backendStarts = false;
    info.backendError = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

bool isWaylandSession(const QProcessEnvironment& environment) {
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE"))
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

QString sessionTypeName(const QProcessEnvironment& environment) {
    if (isWaylandSession(environment))
        return QStringLiteral("wayland");
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (!type.isEmpty())
        return type;
    return environment.value(QStringLiteral("DISPLAY")).isEmpty() ? QStringLiteral("unknown")
                                                                  : QStringLiteral("x11");
}

std::optional<ScreenCastBackend> backendNamedIn(const QString& text) {
    static const QRegularExpression named(
        QStringLiteral(R"(org\.freedesktop\.impl\.portal\.desktop\.(\w+))"));
    const QRegularExpressionMatch match = named.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return ScreenCastBackend{match.captured(1), match.captured(0)};
}

bool asksInStart(const ScreenCastBackend& backend) {
    return backend.name == QLatin1String("gnome") || backend.name == QLatin1String("kde");
}

std::optional<ScreenCastBackend> screenCastBackend(const QProcessEnvironment& environment) {
    QString folder = environment.value(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"));
    if (folder.isEmpty())
        folder = QStringLiteral("/usr/share/xdg-desktop-portal/portals");
    struct PortalFile {
        ScreenCastBackend backend;
        QStringList useIn;
    };
    std::vector<PortalFile> offers;
    const QDir dir(folder);
    // The portal reads them in the order of their names.
    for (const QString& name : dir.entryList({QStringLiteral("*.portal")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        // A key file whose lists end with ';' (which QSettings would read as a comment).
        QString busName;
        QStringList interfaces;
        QStringList useIn;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals <= 0)
                continue;
            const QString key = line.left(equals).trimmed();
            const QStringList values = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (key == QLatin1String("DBusName"))
                busName = values.value(0).trimmed();
            else if (key == QLatin1String("Interfaces"))
                interfaces = values;
            else if (key == QLatin1String("UseIn"))
                useIn = values;
        }
        if (busName.isEmpty() ||
            !interfaces.contains(QStringLiteral("org.freedesktop.impl.portal.ScreenCast")))
            continue;
        offers.push_back({{QFileInfo(name).completeBaseName(), busName}, useIn});
    }
    const QStringList desktops =
        environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& desktop : desktops)
        for (const PortalFile& offer : offers)
            if (offer.useIn.contains(desktop, Qt::CaseInsensitive))
                return offer.backend;
    if (!offers.empty())
        return offers.front().backend;
    return std::nullopt;
}

AppError ScreenCastPortalError::backendFailed(const QString& detail,
                                              const std::optional<ScreenCastBackend>& backend,
                                              std::optional<bool> backendRunning) {
    const QString words = detail.trimmed();
    QString message;
    if (!backend) {
        message =
            QStringLiteral("The desktop could not share the screen") +
            (words.isEmpty() ? QString() : QStringLiteral(": ") + words) +
            QStringLiteral(". Restart the desktop portal (xdg-desktop-portal) or log in again; if it keeps "
                           "failing, install or update your desktop's portal backend "
                           "(xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr).");
    } else {
        const QString program = backend->program();
        QString what;
        if (backendRunning == false)
            what = QStringLiteral("is not running");
        else if (backendRunning == true)
            what = QStringLiteral("answered with an error");
        else
            what = QStringLiteral("failed");
        message = QStringLiteral("The desktop could not share the screen: its portal backend %1 (%2) %3")
                      .arg(program, backend->busName, what) +
                  (words.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(words)) +
                  QStringLiteral(". Restart %1 or log in again; if it keeps failing, install or update %1.")
                      .arg(program);
    }
    return {QString::fromLatin1(domain), failed, message};
}

AppError ScreenCastPortalError::unanswered(const QString& what, const QString& restart) {
    return {QString::fromLatin1(domain), ScreenCastPortalError::notAnswered,
            what + QStringLiteral(
                       " Press Record to try again; if it keeps happening, restart %1 or log in again.")
                       .arg(restart)};
}

AppError ScreenCastPortalError::make(int code, const QString& detail) {
    QString message;
    switch (code) {
    case noPortal:
        message = QStringLiteral("Screen recording in a Wayland session goes through the desktop portal, "
                                 "which is not running. Install xdg-desktop-portal and your desktop's "
                                 "backend (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
                                 "xdg-desktop-portal-wlr), then log in again.");
        break;
    case noScreenCast:
        message = QStringLiteral("The desktop portal cannot share the screen. Install your desktop's portal "
                                 "backend (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
                                 "xdg-desktop-portal-wlr), then log in again.");
        break;
    case refused:
        message = QStringLiteral("Screen recording was not allowed");
        break;
    case cancelled:
        message = QStringLiteral("The screen recording was cancelled");
        break;
    default:
        message = detail.isEmpty() ? QStringLiteral("The desktop could not share the screen")
                                   : QStringLiteral("The desktop could not share the screen: %1").arg(detail);
        break;
    }
    return {QString::fromLatin1(domain), code, message};
}

QString ScreenCastPortal::restoreTokenKey() {
    return QStringLiteral("screenCastRestoreToken");
}

ScreenCastPortal::ScreenCastPortal(const QDBusConnection& bus, QObject* parent,
                                   std::chrono::milliseconds questionLimit)
    : QObject(parent), bus_(bus), questionLimit_(questionLimit) {
    chooserWatch_.setInterval(chooserLook);
    connect(&chooserWatch_, &QTimer::timeout, this, &ScreenCastPortal::lookForChooser);
}

ScreenCastPortal::~ScreenCastPortal() {
    close();
}

ScreenCastPortalInfo ScreenCastPortal::probeNow(const QDBusConnection& bus) {
    ScreenCastPortalInfo info;
    if (!bus.isConnected()) {
        info.detail = QStringLiteral("no session bus");
        return info;
    }
    if (readProperties(bus.call(allProperties(), QDBus::Block, probeLimitMs), info))
        readBackendStart(bus.call(startService(*info.backend), QDBus::Block, probeLimitMs), info);
    return info;
}

void ScreenCastPortal::probe(const QDBusConnection& bus, QObject* context,
                             std::function<void(const ScreenCastPortalInfo&)> answered) {
    if (!bus.isConnected()) {
        ScreenCastPortalInfo info;
        info.detail = QStringLiteral("no session bus");
        QMetaObject::invokeMethod(
            context, [answered, info] { answered(info); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(allProperties(), probeLimitMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [bus, context, watcher, answered](QDBusPendingCallWatcher*) {
                         watcher->deleteLater();
                         auto info = std::make_shared<ScreenCastPortalInfo>();
                         if (!readProperties(watcher->reply(), *info)) {
                             answered(*info);
                             return;
                         }
                         // The portal runs without screen casts: can its backend start at all?
                         auto* started = new QDBusPendingCallWatcher(
                             bus.asyncCall(startService(*info->backend), probeLimitMs), context);
                         QObject::connect(started, &QDBusPendingCallWatcher::finished, context,
                                          [started, info, answered](QDBusPendingCallWatcher*) {
                                              started->deleteLater();
                                              readBackendStart(started->reply(), *info);
                                              answered(*info);
                                          });
                     });
}

std::optional<AppError> ScreenCastPortal::problem(const ScreenCastPortalInfo& info) {
    if (!info.answered)
        return ScreenCastPortalError::unanswered(
            QStringLiteral("The desktop portal (xdg-desktop-portal) did not answer within %1 seconds.")
                .arg(stepLimit.count()),
            QStringLiteral("xdg-desktop-portal"));
    if (!info.portal)
        return ScreenCastPortalError::make(ScreenCastPortalError::noPortal);
    if (!info.screenCast && info.backend && info.backendStarts == false) {
        const QString program = info.backend->program();
        return AppError{
            QString::fromLatin1(ScreenCastPortalError::domain), ScreenCastPortalError::failed,
            QStringLiteral("The desktop portal cannot share the screen: its backend for this desktop, %1, is "
                           "installed but fails to start (%2). Update or reinstall %1 (its error is in the "
                           "desktop's log: journalctl --user), then log in again.")
                .arg(program, info.backendError)};
    }
    if (!info.screenCast && info.backend && info.backendStarts == true)
        return AppError{QString::fromLatin1(ScreenCastPortalError::domain), ScreenCastPortalError::failed,
                        QStringLiteral("The desktop portal started without its screen-sharing backend %1. "
                                       "Restart the desktop portal (xdg-desktop-portal) or log in again.")
                            .arg(info.backend->program())};
    if (!info.screenCast || (info.sourceTypes != 0 && !(info.sourceTypes & monitorSource)))
        return ScreenCastPortalError::make(ScreenCastPortalError::noScreenCast);
    return std::nullopt;
}

void ScreenCastPortal::request(const QString& method, const QVariantList& arguments, QVariantMap options,
                               Answer answer, const QString& notAnswered, std::chrono::milliseconds limit) {
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The request's object is known before the call, so that no answer is missed.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // An answer that comes after the start has ended (failed, or gave up waiting) starts nothing.
    auto* pending = new PortalRequest(
        bus_, [this, answer = std::move(answer)](uint response, const QVariantMap& results) {
            if (started_) {
                answer(response, results);
                return;
            }
            // A session made after the start gave up is closed again.
            const QString late = results.value(QStringLiteral("session_handle")).toString();
            if (!late.isEmpty())
                bus_.asyncCall(QDBusMessage::createMethodCall(portalService, late, sessionInterface,
                                                              QStringLiteral("Close")));
        });
    pending->setParent(this);
    pending->listen(portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);
    // The answer may come before the call's reply is seen (a remembered choice answers at
    // once): the request may be gone by then.
    QPointer<PortalRequest> request(pending);
    // A step that asks no person answers in moments, a person in their own time; one that
    // does not answer has hung in the desktop (a backend that lost PipeWire waits for ever),
    // and the start says so rather than wait for good.
    QTimer::singleShot(limit, pending, [this, notAnswered] {
        const std::optional<ScreenCastBackend> backend = screenCastBackend();
        fail(ScreenCastPortalError::unanswered(
            notAnswered, QStringLiteral("the desktop portal (xdg-desktop-portal) and %1")
                             .arg(backend ? backend->program() : QStringLiteral("its backend"))));
    });
    QDBusMessage call =
        QDBusMessage::createMethodCall(portalService, portalPath, screenCastInterface, method);
    QVariantList all = arguments;
    all << options;
    call.setArguments(all);
    // The call's own reply comes at once from a portal that runs; it is given longer than the
    // step, so that the step's limit says what did not answer.
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call, int(limit.count()) + int(std::chrono::milliseconds(stepLimit).count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, request](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                // A start that already gave up hears nothing more.
                if (!started_)
                    return;
                if (reply.isError()) {
                    if (request)
                        request->deleteLater();
                    const QString name = reply.error().name();
                    const QString words = reply.error().message();
                    // The portal says which of its backends did not answer in its words.
                    if (backendNamedIn(words))
                        fail(failure(words));
                    else if (isMissingService(name))
                        fail(ScreenCastPortalError::make(ScreenCastPortalError::noPortal));
                    else if (isMissingInterface(name))
                        fail(ScreenCastPortalError::make(ScreenCastPortalError::noScreenCast));
                    else
                        fail(failure(words));
                    return;
                }
                // An older portal may name the request's object itself.
                if (request && reply.value().path() != request->path())
                    request->listen(reply.value().path());
            });
}

AppError ScreenCastPortal::failure(const QString& detail) {
    std::optional<ScreenCastBackend> backend = backendNamedIn(detail);
    if (!backend)
        backend = screenCastBackend();
    std::optional<bool> running;
    if (backend && bus_.isConnected() && bus_.interface())
        if (const QDBusReply<bool> registered = bus_.interface()->isServiceRegistered(backend->busName);
            registered.isValid())
            running = registered.value();
    return ScreenCastPortalError::backendFailed(detail, backend, running);
}

void ScreenCastPortal::setStep(Step step) {
    step_ = step;
    if (step_ == Step::none) {
        chooserWatch_.stop();
        childrenSeen_.clear();
        chooserRunning_ = false;
    } else if (backendProcess_ > 0) {
        if (!chooserWatch_.isActive())
            chooserWatch_.start();
        // The backend answers SelectSources once its chooser has ended, which the last look
        // may not have seen: looked at again as the step changes (a chooser that still runs
        // is seen again at once, from when it was first seen).
        chooserRunning_ = false;
        lookForChooser();
    }
    updateWait();
}

void ScreenCastPortal::updateWait() {
    // A dialog or a chooser is named only when the desktop is known to show it: a chooser that
    // runs, or the Start of a backend that shows its dialog there and was given no screen that
    // the desktop restores. Else the desktop shows nothing to answer (it remembered the answer,
    // a chooser set to none picked the screen, or it is stuck) and the start waits on it.
    DesktopWait wait = DesktopWait::none;
    if (step_ != Step::none) {
        wait = DesktopWait::desktop;
        if (chooserRunning_)
            wait = DesktopWait::chooser;
        else if (step_ == Step::starting && backend_ && asksInStart(*backend_) && restoring_ == false)
            wait = DesktopWait::dialog;
    }
    if (wait_ == wait)
        return;
    wait_ = wait;
    emit askingUser(wait);
}

void ScreenCastPortal::lookForChooser() {
    if (step_ == Step::none || looking_)
        return;
    // Every process of the machine is read (a few milliseconds among a few hundred): on a
    // worker, so that the window never waits for it.
    looking_ = true;
    auto* look = new QFutureWatcher<std::vector<qint64>>(this);
    connect(look, &QFutureWatcherBase::finished, this, [this, look] {
        look->deleteLater();
        looking_ = false;
        takeLook(look->result());
    });
    look->setFuture(QtConcurrent::run(runningChildren, backendProcess_));
}

void ScreenCastPortal::takeLook(const std::vector<qint64>& children) {
    if (step_ == Step::none)
        return;
    // A chooser is a program the backend started that has run at least chooserAge: one it
    // tries that is not installed ends at once (xdg-desktop-portal-wlr tries slurp, wofi and
    // bemenu in turn). Looks come late on a busy machine, and then close together: the time
    // each child was first seen decides, not the number of looks.
    const auto now = std::chrono::steady_clock::now();
    std::map<qint64, std::chrono::steady_clock::time_point> seen;
    chooserRunning_ = false;
    for (const qint64 child : children) {
        const auto earlier = childrenSeen_.find(child);
        const auto since = earlier == childrenSeen_.end() ? now : earlier->second;
        seen.emplace(child, since);
        chooserRunning_ = chooserRunning_ || now - since >= chooserAge;
    }
    childrenSeen_ = std::move(seen);
    updateWait();
}

void ScreenCastPortal::fail(const AppError& error) {
    setStep(Step::none);
    // Requests still waiting answer nothing now.
    for (PortalRequest* pending : findChildren<PortalRequest*>(Qt::FindDirectChildrenOnly))
        pending->deleteLater();
    close();
    if (started_) {
        Started started = std::move(started_);
        started_ = nullptr;
        started(error, -1, 0);
    }
}

void ScreenCastPortal::start(bool includeCursor, Started started) {
    started_ = std::move(started);
    includeCursor_ = includeCursor;
    // What the portal offers (its version, the pointer's modes) is asked without blocking the
    // window: a portal that hangs answers nothing.
    probe(bus_, this, [this](const ScreenCastPortalInfo& info) {
        if (!started_)
            return;
        info_ = info;
        if (const std::optional<AppError> missing = problem(info_)) {
            fail(*missing);
            return;
        }
        checkRestoreToken();
    });
}

void ScreenCastPortal::checkRestoreToken() {
    // The portal takes the token out of its permission store as SelectSources asks for the
    // screen again: whether it holds it is asked before. A token it does not hold (a start
    // that never finished leaves none) restores nothing, and the desktop asks again.
    const QString token = info_.version >= 4 ? QSettings().value(restoreTokenKey()).toString() : QString();
    if (token.isEmpty()) {
        restoring_ = false;
        createSession();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    call << QStringLiteral("screencast") << token;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, restoreLookupLimitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher](QDBusPendingCallWatcher*) {
        watcher->deleteLater();
        if (!started_)
            return;
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage)
            restoring_ = true;
        // Without the store, or without the token in it, the portal has nothing to restore.
        else if (reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound") ||
                 isMissingService(reply.errorName()))
            restoring_ = false;
        else
            restoring_.reset();
        createSession();
    });
}

void ScreenCastPortal::cancel() {
    if (started_)
        fail(ScreenCastPortalError::make(ScreenCastPortalError::cancelled));
}

void ScreenCastPortal::createSession() {
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), newToken());
    request(
        QStringLiteral("CreateSession"), {}, options,
        [this](uint response, const QVariantMap& results) {
            if (response != 0) {
                fail(response == 1 ? ScreenCastPortalError::make(ScreenCastPortalError::refused)
                                   : failure({}));
                return;
            }
            sessionPath_ = results.value(QStringLiteral("session_handle")).toString();
            if (sessionPath_.isEmpty()) {
                fail(
                    ScreenCastPortalError::make(ScreenCastPortalError::failed, QStringLiteral("no session")));
                return;
            }
            sessionOpen_ = true;
            bus_.connect(QString(), sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                         SLOT(onSessionClosed(QVariantMap)));
            selectSources();
        },
        QStringLiteral("The desktop portal did not answer within %1 seconds when asked for a screen-sharing "
                       "session.")
            .arg(stepLimit.count()),
        stepLimit);
}

void ScreenCastPortal::selectSources() {
    QVariantMap options;
    options.insert(QStringLiteral("types"), monitorSource);
    options.insert(QStringLiteral("multiple"), false);
    // The pointer is drawn into the pictures when the portal can; else it is left out rather
    // than sent beside them.
    if (includeCursor_ && (info_.cursorModes & embeddedCursor))
        options.insert(QStringLiteral("cursor_mode"), embeddedCursor);
    else if (info_.cursorModes & hiddenCursor)
        options.insert(QStringLiteral("cursor_mode"), hiddenCursor);
    if (info_.version >= 4) {
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        const QString token = QSettings().value(restoreTokenKey()).toString();
        if (!token.isEmpty())
            options.insert(QStringLiteral("restore_token"), token);
    }
    // Some desktops ask the user here: xdg-desktop-portal-wlr runs its chooser (slurp, wofi,
    // bemenu or the one configured) inside SelectSources, where GNOME's and KDE's backends ask
    // in Start. A person answers in their own time, up to questionLimit_, and may give the
    // start up meanwhile; a desktop that asks nothing here answers at once. The backend's
    // process is asked of the bus, to see the chooser it starts.
    backend_ = screenCastBackend();
    if (backend_ && bus_.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        call << backend_->busName;
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, probeLimitMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher](QDBusPendingCallWatcher*) {
            watcher->deleteLater();
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError() || reply.value() == 0)
                return;
            backendProcess_ = qint64(reply.value());
            if (step_ != Step::none && !chooserWatch_.isActive()) {
                chooserWatch_.start();
                lookForChooser();
            }
        });
    }
    setStep(Step::selecting);
    request(
        QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(sessionPath_))}, options,
        [this](uint response, const QVariantMap&) {
            if (response != 0) {
                fail(response == 1 ? ScreenCastPortalError::make(ScreenCastPortalError::refused)
                                   : failure({}));
                return;
            }
            startSession();
        },
        QStringLiteral("The desktop did not answer within %1 seconds when asked which screen to share.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(questionLimit_).count()),
        questionLimit_);
}

void ScreenCastPortal::startSession() {
    // The desktop asks the user here (GNOME's and KDE's backends, unless they restore the
    // screen chosen before), or asked in SelectSources already: a person answers, in their own
    // time, up to questionLimit_. A desktop that is stuck (xdg-desktop-portal-wlr that lost
    // PipeWire waits here for good) shows nothing.
    setStep(Step::starting);
    // No parent window is named: the application may not be a Wayland client of the desktop.
    request(
        QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()}, {},
        [this](uint response, const QVariantMap& results) {
            setStep(Step::none);
            if (response != 0) {
                fail(response == 1 ? ScreenCastPortalError::make(ScreenCastPortalError::refused)
                                   : failure({}));
                return;
            }
            const QString token = results.value(QStringLiteral("restore_token")).toString();
            if (!token.isEmpty())
                QSettings().setValue(restoreTokenKey(), token);
            // streams: a(ua{sv}), the node of each shared source and its properties.
            std::optional<uint32_t> node;
            const QDBusArgument streams = results.value(QStringLiteral("streams")).value<QDBusArgument>();
            if (streams.currentType() == QDBusArgument::ArrayType) {
                streams.beginArray();
                while (!streams.atEnd()) {
                    uint id = 0;
                    QVariantMap properties;
                    streams.beginStructure();
                    streams >> id >> properties;
                    streams.endStructure();
                    if (!node)
                        node = id;
                }
                streams.endArray();
            }
            if (!node) {
                fail(ScreenCastPortalError::make(ScreenCastPortalError::failed,
                                                 QStringLiteral("no screen was shared")));
                return;
            }
            openRemote(*node);
        },
        QStringLiteral("The desktop did not answer within %1 seconds when asked to share the screen.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(questionLimit_).count()),
        questionLimit_);
}

void ScreenCastPortal::openRemote(uint32_t nodeId) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, screenCastInterface,
                                                       QStringLiteral("OpenPipeWireRemote"));
    call << QVariant::fromValue(QDBusObjectPath(sessionPath_)) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call, int(std::chrono::milliseconds(stepLimit).count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, nodeId](QDBusPendingCallWatcher*) {
                watcher->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                if (!started_)
                    return;
                // The portal asks PipeWire for the remote: no reply in time is PipeWire not answering.
                if (reply.isError() && reply.error().type() == QDBusError::NoReply) {
                    fail(ScreenCastPortalError::unanswered(
                        QStringLiteral("The desktop portal did not open the screen's PipeWire stream within "
                                       "%1 seconds.")
                            .arg(stepLimit.count()),
                        QStringLiteral("PipeWire")));
                    return;
                }
                if (reply.isError() || !reply.value().isValid()) {
                    fail(failure(reply.error().message()));
                    return;
                }
                // The reply's descriptor closes with it: the caller gets a copy of its own.
                const int fd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
                if (fd < 0) {
                    fail(ScreenCastPortalError::make(ScreenCastPortalError::failed,
                                                     QStringLiteral("no PipeWire remote")));
                    return;
                }
                if (started_) {
                    Started started = std::move(started_);
                    started_ = nullptr;
                    started(std::nullopt, fd, nodeId);
                } else {
                    ::close(fd);
                }
            });
}

void ScreenCastPortal::close() {
    if (!sessionOpen_)
        return;
    sessionOpen_ = false;
    bus_.disconnect(QString(), sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, sessionPath_, sessionInterface,
                                                       QStringLiteral("Close"));
    bus_.asyncCall(call);
}

void ScreenCastPortal::onSessionClosed(const QVariantMap&) {
    if (!sessionOpen_)
        return;
    sessionOpen_ = false;
    bus_.disconnect(QString(), sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                    SLOT(onSessionClosed(QVariantMap)));
    // Closed before it was started: the desktop's own way of saying no.
    if (started_)
        fail(ScreenCastPortalError::make(ScreenCastPortalError::refused));
    emit closed();
}

} // namespace tavrello

#include "ScreenCastPortal.moc"
