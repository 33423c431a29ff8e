// The reader measured: the program's own start, with the program folder taken from the command line, driven
// through one benchmark mode. Usage: bench_quorvel FOLDER start | switch N | memory N
#include "BenchEvents.h"
#include "Catalogue.h"
#include "PaneBench.h"
#include "startup/Startup.h"
#include "window/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Bench::event("main");
    // As the program starts: the same set-up, names and window.
    Startup::beforeApplication();
    QApplication application(argc, argv);
    Startup::afterApplication();
    Bench::event("app");
    const auto options = PaneBench::parse(QApplication::arguments());
    if (!options)
        return 2;

    TForm1 window(options->folder);
    Form1 = &window;
    Bench::event("constructed");
    const int startRow = window.ListBox_Name->selectedRow();
    if (startRow < 0) {
        qCritical("No story was restored: the folder needs a reading record that names a listed row.");
        return 2;
    }
    // A pick is the list's selection from code followed by the form's own pick handler.
    PaneBench bench(
        &window, window.WebBrowser1, *options, startRow, window.ListBox_Name->count(),
        [&window](int row) {
            // Rows come from the list's own count, so a refusal is a fault of the program, not of the run.
            if (!window.ListBox_Name->selectFromCode(row))
                qFatal("the list refused row %d of %d", row, window.ListBox_Name->count());
            window.ListBox_NameClick();
            return QUrl::fromLocalFile(
                Catalogue::storyPath(window.programDirectory(), window.ListBoxPath.at(row)));
        },
        [&window] { return QStringLiteral("titles=%1").arg(window.ListBox_Name->count()); });
    window.show();
    const int status = QApplication::exec();
    Form1 = nullptr;
    return status;
}
