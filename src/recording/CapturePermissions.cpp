/*
 * Finds the camera, microphone and X11 screens that recordings can use and tests access by opening
 * them, so an answer holds for the moment it was given. Callers get the process-wide provider from
 * shared(); its checks build on cameraInput(), microphoneInput() and displayName(), which read the
 * settings or the environment afresh on each call. An input from the settings comes before the
 * device defaults, and a generated graph must first pass generatedSourceProblem(). Failed camera
 * and display opens are sorted into CaptureProblem codes where the cause can be told. The provider
 * slot, guarded by a mutex, is the state that callers share.
 */
#include "recording/CapturePermissions.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tavrello {

namespace {

// Guards the slot below. shared() and setShared() hold it for as long as they use the reference
// that providerSlot() returns.
std::mutex providerMutex;
std::shared_ptr<CapturePermissions>& providerSlot() {
    static std::shared_ptr<CapturePermissions> provider;
    return provider;
}

// Why a generated source named in the settings may not be recorded, or nothing (also when the
// settings name none). The settings are where text from outside reaches the capture inputs:
// a graph there may be nothing but a generated test source, never one that reads a file.
std::optional<QString> refusedConfiguredGraph(const char* formatKey, const char* inputKey) {
    // The graph is looked at only when the format is exactly "lavfi"; under another format the
    // input text is a device or source name and is not judged here.
    const QSettings settings;
    if (settings.value(QLatin1String(formatKey)).toString() != QLatin1String("lavfi"))
        return std::nullopt;
    const QString graph = settings.value(QLatin1String(inputKey)).toString();
    // The key's prefix decides the media: "microphoneInputFormat" is held to sound sources,
    // "cameraInputFormat" to pictures.
    const SourceMedia media = QLatin1String(formatKey).startsWith(QLatin1String("microphone"))
                                  ? SourceMedia::sound
                                  : SourceMedia::pictures;
    return graph.isEmpty() ? std::nullopt : generatedSourceProblem(graph, media);
}

// An input chosen in the settings, when it names a format allowed for this kind of device
// (and, for a generated source, one that reads nothing).
std::optional<CaptureInput> configuredInput(const char* formatKey, const char* inputKey,
                                            std::initializer_list<const char*> formats) {
    // A refused graph gives the same empty result as no setting, so cameraInput() goes on to its
    // device scan and microphoneInput() to the default source. cameraProblem() asks
    // refusedConfiguredGraph() itself to tell the two cases apart.
    const QSettings settings;
    const QString format = settings.value(QLatin1String(formatKey)).toString();
    const QString url = settings.value(QLatin1String(inputKey)).toString();
    // Format and input count only as a pair; with either one empty the setting is treated as
    // absent.
    if (format.isEmpty() || url.isEmpty())
        return std::nullopt;
    for (const char* allowed : formats) {
        if (format == QLatin1String(allowed)) {
            if (format == QLatin1String("lavfi")) {
                if (refusedConfiguredGraph(formatKey, inputKey))
                    return std::nullopt;
                return CaptureInput::lavfi(url,
                                           QLatin1String(formatKey).startsWith(QLatin1String("microphone")));
            }
            if (format == QLatin1String("pulse"))
                return CaptureInput::pulseSource(url);
            // With the lists the two callers pass, only "v4l2" gets this far; its device path is
            // taken as written, with no options.
            return CaptureInput{format, url, {}};
        }
    }
    return std::nullopt;
}

// Whether a Video4Linux node captures pictures (metadata nodes and outputs do not). A node
// that exists but may not be opened still counts: it is a camera this user may not use.
bool isCaptureDevice(const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    // O_NONBLOCK keeps the open from waiting on the device, and O_CLOEXEC keeps the descriptor out
    // of programs started meanwhile.
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM;
    v4l2_capability caps{};
    bool capture = false;
    if (::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
        // capabilities describes the whole physical device, device_caps just the opened node. A
        // camera with a separate metadata node reports video capture in capabilities for both
        // nodes, so the node's own flags must be used when the driver supplies them.
        const uint32_t device =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        // Drivers with the multi-planar interface set only the second flag, so either one counts.
        capture = device & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
    }
    ::close(fd);
    return capture;
}

// Owns one connection for the length of a scope, so that each return path disconnects. Keep it a
// local and do not copy it, since each object disconnects the pointer it holds.
struct XcbConnection {
    xcb_connection_t* connection = nullptr;
    explicit XcbConnection(const QString& display) {
        if (display.isEmpty())
            return;
        // xcb_connect returns an object even when connecting fails. That is why ok() asks for the
        // error instead of trusting the pointer, and why the destructor disconnects failed
        // connections too.
        connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    }
    ~XcbConnection() {
        if (connection)
            xcb_disconnect(connection);
    }
    bool ok() const { return connection && !xcb_connection_has_error(connection); }
};

// Sets the domain that CaptureProblem::isMissing() compares, so errors with the code missing are
// recognised by callers.
AppError captureProblem(int code, const QString& message) {
    return {QLatin1String(CaptureProblem::domain), code, message};
}

// Whether an X server listens at the local display ":N" (its socket, abstract or in
// /tmp/.X11-unix); nothing for a display on another host, which is not looked at.
std::optional<bool> localXServerListens(const QString& display) {
    // The host is what stands before the last colon: ":1.0" and "unix:1" are local, while
    // "localhost:10.0" has a host and gives nothing, even though it may mean this machine.
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? QString() : display.left(colon);
    if (colon < 0 || (!host.isEmpty() && host != QLatin1String("unix")))
        return std::nullopt;
    bool ok = false;
    // Takes the part between colon and dot, so ":1.0" gives 1. Text that is no number cannot name
    // a local socket and counts as not listening.
    const int number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0).toInt(&ok);
    if (!ok)
        return false;
    // At most 27 characters even for the longest int, which fits sun_path with its leading or
    // closing zero byte.
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Without a socket nothing was learned about the server, so the answer is unknown, not
        // false.
        if (fd < 0)
            return std::nullopt;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // On Linux a zero first byte in sun_path marks an abstract name, so the text starts one
        // byte later; the zeroed address supplies that byte.
        const int offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
        // Each byte within the length belongs to an abstract name, so a closing zero must not be
        // counted there, while the file path includes its own. For ":1" the path has 17 characters
        // and sun_path starts at 2: 2+1+17+0 and 2+0+17+1 both give 20.
        const auto length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        // Connecting is enough: no X11 handshake is made, so a server that would turn this user
        // away still counts as listening.
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        ::close(fd);
        if (connected)
            return true;
    }
    return false;
}

