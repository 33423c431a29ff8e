// A short piece of a story's text around a found place, in the text's original form, with the query marked.
#pragma once

#include "OffsetMap.h"
#include "SearchResult.h"

#include <QStringView>

namespace Snippet {

// About this many characters of text are shown, besides the "…" that mark a cut.
constexpr qsizetype length = 36;

struct Made
{
    QString text;
    QList<SearchMark> marks;
};

// The snippet around the occurrence of needle at normalised position first (or the text's opening when first
// is negative), every occurrence of needle inside it marked. normalised, original and map describe one text.
Made around(QStringView normalised, QStringView original, const OffsetMap &map, qsizetype first,
            QStringView needle);

} // namespace Snippet
