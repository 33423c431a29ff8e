// A second process for the fault tests: writes picks to a reading record as fast as it can, until killed.
#include "ReadingRecord.h"

#include <QCoreApplication>
#include <QRandomGenerator>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3)
        return 2;
    // Picks are first (inclusive) .. first + 100: two writers with different ranges tell their picks apart.
    const int first = args.at(2).toInt();
    ReadingRecord record(args.at(1));
    try {
        record.read();
    } catch (const ReadingRecordError &) {
    }
    for (;;) {
        try {
            record.write(QString::number(first + int(QRandomGenerator::global()->bounded(100))));
        } catch (const ReadingRecordError &) {
        }
    }
}
