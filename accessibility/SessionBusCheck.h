// Whether the session bus answers what Qt's accessibility bridge will ask it, asked before the application
// exists, with a deadline that holds whatever the bus does.
#pragma once

#include <chrono>

namespace SessionBusCheck {
// How long the start may wait: a desktop's bus answers in a few milliseconds even on a busy machine, and the
// window must show within a second whatever the bus does.
inline constexpr std::chrono::milliseconds answerTimeout{300};

enum class Result {
    NoBus,    // no session bus named or found, or nothing listening there: Qt's bridge finds none either
    Answered, // the bus answered Hello and the accessibility status (or said no accessibility bus runs)
    Silent,   // the bus took the connection but did not answer in time: Qt's bridge would wait on it
};

// The session bus as the D-Bus library finds it (DBUS_SESSION_BUS_ADDRESS, else a systemd session's
// XDG_RUNTIME_DIR/bus), asked on Linux; elsewhere NoBus. Never starts the accessibility bus.
Result check(std::chrono::milliseconds timeout = answerTimeout);
} // namespace SessionBusCheck
