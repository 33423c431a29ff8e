// How the reader names itself to the system: its user data folder and its desktop entry.
#pragma once

#include <QGuiApplication>

namespace ProgramIdentity {
// Called once the application object exists, by the program and by anything that must act as the program.
inline void apply()
{
    // The name sets the user data folder, ~/.local/share/quorvel/, where the reading record goes when the
    // program folder cannot be written. No organisation name: it would add a folder level there.
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvel.Quorvel"));
}
} // namespace ProgramIdentity
