// What must happen before the application object exists for the browser pane to work.
#pragma once

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace WebEngineSetup {
inline void prepare()
{
#ifdef Q_OS_UNIX
    // The engine's sandbox refuses to run as root; everyone else keeps it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
} // namespace WebEngineSetup
