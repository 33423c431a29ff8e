// Acts as the reader for the package checks: opens the real window on a program folder, clicks one title as a
// reader does, waits for the story, prints its address and quits. Usage: pick_story PROGRAM_DIR ROW
#include "Catalogue.h"
#include "FormDriver.h"
#include "PageLoads.h"
#include "pane/SilentPage.h"
#include "startup/Startup.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QTest>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // As the program starts, so the record goes where the program would put it.
    Startup::beforeApplication();
    QApplication application(argc, argv);
    Startup::afterApplication();
    QTextStream err(stderr);
    const QStringList args = QApplication::arguments();
    bool isRow = false;
    const int row = args.size() == 3 ? args.at(2).toInt(&isRow) : -1;
    if (!isRow) {
        err << "usage: pick_story PROGRAM_DIR ROW\n";
        return 2;
    }

    TForm1 form(args.at(1));
    form.show();
    QApplication::setActiveWindow(&form);
    if (!QTest::qWaitForWindowActive(&form)) {
        err << "the window did not become active\n";
        return 1;
    }
    if (row >= form.ListBox_Name->count()) {
        err << "no title at row " << row << '\n';
        return 1;
    }
    const QUrl story =
        QUrl::fromLocalFile(Catalogue::storyPath(form.programDirectory(), form.ListBoxPath.at(row)));
    PageLoads loads(form.WebBrowser1);
    FormDriver::clickTitle(form, row);
    if (!loads.waitFor(story, 20000)) {
        err << "the story of row " << row
            << " was not shown: " << form.WebBrowser1->storyPage()->url().toString() << '\n';
        return 1;
    }
    QTextStream(stdout) << form.WebBrowser1->storyPage()->url().toString() << '\n';
    return 0;
}
