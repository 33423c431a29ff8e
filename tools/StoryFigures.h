// Figures of a collection for its editors: stated morals, repeated sentences and phrases, lengths.
#pragma once

#include "StoryCollection.h"

#include <QList>
#include <QMap>

class QTextStream;

namespace StoryFigures {

// The check fails when more than this share of the stories end on a stated moral: a moral now and then lands,
// one under every story tells the reader what to think.
inline constexpr double moralShareLimit = 0.5;

// How many sentences and phrases the figures list.
inline constexpr int listed = 20;

// A sentence or phrase and the number of stories it occurs in.
struct Repeat
{
    QString text;
    int stories;
};

// Least, median and most of a quantity over the stories.
struct Spread
{
    int least = 0;
    int median = 0;
    int most = 0;
};

struct Figures
{
    int stories = 0;
    int morals = 0;          // stories whose last paragraph is a stated moral (MoralEnding)
    QList<Repeat> sentences; // sentences found in more than one story, most widespread first
    QList<Repeat> phrases;   // 3- to 6-character phrases, most widespread first (repeatedPhrases)
    Spread length;           // letters and digits of the story's text, title left out
    Spread paragraphs;
    QMap<int, int> storiesWithParagraphs; // paragraph count -> stories with that many
    int shorterThan200 = 0;
    int longerThan800 = 0;
};

// Sentences (up to 。！？, quotes around them dropped, four letters at least) in more than one story.
QList<Repeat> repeatedSentences(const QList<StoryCollection::Story> &stories, int most);

// Runs of 3 to 6 letters within a clause, by the number of stories they occur in. Left out: a run a longer
// one covers almost everywhere (in 90 % of its stories or more, so "那以后" gives way to "从那以后"), a run
// that occurs in one story only, and a run that opens or closes on a particle or a bare numeral (的 了 着 一
// 个 ...), which is the edge of a phrase rather than a phrase.
QList<Repeat> repeatedPhrases(const QList<StoryCollection::Story> &stories, int most);

Figures measure(const QList<StoryCollection::Story> &stories);

// The figures as lines of text; returns true when the share of morals is within moralShareLimit.
bool report(const Figures &figures, QTextStream &out);

} // namespace StoryFigures
