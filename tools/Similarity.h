// How alike the stories of a collection are: character-bigram TF-IDF cosine between every pair of texts.
#pragma once

#include <QList>
#include <QStringList>

namespace Similarity {

// A pair above this score retells a story the collection already tells. Chosen from the collection as it
// stood before its retold stories were rewritten (`quorvel-collection similar`): pairs retelling one plot
// scored 0.15 to 0.25, pairs that merely share a subject 0.10 to 0.14, and 99.9 % of all pairs stayed under
// 0.06. After the rewrite the closest pair scores 0.14 (two stories set in a rice field); look at the scores
// again when stories are added or rewritten.
inline constexpr double threshold = 0.15;

struct Pair
{
    int first; // indexes into the texts, first < second
    int second;
    double score;
};

// Every pair of texts with the cosine of their bigram vectors, most similar first. Only letters and digits
// count (white space and punctuation are dropped); a bigram weighs (1 + ln tf) * ln(n / df) over the n texts
// given, so a bigram every text has weighs nothing.
QList<Pair> rankedPairs(const QStringList &texts);

// The score under which the given share of the ranked pairs lies (0.999: the 99.9th percentile); 0 for no
// pairs.
double percentile(const QList<Pair> &ranked, double share);

// The leading pairs that score above the threshold.
QList<Pair> above(const QList<Pair> &ranked, double threshold);

} // namespace Similarity
