// Story sources, the pages made from them, and the check that a collection folder matches its catalogue.
#include "StoryCollection.h"

#include "Catalogue.h"
#include "PagePunctuation.h"
#include "Similarity.h"
#include "StoryFigures.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <stdexcept>

namespace StoryCollection {

namespace {
// Undoes the five entities that toHtmlEscaped writes. "&amp;" goes last, so "&amp;lt;" becomes the
// text "&lt;" and not "<".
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
    // Tags are removed before entities are undone, so an escaped "&lt;b&gt;" in the text stays as
    // the text "<b>" instead of being taken for a tag.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return unescaped(html.remove(tag));
}

std::optional<QString> titleOf(const QString &page)
{
    // Non-greedy and across newlines: the first <title> of the page. Its content is unescaped, but
    // tags inside it are kept.
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(page);
    if (!match.hasMatch())
        return std::nullopt;
    return unescaped(match.captured(1));
}

QStringList pageProblems(const QString &page, const Story &story, const QString &rowTitle)
{
    QStringList problems;
    // Accepts the value quoted or unquoted, in any case, with an optional closing slash.
    // renderPage writes `<meta charset="utf-8">`, which matches.
    static const QRegularExpression charset(QStringLiteral(R"(<meta\s+charset\s*=\s*"?utf-8"?\s*/?>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!charset.match(page).hasMatch())
        problems << QStringLiteral("no <meta charset=\"utf-8\">");

    // The unescaped title is compared with the row's title. renderPage escapes the story title, so
    // a page made from a source with that same title compares equal.
    const std::optional<QString> title = titleOf(page);
    if (!title)
        problems << QStringLiteral("no <title>");
    else if (*title != rowTitle)
        problems << QStringLiteral("title \"%1\" differs from the row's \"%2\"").arg(*title, rowTitle);

    // Anything a page could load or lead to from outside itself; in-page anchors are fine.
    static const QRegularExpression reference(
        QStringLiteral(
            R"(\b(src|href|srcset|action|data|poster|background|formaction)\s*=\s*["']?(?!#)|url\s*\(|@import|<link\b|<base\b|<iframe\b|<object\b|<embed\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the first such reference is reported. The lookahead lets an attribute whose value
    // starts with '#' pass, so href="#top" is not reported.
    const auto referenceMatch = reference.match(page);
    if (referenceMatch.hasMatch())
        problems << QStringLiteral("refers outside itself: %1").arg(referenceMatch.captured(0));

    // The paragraphs are joined with nothing between them, so the length is every letter and digit
    // of the text, with the title left out.
    const int length = letterCount(story.paragraphs.join(QString()));
    if (length < minimumStoryLength)
        problems << QStringLiteral("story too short (%1 characters, at least %2)")
                        .arg(length)
                        .arg(minimumStoryLength);
    return problems;
}

// The reader's reading of a row, and what a collection asks of it beyond that.
QStringList rowProblems(const std::optional<Catalogue::Row> &row)
{
    // A row that cannot be read gives this one problem, and so does a row whose "=" count is not
    // one. The remaining tests are then skipped.
    if (!row || row->delimiters != 1)
        return {QStringLiteral("a row needs exactly one \"=\"")};
    QStringList problems;
    if (row->title.trimmed().isEmpty())
        problems << QStringLiteral("a row needs a title");
    // check always reads stem + ".html", so a row whose file name says otherwise is reported here
    // but still checked against that page.
    if (row->fileName != row->stem + QStringLiteral(".html"))
        problems << QStringLiteral("the reader opens %1.html, not %2").arg(row->stem, row->fileName);
    return problems;
}

// The pair's indexes refer to pages, because texts(pages) keeps the order of the pages.
QString pairLine(const Similarity::Pair &pair, const QList<Page> &pages)
{
    const Page &first = pages.at(pair.first);
    const Page &second = pages.at(pair.second);
    return QStringLiteral("%1 %2 %3 ~ %4 %5")
        .arg(QString::number(pair.score, 'f', 3), first.fileName, first.story.title, second.fileName,
             second.story.title);
}

// Paragraphs are joined by a newline. Similarity drops the newline along with every other
// non-letter, so one bigram can join the end of one paragraph to the start of the next.
QStringList texts(const QList<Page> &pages)
{
    QStringList found;
    for (const Page &page : pages)
        found.append(page.story.paragraphs.join(QLatin1Char('\n')));
    return found;
}
} // namespace

QList<Story> storiesOf(const QList<Page> &pages)
{
    QList<Story> stories;
    for (const Page &page : pages)
        stories.append(page.story);
    return stories;
}

// Counts UTF-16 units. A character outside the basic plane comes as two surrogate units, and
// neither is a letter, so such a character adds nothing.
int letterCount(const QString &text)
{
    int length = 0;
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            ++length;
    }
    return length;
}

Story parseStory(const QString &text)
{
    QString normalised = text;
    // Windows line ends and a leading byte-order mark are removed before the lines are judged;
    // otherwise the title would begin with U+FEFF.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (normalised.startsWith(QChar(0xFEFF)))
        normalised.remove(0, 1);
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    // At least three lines are needed: title, empty line, then text. Example: "标题\n\n正文" passes,
    // while "标题\n正文" throws.
    if (lines.size() < 3 || lines.at(0).trimmed().isEmpty() || !lines.at(1).trimmed().isEmpty())
        throw std::runtime_error("a story starts with its title, then an empty line");

    Story story;
    // The title is kept as written; only paragraph lines are trimmed.
    story.title = lines.at(0);
    QString current;
    // The lines of a paragraph are trimmed and joined with nothing between them. A run of several
    // empty lines ends at most one paragraph.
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
    // A source with only a title and empty lines throws here.
    if (story.paragraphs.isEmpty())
        throw std::runtime_error("a story has no text");
    return story;
}

QString renderPage(const Story &story, const QString &css)
{
    // The title is escaped once and used in both <title> and <h1>.
    const QString title = story.title.toHtmlEscaped();
    QString page;
    QTextStream out(&page);
    // The style sheet is inlined inside <style>, so the page needs nothing from outside, which
    // pageProblems tests for.
    out << "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        << "<title>" << title << "</title>\n<style>\n"
        << css.trimmed() << "\n</style>\n</head>\n<body>\n<article>\n<h1>" << title << "</h1>\n";
    for (const QString &paragraph : story.paragraphs)
        out << "<p>" << PagePunctuation::markedHtml(paragraph) << "</p>\n";
    out << "</article>\n</body>\n</html>\n";
    return page;
}

Story storyFromPage(const QString &page)
{
    // Each <p…>…</p> gives one paragraph. textOf removes the half-width spans that renderPage
    // adds, which gives back the paragraph text.
    static const QRegularExpression paragraph(QStringLiteral("<p[^>]*>(.*?)</p>"),
                                              QRegularExpression::DotMatchesEverythingOption);
    Story story;
    // A page without a <title> gets an empty title instead of failing.
    story.title = titleOf(page).value_or(QString());
    for (auto it = paragraph.globalMatch(page); it.hasNext();)
        story.paragraphs << textOf(it.next().captured(1));
    return story;
}

QList<Page> readPages(const QString &txtDir)
{
    const QDir dir(txtDir);
    if (!dir.exists())
        throw std::runtime_error("no folder " + txtDir.toStdString());
    QList<Page> pages;
    // Only *.html, in name order. check also lists *.htm.
    for (const QString &name : dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name)) {
        const QString page = TextFile::readUtf8(dir.filePath(name), TextFile::InvalidBytes::Refuse);
        pages.append({name, storyFromPage(page)});
    }
    return pages;
}

void reportSimilar(const QList<Page> &pages, int listed, QTextStream &out)
{
    const QList<Similarity::Pair> ranked = Similarity::rankedPairs(texts(pages));
    for (const Similarity::Pair &pair : ranked.first(std::min<qsizetype>(listed, ranked.size())))
        out << pairLine(pair, pages) << "\n";
    out << pages.size() << " stories, " << ranked.size() << " pairs; percentiles of the scores: 50th "
        << QString::number(Similarity::percentile(ranked, 0.5), 'f', 3) << ", 99th "
        << QString::number(Similarity::percentile(ranked, 0.99), 'f', 3) << ", 99.9th "
        << QString::number(Similarity::percentile(ranked, 0.999), 'f', 3) << "; above the check's threshold "
        << Similarity::threshold << ": " << Similarity::above(ranked, Similarity::threshold).size() << "\n";
}

int check(const QStringList &catalogueRows, const QString &txtDir, QTextStream &out)
{
    int problems = 0;
    // Collects the page names the rows lead to, so the folder pass can find pages that no row
    // names.
    QSet<QString> named;
    QList<Page> stories;
    const QDir dir(txtDir);
    for (qsizetype r = 0; r < catalogueRows.size(); ++r) {
        const std::optional<Catalogue::Row> row = Catalogue::readRow(catalogueRows.at(r));
        QStringList found = rowProblems(row);
        QString pageName;
        if (row) {
            // The page the reader opens for the row, whatever the row's file name says.
            pageName = row->stem + QStringLiteral(".html");
            // A second row naming the same page still has that page checked. Its story joins the
            // figures and the similarity only once, so a page is never compared with itself.
            const bool firstNamed = !named.contains(pageName);
            named.insert(pageName);
            QFile file(dir.filePath(pageName));
            // A page that cannot be opened gives one problem, and so does a page that is not
            // UTF-8. Both skip the content tests.
            if (!file.open(QIODevice::ReadOnly)) {
                found << QStringLiteral("no page %1").arg(pageName);
            } else if (const std::optional<QString> page = TextFile::decodeUtf8(file.readAll()); !page) {
                found << QStringLiteral("not valid UTF-8");
            } else {
                const Story story = storyFromPage(*page);
                found << pageProblems(*page, story, row->title);
                if (firstNamed)
                    stories.append({pageName, story});
            }
        }
        // A row that cannot be read is printed as it stands, with an empty title.
        out << "row " << r << " " << (row ? pageName : catalogueRows.at(r)) << " "
            << (row ? row->title : QString()) << ": "
            << (found.isEmpty() ? QStringLiteral("ok") : found.join(QStringLiteral("; "))) << "\n";
        // Each problem found counts once, so a row with three problems adds 3.
        problems += int(found.size());
    }
    // *.htm files are listed too. Rows lead only to stem + ".html", so any .htm page is reported
    // as one no row names.
    const QStringList pages =
        dir.entryList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files, QDir::Name);
    for (const QString &page : pages) {
        if (!named.contains(page)) {
            out << "page " << page << ": no catalogue row names it\n";
            ++problems;
        }
    }

    // The figures count as one problem, and only when too many stories end on a moral; the other
    // figures are only printed.
    if (!StoryFigures::report(StoryFigures::measure(storiesOf(stories)), out))
        ++problems;
    // Only the stories of pages that were read, one per page. The indexes in retold refer to
    // stories.
    const QList<Similarity::Pair> retold =
        Similarity::above(Similarity::rankedPairs(texts(stories)), Similarity::threshold);
    out << "pairs of stories above the similarity threshold " << Similarity::threshold << ": "
        << retold.size() << "\n";
    for (const Similarity::Pair &pair : retold)
        out << "similar " << pairLine(pair, stories) << "\n";
    // Each pair above the threshold counts as one problem.
    problems += int(retold.size());

    // The page count includes both the .html and the .htm files of the folder.
    out << catalogueRows.size() << " rows, " << pages.size() << " pages, " << problems << " problems\n";
    return problems;
}

} // namespace StoryCollection
