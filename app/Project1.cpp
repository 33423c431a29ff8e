// Program entry: starts the application and runs the reader window until it closes.
#include "Accessibility.h"
#include "Catalogue.h"
#include "ProgramIdentity.h"
#include "Unit1.h"
#include "WebEngineSetup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    Accessibility::prepare();
    QApplication application(argc, argv);
    ProgramIdentity::apply();

    // The folder of the executable itself, links resolved: an install starts it through bin/quorvel.
    TForm1 window(Catalogue::programDirectory());
    Form1 = &window;
    window.show();
    const int status = QApplication::exec();
    Form1 = nullptr;
    return status;
}
