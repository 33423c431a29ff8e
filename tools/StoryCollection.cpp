// Story sources, the pages made from them, and the check that a collection folder matches its catalogue.
#include "StoryCollection.h"

#include "Catalogue.h"
#include "PagePunctuation.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <stdexcept>

namespace StoryCollection {

namespace {
QString unescaped(QString text)
{
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The text of a stretch of page: tags taken out, entities turned back into characters.
QString textOf(QString html)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return unescaped(html.remove(tag));
}

// Characters that count towards a story's length: everything but white space and punctuation.
int storyLength(const QString &text)
{
    int length = 0;
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            ++length;
    }
    return length;
}

QStringList pageProblems(const QByteArray &bytes, const QString &rowTitle)
{
    QStringList problems;
    const std::optional<QString> decoded = TextFile::decodeUtf8(bytes);
    if (!decoded)
        return {QStringLiteral("not valid UTF-8")};
    const QString &page = *decoded;

    static const QRegularExpression charset(QStringLiteral(R"(<meta\s+charset\s*=\s*"?utf-8"?\s*/?>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!charset.match(page).hasMatch())
        problems << QStringLiteral("no <meta charset=\"utf-8\">");

    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto titleMatch = title.match(page);
    if (!titleMatch.hasMatch())
        problems << QStringLiteral("no <title>");
    else if (unescaped(titleMatch.captured(1)) != rowTitle)
        problems << QStringLiteral("title \"%1\" differs from the row's \"%2\"")
                        .arg(unescaped(titleMatch.captured(1)), rowTitle);

    // Anything a page could load or lead to from outside itself; in-page anchors are fine.
    static const QRegularExpression reference(
        QStringLiteral(
            R"(\b(src|href|srcset|action|data|poster|background|formaction)\s*=\s*["']?(?!#)|url\s*\(|@import|<link\b|<base\b|<iframe\b|<object\b|<embed\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto referenceMatch = reference.match(page);
    if (referenceMatch.hasMatch())
        problems << QStringLiteral("refers outside itself: %1").arg(referenceMatch.captured(0));

    static const QRegularExpression paragraph(QStringLiteral("<p[^>]*>(.*?)</p>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    int length = 0;
    for (auto it = paragraph.globalMatch(page); it.hasNext();)
        length += storyLength(textOf(it.next().captured(1)));
    if (length < minimumStoryLength)
        problems << QStringLiteral("story too short (%1 characters, at least %2)")
                        .arg(length)
                        .arg(minimumStoryLength);
    return problems;
}

// The reader's reading of a row, and what a collection asks of it beyond that.
QStringList rowProblems(const std::optional<Catalogue::Row> &row)
{
    if (!row || row->delimiters != 1)
        return {QStringLiteral("a row needs exactly one \"=\"")};
    QStringList problems;
    if (row->title.trimmed().isEmpty())
        problems << QStringLiteral("a row needs a title");
    if (row->fileName != row->stem + QStringLiteral(".html"))
        problems << QStringLiteral("the reader opens %1.html, not %2").arg(row->stem, row->fileName);
    return problems;
}
} // namespace

Story parseStory(const QString &text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (normalised.startsWith(QChar(0xFEFF)))
        normalised.remove(0, 1);
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    if (lines.size() < 3 || lines.at(0).trimmed().isEmpty() || !lines.at(1).trimmed().isEmpty())
        throw std::runtime_error("a story starts with its title, then an empty line");

    Story story;
    story.title = lines.at(0);
    QString current;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty()) {
            if (!current.isEmpty())
                story.paragraphs << current;
            current.clear();
        } else {
            current += line;
        }
    }
    if (!current.isEmpty())
        story.paragraphs << current;
    if (story.paragraphs.isEmpty())
        throw std::runtime_error("a story has no text");
    return story;
}

QString renderPage(const Story &story, const QString &css)
{
    const QString title = story.title.toHtmlEscaped();
    QString page;
    QTextStream out(&page);
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << title << "</title>\n<style>\n"
        << css.trimmed() << "\n</style>\n</head>\n<body>\n<article>\n<h1>" << title << "</h1>\n";
    for (const QString &paragraph : story.paragraphs)
        out << "<p>" << PagePunctuation::markedHtml(paragraph) << "</p>\n";
    out << "</article>\n</body>\n</html>\n";
    return page;
}

int check(const QStringList &catalogueRows, const QString &txtDir, QTextStream &out)
{
    int problems = 0;
    QSet<QString> named;
    const QDir dir(txtDir);
    for (qsizetype r = 0; r < catalogueRows.size(); ++r) {
        const std::optional<Catalogue::Row> row = Catalogue::readRow(catalogueRows.at(r));
        QStringList found = rowProblems(row);
        QString pageName;
        if (row) {
            // The page the reader opens for the row, whatever the row's file name says.
            pageName = row->stem + QStringLiteral(".html");
            named.insert(pageName);
            QFile page(dir.filePath(pageName));
            if (!page.open(QIODevice::ReadOnly))
                found << QStringLiteral("no page %1").arg(pageName);
            else
                found << pageProblems(page.readAll(), row->title);
        }
        out << "row " << r << " " << (row ? pageName : catalogueRows.at(r)) << " "
            << (row ? row->title : QString()) << ": "
            << (found.isEmpty() ? QStringLiteral("ok") : found.join(QStringLiteral("; "))) << "\n";
        problems += int(found.size());
    }
    const QStringList pages =
        dir.entryList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        if (!named.contains(page)) {
            out << "page " << page << ": no catalogue row names it\n";
            ++problems;
        }
    }
    out << catalogueRows.size() << " rows, " << pages.size() << " pages, " << problems << " problems\n";
    return problems;
}

} // namespace StoryCollection
