// The reader as the program starts it, its window described for screen readers, for the accessibility check.
// tools/check_accessibility.py reads it over the accessibility bus; its program folder is its own folder.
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

    TForm1 window(Catalogue::programDirectory());
    Form1 = &window;
    Accessibility::describe(window);
    window.show();
    const int status = QApplication::exec();
    Form1 = nullptr;
    return status;
}
