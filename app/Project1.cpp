// Program entry: starts the application and runs the reader window until it closes.
#include "Catalogue.h"
#include "Unit1.h"
#include "WebEngineSetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    // The name sets the user data folder, ~/.local/share/quorvel/, where the reading record goes when the
    // program folder cannot be written. No organisation name: it would add a folder level there.
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.quorvel.Quorvel"));

    TForm1 window(Catalogue::programDirectory());
    Form1 = &window;
    window.show();
    const int status = QApplication::exec();
    Form1 = nullptr;
    return status;
}
