// Micro-benchmarks of the story library: nanoseconds per operation for loading the built-in catalogue, for
// reading and writing the reading record and for the settings file. Usage: bench_library [FOLDER] (the record
// and the settings go to a temporary folder, made inside FOLDER when given, so the writes land on that disk).
#include "BuiltInData.h"
#include "Catalogue.h"
#include "ReaderSettings.h"
#include "ReadingRecord.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Keeps the compiler from dropping work whose result is otherwise unused.
volatile qsizetype sink = 0;

constexpr int batches = 9;
constexpr qint64 batchNs = 50'000'000;

// Runs operation in batches of about batchNs and prints the median ns per call, with the fastest and slowest
// batch beside it.
template <typename Operation> void measure(const char *name, Operation operation)
{
    // One batch size for all, found by doubling until a batch takes long enough.
    qint64 count = 1;
    for (;;) {
        QElapsedTimer timer;
        timer.start();
        for (qint64 i = 0; i < count; ++i)
            sink = sink + operation(i);
        if (timer.nsecsElapsed() >= batchNs / 4 || count >= (qint64(1) << 30))
            break;
        count *= 2;
    }
    count *= 4;
    std::vector<double> nsPerCall;
    for (int b = 0; b < batches; ++b) {
        QElapsedTimer timer;
        timer.start();
        for (qint64 i = 0; i < count; ++i)
            sink = sink + operation(i);
        nsPerCall.push_back(double(timer.nsecsElapsed()) / double(count));
    }
    std::sort(nsPerCall.begin(), nsPerCall.end());
    std::printf("%-30s %12.0f ns/op   min %.0f  max %.0f  (%d batches of %lld)\n", name,
                nsPerCall[batches / 2], nsPerCall.front(), nsPerCall.back(), batches,
                static_cast<long long>(count));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QTemporaryDir folder =
        arguments.size() > 1 ? QTemporaryDir(arguments.at(1) + QStringLiteral("/bench-library-XXXXXX"))
                             : QTemporaryDir();
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(folder.errorString()));
        return 2;
    }

    const QString text = BuiltInData::text(BuiltInData::cataloguePath());
    const QStringList rows = Catalogue::rowsFromText(text);
    measure("catalogue text (resource)",
            [](qint64) { return BuiltInData::text(BuiltInData::cataloguePath()).size(); });
    measure("catalogue rowsFromText", [&](qint64) { return Catalogue::rowsFromText(text).size(); });
    measure("catalogue load", [&](qint64) {
        QStringList titles;
        QStringList stems;
        Catalogue::load(rows, titles, stems);
        return titles.size();
    });
    measure("catalogue text+rows+load", [](qint64) {
        QStringList titles;
        QStringList stems;
        Catalogue::load(Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath())), titles,
                        stems);
        return titles.size();
    });

    ReadingRecord(folder.path()).write(QStringLiteral("100"));
    measure("record read", [&](qint64) { return ReadingRecord(folder.path()).read().size(); });
    // Each write replaces the file through a temporary file, synced to disk before the rename.
    const ReadingRecord record(folder.path());
    measure("record write", [&](qint64 i) {
        record.write(QString::number(i % 916));
        return qsizetype(1);
    });

    // The settings with a place for every story, and with as many places as are kept. A save reads the file
    // again to keep what another instance saved, so its cost is a decode, an encode and the write.
    for (const int places : {916, ReaderSettings::maxPlaces}) {
        ReaderSettings settings(folder.path());
        for (int i = 0; i < places; ++i)
            settings.setPlace(QStringLiteral("chapter%1").arg(1964 + i), 0.0001 * (1 + i % 9999));
        const QByteArray text = settings.encode();
        const QByteArray label = QByteArray::number(places) + " places";
        measure(("settings decode, " + label).constData(), [&](qint64) {
            settings.decode(text);
            return settings.placeStems().size();
        });
        measure(("settings encode, " + label).constData(), [&](qint64) { return settings.encode().size(); });
        measure(("settings save, " + label).constData(), [&](qint64 i) {
            settings.setPlace(QStringLiteral("chapter%1").arg(1964 + i % places), 0.0001 * (1 + i % 9999));
            return qsizetype(settings.save());
        });
    }
    return 0;
}
