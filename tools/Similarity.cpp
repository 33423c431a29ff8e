// How alike the stories of a collection are: character-bigram TF-IDF cosine between every pair of texts.
#include "Similarity.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Similarity {

namespace {
struct Weight
{
    int text;
    double value;
};

// The text's letters and digits as code points, so a character outside the basic plane stays one character.
std::vector<char32_t> letters(const QString &text)
{
    std::vector<char32_t> kept;
    kept.reserve(size_t(text.size()));
    for (char32_t c : text.toUcs4()) {
        if (QChar::isLetterOrNumber(c))
            kept.push_back(c);
    }
    return kept;
}
} // namespace

QList<Pair> rankedPairs(const QStringList &texts)
{
    const int n = int(texts.size());
    // Term counts per text, the bigram being two code points packed in one key.
    std::vector<QHash<quint64, int>> counts(static_cast<size_t>(n));
    QHash<quint64, int> textsWith;
    for (int t = 0; t < n; ++t) {
        const std::vector<char32_t> kept = letters(texts.at(t));
        for (size_t i = 0; i + 1 < kept.size(); ++i)
            ++counts[size_t(t)][quint64(kept[i]) << 32 | kept[i + 1]];
        for (auto it = counts[size_t(t)].cbegin(); it != counts[size_t(t)].cend(); ++it)
            ++textsWith[it.key()];
    }

    // Normalised weights, gathered per bigram: two texts meet only on the bigrams they share.
    QHash<quint64, std::vector<Weight>> postings;
    for (int t = 0; t < n; ++t) {
        const QHash<quint64, int> &termCounts = counts[size_t(t)];
        std::vector<std::pair<quint64, double>> weights;
        double norm = 0;
        for (auto it = termCounts.cbegin(); it != termCounts.cend(); ++it) {
            const double weight =
                (1 + std::log(double(it.value()))) * std::log(double(n) / textsWith.value(it.key()));
            if (weight <= 0)
                continue;
            weights.emplace_back(it.key(), weight);
            norm += weight * weight;
        }
        norm = std::sqrt(norm);
        for (const auto &[term, weight] : weights)
            postings[term].push_back({t, weight / norm});
    }

    // Dot products of every pair at once: each shared bigram adds the product of its two weights.
    std::vector<double> dot(size_t(n) * size_t(n), 0.0);
    for (const std::vector<Weight> &list : std::as_const(postings)) {
        for (size_t a = 0; a < list.size(); ++a) {
            double *row = dot.data() + size_t(list[a].text) * size_t(n);
            for (size_t b = a + 1; b < list.size(); ++b)
                row[list[b].text] += list[a].value * list[b].value;
        }
    }

    QList<Pair> pairs;
    pairs.reserve(qsizetype(n) * (n - 1) / 2);
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b)
            pairs.append({a, b, dot[size_t(a) * size_t(n) + size_t(b)]});
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair &x, const Pair &y) { return x.score > y.score; });
    return pairs;
}

double percentile(const QList<Pair> &ranked, double share)
{
    if (ranked.isEmpty())
        return 0;
    // Ranked from the top: the pair that share of all pairs lie at or under.
    const auto fromTop = qsizetype(std::floor((1 - share) * double(ranked.size())));
    return ranked.at(std::clamp<qsizetype>(fromTop, 0, ranked.size() - 1)).score;
}

QList<Pair> above(const QList<Pair> &ranked, double threshold)
{
    const auto end = std::find_if(ranked.cbegin(), ranked.cend(),
                                  [threshold](const Pair &pair) { return pair.score <= threshold; });
    return QList<Pair>(ranked.cbegin(), end);
}

} // namespace Similarity
