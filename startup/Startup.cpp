// The one start-up sequence of the reader, used alike by the program, its benchmarks and its test programs.
#include "startup/Startup.h"

#include "accessibility/Accessibility.h"
#include "startup/WebEngineSetup.h"

#include <QGuiApplication>

void Startup::beforeApplication()
{
    WebEngineSetup::prepare();
    Accessibility::prepare();
}

void Startup::afterApplication()
{
    Accessibility::settle();
    // The name sets the user data folder, ~/.local/share/quorvel/, where the reading record goes when the
    // program folder cannot be written. No organisation name: it would add a folder level there.
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvel.Quorvel"));
}
