// Where each place of a normalised text came from in the original text, for snippets and marks.
#include "OffsetMap.h"

#include <algorithm>

void OffsetMap::addPiece(qsizetype normalStart, qsizetype normalEnd, qsizetype originalStart,
                         qsizetype originalEnd)
{
    m_pieces.append({normalStart, normalEnd, originalStart, originalEnd});
}

const OffsetMap::Piece *OffsetMap::pieceAtOrBefore(qsizetype p) const
{
    const auto after =
        std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), p,
                         [](qsizetype value, const Piece &piece) { return value < piece.normalStart; });
    return after == m_pieces.cbegin() ? nullptr : &*(after - 1);
}

qsizetype OffsetMap::startOf(qsizetype p) const
{
    // Several empty pieces (removed characters) may share a start; the last of them is the one just before p.
    const Piece *piece = pieceAtOrBefore(p);
    if (!piece)
        return p;
    if (p < piece->normalEnd)
        return piece->originalStart;
    return piece->originalEnd + (p - piece->normalEnd);
}

qsizetype OffsetMap::endOf(qsizetype p) const
{
    if (p <= 0)
        return startOf(p);
    // The piece holding the last character of the match, p - 1; removed characters right at p are not taken.
    const Piece *piece = pieceAtOrBefore(p - 1);
    if (!piece)
        return p;
    if (p - 1 < piece->normalEnd)
        return piece->originalEnd;
    return piece->originalEnd + (p - piece->normalEnd);
}