// The display part of a display name (":1" of ":1.0"), to which a screen number is added.
QString displayWithoutScreen(const QString& display) {
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    // Searches from the colon on, so dots in a host name do not count: "my.host:1.0" becomes
    // "my.host:1".
    const int dot = display.indexOf(QLatin1Char('.'), colon < 0 ? 0 : colon);
    return dot < 0 ? display : display.left(dot);
}

} // namespace

// Creates the system provider on first use, under the lock so that two threads cannot make two.
// The caller's copy keeps its provider alive even if setShared() replaces it meanwhile.
std::shared_ptr<CapturePermissions> CapturePermissions::shared() {
    std::lock_guard lock(providerMutex);
    std::shared_ptr<CapturePermissions>& slot = providerSlot();
    if (!slot)
        slot = std::make_shared<SystemCapturePermissions>();
    return slot;
}

// Passing null brings the system provider back at the next shared(). If the slot held the last
// reference, the old provider is destroyed while the mutex is held, so its destructor must not
// call shared() or setShared().
void CapturePermissions::setShared(std::shared_ptr<CapturePermissions> provider) {
    std::lock_guard lock(providerMutex);
    providerSlot() = std::move(provider);
}

// The screen number is what displayWithoutScreen() cuts off, less the dot: for ":0.1" the base has
// 2 characters and mid(3) gives "1". Text that is no number gives 0.
uint32_t mainDisplayID(const QString& displayName) {
    const QString base = displayWithoutScreen(displayName);
    return base.size() < displayName.size() ? displayName.mid(base.size() + 1).toUInt() : 0;
}

QStringList displayLines(const QString& prefix, const ShareableContent& content) {
    QStringList lines;
    for (int i = 0; i < content.displays.size(); ++i) {
        const ShareableDisplay& d = content.displays[i];
        // The first number is the position in the list, the ID the provider's own. The prefix is
        // joined after the arguments are filled in, so a "%1" inside it stays as it is.
        lines << prefix + QStringLiteral("Display %1: ID=%2, Size=%3x%4")
                              .arg(i)
                              .arg(d.displayID)
                              .arg(d.width)
                              .arg(d.height);
    }
    return lines;
}

QString cameraName(const CaptureInput& camera) {
    if (camera.format == QLatin1String("lavfi")) {
        // The source filter that makes the pictures, without its options and the filters after it.
        const QString source = camera.url.section(QRegularExpression(QStringLiteral("[=,]")), 0, 0).trimmed();
        return QStringLiteral("Generated picture (%1)").arg(source);
    }
    if (camera.format == QLatin1String("v4l2")) {
        QString name;
        const int fd = ::open(camera.url.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            v4l2_capability caps{};
            if (::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
                const auto* card = reinterpret_cast<const char*>(caps.card);
                // card is a fixed-size array, so the length search is bounded by it and does not
                // depend on a closing zero.
                name = QString::fromUtf8(card, qsizetype(::strnlen(card, sizeof caps.card))).trimmed();
            }
            ::close(fd);
        }
        if (!name.isEmpty())
            return name;
    }
    return camera.url;
}

