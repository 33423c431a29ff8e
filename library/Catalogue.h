// The built-in catalogue: turns "title=file name" rows into the title list and the parallel stem list.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Catalogue {

// One "title=file name" row as the reader reads it.
struct Row
{
    QString title;        // the text before the first "=", with every "=" taken out
    QString fileName;     // the piece after the first "=" (it keeps a second "=" when the row has one)
    QString stem;         // the file name with every ".html" taken out: the reader opens txt/<stem>.html
    qsizetype delimiters; // how many "=" the row holds
};

// The row as the reader reads it; std::nullopt for a row without "=", which the reader leaves out.
std::optional<Row> readRow(const QString &row);

// Rows of a catalogue text (one per line, LF or CR LF); a final line break does not add an empty row.
QStringList rowsFromText(const QString &text);

// Appends the titles and stems of rows 1 .. n-1 (row 0 is never listed). Index i of both lists comes from
// row i + 1, so a row without "=" is left out of both lists to keep them parallel.
void load(const QStringList &rows, QStringList &titles, QStringList &stems);

// The folder that holds the running executable, as the system reports it (never taken from argv).
QString programDirectory();

// Program directory, "/txt/", stem, ".html".
QString storyPath(const QString &programDir, const QString &stem);

// The stem of the story page a pane address shows: the address of storyPath(programDir, stem) for a
// non-empty stem, else nothing (another folder, another kind of file, a name that is only ".html").
std::optional<QString> storyStemOf(const QString &programDir, const QUrl &url);

// Joins a file name to the program directory, with exactly one separator between them.
QString inProgramDirectory(const QString &programDir, const QString &relative);

} // namespace Catalogue
