// Program entry: starts the application and runs the reader window until it closes.
#include "Catalogue.h"
#include "startup/Startup.h"
#include "window/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Startup::beforeApplication();
    QApplication application(argc, argv);
    Startup::afterApplication();

    // The folder of the executable itself, links resolved: an install starts it through bin/quorvel.
    TForm1 window(Catalogue::programDirectory());
    Form1 = &window;
    window.show();
    const int status = QApplication::exec();
    Form1 = nullptr;
    return status;
}