QString authorizationStatusText(AuthorizationStatus status) {
    // There is no default label: a value outside the enumerators matches no case and reaches the
    // return below, which shows its number.
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return QStringLiteral("not determined");
    case AuthorizationStatus::restricted:
        return QStringLiteral("restricted");
    case AuthorizationStatus::denied:
        return QStringLiteral("denied");
    case AuthorizationStatus::authorized:
        return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown (%1)").arg(int(status));
}

std::optional<CaptureInput> SystemCapturePermissions::cameraInput() {
    if (auto configured = configuredInput("cameraInputFormat", "cameraInput", {"v4l2", "lavfi"}))
        return configured;
    // The lowest-numbered match wins. Numbers may have gaps, so an absent node is skipped and does
    // not end the search. A node this user may not open matches too, which lets cameraStatus() and
    // cameraProblem() report the refusal instead of finding no camera.
    for (int i = 0; i < 64; ++i) {
        const QString path = QStringLiteral("/dev/video%1").arg(i);
        if (::access(path.toLocal8Bit().constData(), F_OK) == 0 && isCaptureDevice(path))
            return CaptureInput::v4l2Camera(path);
    }
    return std::nullopt;
}

AuthorizationStatus SystemCapturePermissions::cameraStatus() {
    const std::optional<CaptureInput> camera = cameraInput();
    if (!camera)
        return AuthorizationStatus::denied;
    // A generated source has no device whose permissions could be tested.
    if (camera->format != QLatin1String("v4l2"))
        return AuthorizationStatus::authorized;
    const int fd = ::open(camera->url.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return AuthorizationStatus::authorized;
    }
    // denied stands for missing permission; other failures, such as a device that has gone or is
    // busy, give restricted.
    return errno == EACCES || errno == EPERM ? AuthorizationStatus::denied : AuthorizationStatus::restricted;
}

