// What a search finds: the stories, each with its title, how often the query occurs and a marked snippet.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// A marked place in a shown string, in UTF-16 units; the page renders it, no markup is involved.
struct SearchMark
{
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const SearchMark &, const SearchMark &) = default;
};

struct SearchResult
{
    int titleIndex = -1; // index in the title list
    QString title;
    bool titleMatched = false;
    QList<SearchMark> titleMarks;
    int occurrences = 0; // places the query occurs in the story's text (places do not overlap)
    // About 36 characters of the text around the first occurrence (or its opening, for a title match), with
    // "…" where it is cut; snippetMarks are the query's places in it.
    QString snippet;
    QList<SearchMark> snippetMarks;
};

struct SearchResults
{
    QString query;
    qsizetype total = 0;         // stories found; results holds the best of them, up to the limit asked for
    bool textsSearched = false;  // false while the story texts are still being gathered: titles only
    QList<SearchResult> results; // title matches first, then by occurrences, then in list order
};

Q_DECLARE_METATYPE(SearchResult)
Q_DECLARE_METATYPE(SearchResults)
