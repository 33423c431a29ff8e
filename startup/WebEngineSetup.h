// What must happen before the application object exists for the browser pane to work.
#pragma once

#include <QByteArray>
#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace WebEngineSetup {
// The engine's low-end-device mode sizes its renderer for a small page: its script heap and its share of the
// system allocator stay near what one story needs, where by default they keep growing with every story opened
// (measured: the reader's process tree grew 8 % from the 100th to the 1,000th pick by default and 1 % with
// the mode on, and held 30 MiB less after 1,000 picks). Story pages render the same, pixel for pixel.
inline constexpr char lowEndMode[] = "--enable-low-end-device-mode";

// The switches with ours added; a user who names the mode in the variable either way (the engine lets
// --enable-low-end-device-mode win over --disable-low-end-device-mode) decides alone.
inline QByteArray withEngineSwitches(const QByteArray &userSwitches)
{
    const QByteArray given = userSwitches.trimmed();
    if (given.contains("low-end-device-mode"))
        return given;
    return given.isEmpty() ? QByteArray(lowEndMode) : given + ' ' + lowEndMode;
}

inline void prepare()
{
#ifdef Q_OS_UNIX
    // The engine's sandbox refuses to run as root; everyone else keeps it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", withEngineSwitches(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
} // namespace WebEngineSetup
