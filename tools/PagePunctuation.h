// Chinese punctuation on the story pages: a pair of adjacent full-width marks set at one and a half widths.
#pragma once

#include <QString>

namespace PagePunctuation {

// The class of the span that sets a mark at half its width with the font's own "halt" alternate.
inline constexpr char halfWidthClass[] = "half";

// The paragraph text as HTML: escaped, with the mark of each adjacent pair that holds the blank between them
// wrapped in a half-width span. A closing mark or stop (，。：？！”》…) holds its blank on the right, an
// opening mark (“《（…) on the left; the first of the pair gives up its blank when it has one there, else the
// second.
QString markedHtml(const QString &text);

} // namespace PagePunctuation
