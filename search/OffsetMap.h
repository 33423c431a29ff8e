// Where each place of a normalised text came from in the original text, for snippets and marks.
#pragma once

#include <QList>
#include <QtGlobal>

// The normalised text equals the original except in a few changed pieces (a phrase converted to a different
// length, a space taken out); between them both advance together. Only the changed pieces are stored, so a
// text that normalises to the same length costs nothing.
class OffsetMap
{
public:
    // Records that the original range [originalStart, originalEnd) became [normalStart, normalEnd). Pieces
    // must be added in text order; a piece with equal lengths need not be added.
    void addPiece(qsizetype normalStart, qsizetype normalEnd, qsizetype originalStart, qsizetype originalEnd);

    // The original position where a match starting at normalised position p starts.
    qsizetype startOf(qsizetype p) const;
    // The original position where a match ending at normalised position p (exclusive) ends.
    qsizetype endOf(qsizetype p) const;

    bool isIdentity() const { return m_pieces.isEmpty(); }

private:
    struct Piece
    {
        qsizetype normalStart;
        qsizetype normalEnd;
        qsizetype originalStart;
        qsizetype originalEnd;
    };
    // The last piece that starts at or before p, or nullptr.
    const Piece *pieceAtOrBefore(qsizetype p) const;

    QList<Piece> m_pieces;
};
