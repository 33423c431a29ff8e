// The catalogue file the build was configured with, read without the reader's own code, and whether it is the
// shipped one: what checks of the built-in catalogue compare against.
#pragma once

#include <QFile>
#include <QStringList>

#if !defined(QUORVEL_TEST_CATALOGUE) || !defined(QUORVEL_TEST_SHIPPED_CATALOGUE)
#error "the test needs the configured catalogue's path and whether it is the shipped one"
#endif

struct ConfiguredCatalogue
{
    QStringList rows;   // the file's lines
    QStringList titles; // the text before "=" of every later row that has one
    QStringList stems;  // the file name after "=", without ".html"

    // Checks of the shipped collection's own titles and numbers hold only in a build made with it.
    static constexpr bool isShipped = QUORVEL_TEST_SHIPPED_CATALOGUE;

    static ConfiguredCatalogue read()
    {
        QFile file(QStringLiteral(QUORVEL_TEST_CATALOGUE));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the catalogue %s", QUORVEL_TEST_CATALOGUE);
        QString text = QString::fromUtf8(file.readAll());
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        ConfiguredCatalogue catalogue;
        catalogue.rows = text.split(QLatin1Char('\n'));
        if (catalogue.rows.constLast().isEmpty())
            catalogue.rows.removeLast();
        for (QString &row : catalogue.rows) {
            if (row.endsWith(QLatin1Char('\r')))
                row.chop(1);
        }
        for (qsizetype i = 1; i < catalogue.rows.size(); ++i) {
            const QString &row = catalogue.rows.at(i);
            const qsizetype equals = row.indexOf(QLatin1Char('='));
            if (equals < 0)
                continue;
            QString stem = row.mid(equals + 1);
            if (stem.endsWith(QLatin1String(".html")))
                stem.chop(5);
            catalogue.titles.append(row.left(equals));
            catalogue.stems.append(stem);
        }
        return catalogue;
    }
};
