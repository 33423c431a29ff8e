// The built-in catalogue: turns "title=file name" rows into the title list and the parallel stem list.
#include "Catalogue.h"

#include "Unit_Zorith_Function.h"

#include <QCoreApplication>
#include <QUrl>

namespace Catalogue {

QStringList rowsFromText(const QString &text)
{
    // Splitting on LF alone and then chopping one trailing CR reads both LF and CR LF rows, while
    // a lone CR stays inside its row. For example, "a=b.html\r\nc=d.html\r\n" gives "a=b.html",
    // "c=d.html" and an empty last piece.
    QStringList rows = text.split(QLatin1Char('\n'));
    for (QString &row : rows) {
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
    }
    // Only the one empty piece left after a final break is removed, so "a\n\n" still yields "a"
    // followed by an empty row.
    if (!rows.isEmpty() && rows.constLast().isEmpty())
        rows.removeLast();
    return rows;
}

std::optional<Row> readRow(const QString &row)
{
    static const QString delimiter = QStringLiteral("=");
    static const QString extension = QStringLiteral(".html");
    const QStringList pieces = SplitByDelimiter(row, delimiter);
    if (pieces.size() < 2)
        return std::nullopt;
    const QString &fileName = pieces.at(1);
    // Both remove() calls take out every occurrence, not only a trailing one: a file name
    // "a.html.html" gives the stem "a".
    return Row{QString(pieces.at(0)).remove(delimiter), fileName,
               QString(fileName).remove(extension, Qt::CaseSensitive), pieces.size() - 1};
}

void load(const QStringList &rows, QStringList &titles, QStringList &stems)
{
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const std::optional<Row> row = readRow(rows.at(r));
        if (!row)
            continue;
        titles.append(row->title);
        stems.append(row->stem);
    }
}

QString programDirectory()
{
    return QCoreApplication::applicationDirPath();
}

QString inProgramDirectory(const QString &programDir, const QString &relative)
{
    // Only a drive's root ends with a separator; do not double it there.
    if (programDir.endsWith(QLatin1Char('/')) || programDir.endsWith(QLatin1Char('\\')))
        return programDir + relative;
    // "/opt/app" with "txt/a.html" gives "/opt/app/txt/a.html", while a root such as "C:/" gives
    // "C:/txt/a.html".
    return programDir + QLatin1Char('/') + relative;
}

QString storyPath(const QString &programDir, const QString &stem)
{
    return inProgramDirectory(programDir, QStringLiteral("txt/") + stem + QStringLiteral(".html"));
}

std::optional<QString> storyStemOf(const QString &programDir, const QUrl &url)
{
    static const QLatin1String extension(".html");
    const QString name = url.fileName();
    // The length test refuses a bare ".html", so a stem is never empty. endsWith is case-sensitive
    // here, so ".HTML" is refused as well.
    if (!url.isLocalFile() || name.size() <= extension.size() || !name.endsWith(extension))
        return std::nullopt;
    const QString stem = name.chopped(extension.size());
    // Rebuilding the expected address from the stem and comparing it refuses a file of the right
    // name in any other folder, such as a copy outside txt/.
    if (url != QUrl::fromLocalFile(storyPath(programDir, stem)))
        return std::nullopt;
    return stem;
}

} // namespace Catalogue
