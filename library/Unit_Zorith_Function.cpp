// Text-splitting helper used by the catalogue loader.
#include "Unit_Zorith_Function.h"

namespace {
// 1-based position of needle in haystack, 0 when absent; an empty needle is never found.
qsizetype positionOf(const QString &needle, const QString &haystack)
{
    if (needle.isEmpty())
        return 0;
    return haystack.indexOf(needle) + 1;
}
} // namespace

QStringList SplitByDelimiter(const QString &text, const QString &delimiter)
{
    QStringList pieces;
    if (text.isEmpty())
        return pieces;

    const qsizetype length = delimiter.size();
    QString rest = text;
    qsizetype p = positionOf(delimiter, rest);
    while (p != 0) {
        // The piece runs to the position of the delimiter's first character plus L - 1, which for the
        // one-character delimiter the catalogue uses keeps the delimiter on the piece.
        const qsizetype count = p - length + 1;
        pieces.append(count > 0 ? rest.left(count) : QString());
        rest.remove(0, p + length - 1);
        p = positionOf(delimiter, rest);
    }
    pieces.append(rest);
    return pieces;
}
