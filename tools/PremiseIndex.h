// The premise index kept with the collection: one line per story saying its premise, its turn, its form and
// how it ends, in plain words. Two stories told in other words but on one plot show up here, where the
// lexical similarity of their texts cannot see them.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace PremiseIndex {

// A line: chapterNNNN|premise|turn|form|ending
struct Entry
{
    QString stem; // the story page's name without ".html"
    QString premise;
    QString turn;
    QString form;
    QString ending;
    int line = 0; // 1-based, for messages
};

// The forms a story may take.
const QStringList &forms();

struct Parsed
{
    QList<Entry> entries;
    QStringList problems; // one message per line that is not an entry
};

Parsed parse(const QString &text);

// Two stories whose premises and turns score at least this much retell one plot. A score is the share of
// adjacent-letter pairs the two fields have in common (Dice): the index says plots in plain, generic words,
// so one plot told twice gets nearly the same words.
inline constexpr double samePlot = 0.5;

struct Match
{
    int first; // indexes into the entries, first < second
    int second;
    double premise;
    double turn;
};

// Every pair whose premise or turn scores at least `least`, closest first (by the lower of the two scores,
// then the higher).
QList<Match> matches(const QList<Entry> &entries, double least);

// Checks the index against the story pages it should describe (their stems): a line for every story, none for
// a story that is not there, one line a story, well-formed lines, and no two stories on the same premise and
// turn. Writes one line per problem and returns their number.
int check(const Parsed &index, const QStringList &stems, QTextStream &out);

} // namespace PremiseIndex
