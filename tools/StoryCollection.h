// Story sources, the pages made from them, and the check that a collection folder matches its catalogue.
#pragma once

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

// Throws std::runtime_error when the text does not have that shape.
Story parseStory(const QString &text);

// A complete, self-contained HTML page with the style sheet inlined.
QString renderPage(const Story &story, const QString &css);

// The least number of characters a story's text must have.
constexpr int minimumStoryLength = 100;

// Checks every catalogue row against the pages in txtDir and every page against the rows; writes one line per
// row and per stray page, and returns the number of problems found.
int check(const QStringList &catalogueRows, const QString &txtDir, QTextStream &out);

} // namespace StoryCollection
