// A second process for the fault tests: writes picks to a reading record as fast as it can, until killed.
// Usage: record_writer PROGRAM_DIR FIRST [COUNT]
#include "ReadingRecord.h"

#include <QCoreApplication>
#include <QRandomGenerator>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 4)
        return 2;
    // Picks are first .. first + count - 1 (a hundred unless told): two writers with different ranges tell
    // their picks apart.
    const int first = args.at(2).toInt();
    const int count = args.size() == 4 ? args.at(3).toInt() : 100;
    if (count < 1)
        return 2;
    ReadingRecord record(args.at(1));
    try {
        record.read();
    } catch (const ReadingRecordError &) {
    }
    for (;;) {
        try {
            record.write(QString::number(first + int(QRandomGenerator::global()->bounded(count))));
        } catch (const ReadingRecordError &) {
        }
    }
}
