#pragma once

#include <QString>
#include <chrono>

namespace tavrello {

// How the session bus answered when it was asked at start-up.
struct SessionBusCheck {
    enum class Answer {
        // No session bus is named (no DBUS_SESSION_BUS_ADDRESS, no bus in the runtime folder):
        // nothing was asked.
        none,
        // It took the connection, authenticated this process and said hello.
        answered,
        // The connection failed at once (nothing listens there): whoever asks next fails at
        // once too.
        refused,
        // No hello within the limit: it took the connection and does not answer (a bus that
        // hangs, or was stopped), and whoever asks next waits for it.
        silent,
    };
    Answer answer = Answer::none;
    QString address;
    // The bus's error, when it refused.
    QString detail;
};

// How long the session bus may take at start-up to authenticate the application and say hello:
// a bus that runs does in milliseconds, also on a busy machine.
inline constexpr std::chrono::milliseconds sessionBusStartLimit{3000};

// Asks the session bus named in DBUS_SESSION_BUS_ADDRESS (else the bus in the user's runtime
// folder) to authenticate this process and say hello, on a thread of its own (GLib's D-Bus,
// not Qt's: Qt connects its buses one after another on one thread, which a bus that never
// answers would hold for good), and waits at most limit. A connection still waiting then is
// given up; its thread ends by itself.
SessionBusCheck checkSessionBus(std::chrono::milliseconds limit = sessionBusStartLimit);

// Qt asks the session bus on the window's thread while the window is built (its menu bar
// looks for the desktop's global menu, its accessibility bridge for the accessibility bus) and
// waits for good for a bus that takes the connection but never answers. Called first thing,
// before anything of this process uses D-Bus: a session bus that does not answer within limit
// is set aside for this run (DBUS_SESSION_BUS_ADDRESS names no bus, so every D-Bus user of the
// process finds none at once), and the log says so. What it found.
SessionBusCheck setAsideSilentSessionBus(std::chrono::milliseconds limit = sessionBusStartLimit);

} // namespace tavrello