std::optional<AppError> SystemCapturePermissions::cameraProblem() {
    // Must come before cameraInput(), which passes over a refused graph silently and may return a
    // device in its place.
    if (const std::optional<QString> refused = refusedConfiguredGraph("cameraInputFormat", "cameraInput"))
        return captureProblem(
            CaptureProblem::unusable,
            QStringLiteral("The camera set in the settings cannot be used: %1.").arg(*refused));
    const std::optional<CaptureInput> camera = cameraInput();
    if (!camera || camera->format != QLatin1String("v4l2"))
        return std::nullopt;
    const int fd = ::open(camera->url.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Saved at once, because the calls that build the messages below may change errno.
    const int error = errno;
    // ENOENT means there is no such node; ENODEV and ENXIO mean the node is there with no device
    // behind it. Both are reported as a missing camera.
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return captureProblem(CaptureProblem::missing,
                              QStringLiteral("The camera %1 does not exist. Connect it, or choose another "
                                             "camera in the settings.")
                                  .arg(camera->url));
    if (error == EACCES || error == EPERM)
        return captureProblem(CaptureProblem::refused,
                              QStringLiteral("Camera access denied: this user may not open %1. On most Linux "
                                             "systems cameras belong to the \"video\" group; ask your "
                                             "administrator to add you to it, then log in again.")
                                  .arg(camera->url));
    return captureProblem(CaptureProblem::unusable,
                          QStringLiteral("The camera %1 cannot be opened: %2")
                              .arg(camera->url, QString::fromLocal8Bit(std::strerror(error))));
}

void SystemCapturePermissions::requestCameraAccess(std::function<void(bool)> answer) {
    // No prompt exists here: the answer is whether the camera opens.
    if (answer)
        answer(cameraStatus() == AuthorizationStatus::authorized);
}

std::optional<CaptureInput> SystemCapturePermissions::microphoneInput() {
    if (auto configured = configuredInput("microphoneInputFormat", "microphoneInput", {"pulse", "lavfi"}))
        return configured;
    // This fallback is not tested here, so a value says nothing about whether a microphone works;
    // microphoneStatus() finds that out.
    return CaptureInput::pulseSource(QStringLiteral("default"));
}

AuthorizationStatus SystemCapturePermissions::microphoneStatus() {
    const std::optional<CaptureInput> microphone = microphoneInput();
    if (!microphone)
        return AuthorizationStatus::denied;
    // Opens the source through FFmpeg, as a recording would, so this can take longer than the
    // camera check. No interrupt function is passed, so the caller cannot cut it short.
    CaptureOpenResult opened = openCaptureInput(*microphone);
    // Whatever the failure, the status is denied; the error's details are dropped.
    if (opened.error)
        return AuthorizationStatus::denied;
    // An opened context belongs to this method and has to be closed before returning, or the
    // source would stay open.
    avformat_close_input(&opened.context);
    return AuthorizationStatus::authorized;
}

void SystemCapturePermissions::requestMicrophoneAccess(std::function<void(bool)> answer) {
    // The answer comes on the calling thread before this returns. Without a callback the
    // microphone is not opened at all.
    if (answer)
        answer(microphoneStatus() == AuthorizationStatus::authorized);
}

QString SystemCapturePermissions::displayName() {
    return qEnvironmentVariable("DISPLAY");
}

bool SystemCapturePermissions::screenCapturePreflight() {
    // The temporary lives until the end of the statement, so the connection is tested and then
    // closed at once.
    return XcbConnection(displayName()).ok();
}

bool SystemCapturePermissions::requestScreenCaptureAccess() {
    // X11 lets every client of the display read the screen; nobody is asked.
    return screenCapturePreflight();
}

ShareableContentResult SystemCapturePermissions::shareableContent() {
    const QString display = displayName();
    // Stays open until the function returns, since the screen data read below belongs to the
    // connection.
    XcbConnection x(display);
    if (!x.ok()) {
        if (display.isEmpty())
            return {
                std::nullopt,
                AppError{QStringLiteral("X11"), 1,
                         QStringLiteral("No X11 display is set (DISPLAY is empty) and this is no Wayland "
                                        "session: screen capture needs a desktop session, X11 or Wayland")}};
        // Nobody listening is a display that does not exist; a server that answers and still
        // closes the connection refused this user.
        const std::optional<bool> listens = localXServerListens(display);
        // The comparison holds only for a known false. An unknown answer, as for a display on
        // another host, matches neither this test nor the next and ends in the general error.
        if (listens == false)
            return {
                std::nullopt,
                captureProblem(CaptureProblem::missing,
                               QStringLiteral("The X11 display \"%1\" does not exist: no X server answers "
                                              "there. Start Tavrello in the X11 session you want to record.")
                                   .arg(display))};
        if (listens == true)
            return {
                std::nullopt,
                captureProblem(CaptureProblem::refused,
                               QStringLiteral("The X11 display \"%1\" refused the connection: this user is "
                                              "not allowed to use it (its X authority, XAUTHORITY, has no "
                                              "key for it).")
                                   .arg(display))};
        return {std::nullopt, AppError{QStringLiteral("X11"), 1,
                                       QStringLiteral("Cannot open the X11 display \"%1\"").arg(display)}};
    }
    ShareableContent content;
    QSet<QByteArray> applications;
    // Drops a screen number already in DISPLAY, so that ":0.1" yields the inputs ":0.0" and ":0.1"
    // and not ":0.1.0".
    const QString base = displayWithoutScreen(display);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x.connection));
    // index is the X screen number; it serves as displayID and in the input's name, and so agrees
    // with mainDisplayID().
    for (uint32_t index = 0; screens.rem; xcb_screen_next(&screens), ++index) {
        const xcb_screen_t* screen = screens.data;
        // Added before the windows are queried, so a screen stays in the list even when its window
        // query fails.
        content.displays.append(
            {index, screen->width_in_pixels, screen->height_in_pixels,
             CaptureInput{QStringLiteral("x11grab"), QStringLiteral("%1.%2").arg(base).arg(index), {}}});
        // Waits for the server's reply, as do the requests for each window below, so the time
        // taken grows with the number of windows.
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(x.connection, xcb_query_tree(x.connection, screen->root), nullptr);
        if (!tree)
            continue;
        // Points into the tree reply, which therefore must not be freed until the loop is done.
        // These are the direct children of the root window; windows nested deeper are not counted.
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                x.connection, xcb_get_window_attributes(x.connection, children[i]), nullptr);
            // A window can vanish after the tree was read; its reply is then null and it is
            // skipped. The result is worked out before the reply is freed.
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable)
                continue;
            ++content.windows;
            // WM_CLASS holds "instance\0class\0"; the class names the application.
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                x.connection,
                xcb_get_property(x.connection, 0, children[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                nullptr);
            if (property) {
                // Copies the bytes with an explicit length, because the value has zero bytes
                // inside it and the reply is freed below. A window without the property gives an
                // empty value.
                const QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                                       xcb_get_property_value_length(property));
                // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part, and "XTerm" is
                // kept. With fewer than two parts the window still counts as a window but adds no
                // application.
                const QList<QByteArray> parts = value.split('\0');
                if (parts.size() >= 2 && !parts[1].isEmpty())
                    applications.insert(parts[1]);
                free(property);
            }
        }
        free(tree);
    }
    // The set spans all screens, so three windows of one class count as three windows and one
    // application.
    content.applications = int(applications.size());
    return {content, std::nullopt};
}

} // namespace tavrello
