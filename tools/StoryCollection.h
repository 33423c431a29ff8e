// Story sources, the pages made from them, and the check that a collection folder matches its catalogue.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace StoryCollection {

// A story source: the title on line 1, an empty line, then paragraphs separated by empty lines.
struct Story
{
    QString title;
    QStringList paragraphs;
};

// A story page of a collection folder and the story it shows.
struct Page
{
    QString fileName;
    Story story;
};

// Throws std::runtime_error when the text does not have that shape.
Story parseStory(const QString &text);

// A complete, self-contained HTML page with the style sheet inlined.
QString renderPage(const Story &story, const QString &css);

// The story a page shows: its <title> and the text of its paragraphs, markup taken out.
Story storyFromPage(const QString &page);

// Every *.html page of a folder, by name. Throws std::runtime_error when one cannot be read or is not UTF-8.
QList<Page> readPages(const QString &txtDir);

// The stories of the pages, in their order.
QList<Story> storiesOf(const QList<Page> &pages);

// Letters and digits: what counts towards a story's length (white space and punctuation do not).
int letterCount(const QString &text);

// The least number of characters a story's text must have.
constexpr int minimumStoryLength = 100;

// Checks every catalogue row against the pages in txtDir and every page against the rows, then the stories of
// the pages together: their figures (StoryFigures) and the pairs that retell one another (Similarity). Writes
// one line per row and per stray page, then the figures and the pairs, and returns the number of problems.
int check(const QStringList &catalogueRows, const QString &txtDir, QTextStream &out);

// The most similar pairs of stories and how the scores of all pairs spread.
void reportSimilar(const QList<Page> &pages, int listed, QTextStream &out);

} // namespace StoryCollection
