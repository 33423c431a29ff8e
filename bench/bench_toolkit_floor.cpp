// The toolkit's floor: one list of the 916 built-in titles and no web engine; ends once the window is shown.
// Usage: bench_toolkit_floor
#include "BenchEvents.h"
#include "BuiltInData.h"
#include "Catalogue.h"
#include "startup/WebEngineSetup.h"

#include <QApplication>
#include <QListWidget>

int main(int argc, char *argv[])
{
    Bench::event("main");
    // Called for parity with the other programs; it only sets an attribute and, as root, a variable.
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    Bench::event("app");

    QStringList titles;
    QStringList stems;
    Catalogue::load(Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath())), titles, stems);
    QListWidget list;
    // The size of the reader's list.
    list.resize(193, 524);
    list.addItems(titles);
    Bench::event("constructed");
    Bench::FirstExposure exposure(
        &list, [&list] { return QStringLiteral("titles=%1").arg(list.count()); },
        [] {
            Bench::event("done");
            QCoreApplication::exit(0);
        });
    list.show();
    return QApplication::exec();
}
