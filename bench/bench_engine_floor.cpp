// The engine's floor: the smallest program with one web view that opens the story the reader would restore,
// driven through the same benchmark modes. Usage: bench_engine_floor FOLDER start | switch N | memory N
#include "BenchEvents.h"
#include "BuiltInData.h"
#include "Catalogue.h"
#include "IntegerText.h"
#include "PaneBench.h"
#include "ReadingRecord.h"
#include "startup/WebEngineSetup.h"

#include <QApplication>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    Bench::event("main");
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    Bench::event("app");
    const auto options = PaneBench::parse(QApplication::arguments());
    if (!options)
        return 2;

    // The same file the reader opens: the record's row through the built-in catalogue (well under a
    // millisecond).
    QStringList titles;
    QStringList stems;
    int startRow = -1;
    try {
        Catalogue::load(Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath())), titles,
                        stems);
        startRow = toInt32(ReadingRecord(options->folder).read());
    } catch (const std::exception &error) {
        qCritical("%s", error.what());
    }
    if (startRow < 0 || startRow >= stems.size()) {
        qCritical("No story to open: the folder needs a reading record that names a listed row.");
        return 2;
    }
    const auto storyUrl = [&](int row) {
        return QUrl::fromLocalFile(Catalogue::storyPath(options->folder, stems.at(row)));
    };

    QWebEngineView view;
    // The size of the reader's pane.
    view.resize(588, 522);
    view.setUrl(storyUrl(startRow));
    Bench::event("constructed");
    PaneBench bench(&view, &view, *options, startRow, int(stems.size()), [&](int row) {
        const QUrl url = storyUrl(row);
        view.setUrl(url);
        return url;
    });
    view.show();
    return QApplication::exec();
}
