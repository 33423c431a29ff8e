// Figures of a collection for its editors: stated morals, repeated sentences and phrases, lengths.
#include "StoryFigures.h"

#include "MoralEnding.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <array>

namespace StoryFigures {

namespace {
// Phrases of 3 to 6 letters are listed. Length 7 is counted only to find what covers the 6-letter
// runs.
constexpr int shortestPhrase = 3;
constexpr int longestPhrase = 6;
// A run gives way to a longer one that covers it in at least this share of its stories.
constexpr double coveredShare = 0.9;

// Most widespread first; among equals the longer text, then the text itself, so the listing is stable.
void rank(QList<Repeat> &repeats, int most)
{
    // Sorted by stories, most first, then by length, longest first, then by text. Distinct texts
    // never tie, so the order is the same on every run.
    std::sort(repeats.begin(), repeats.end(), [](const Repeat &a, const Repeat &b) {
        if (a.stories != b.stories)
            return a.stories > b.stories;
        if (a.text.size() != b.text.size())
            return a.text.size() > b.text.size();
        return a.text < b.text;
    });
    // Keeps only the first `most` after sorting.
    if (repeats.size() > most)
        repeats.resize(most);
}

// The runs of letters and digits of a story: phrases never cross a mark.
QList<QStringView> runs(const StoryCollection::Story &story)
{
    QList<QStringView> found;
    for (const QString &paragraph : story.paragraphs) {
        qsizetype start = -1;
        // Runs one index past the end, so a run that reaches the paragraph's end is closed too.
        // Runs never span two paragraphs, and the views stay valid only while the story's
        // paragraphs exist.
        for (qsizetype i = 0; i <= paragraph.size(); ++i) {
            const bool letter = i < paragraph.size() && paragraph.at(i).isLetterOrNumber();
            if (letter && start < 0)
                start = i;
            if (!letter && start >= 0) {
                found.append(QStringView(paragraph).sliced(start, i - start));
                start = -1;
            }
        }
    }
    return found;
}

QString listing(const QList<Repeat> &repeats)
{
    if (repeats.isEmpty())
        return QStringLiteral("none");
    QStringList items;
    for (const Repeat &repeat : repeats)
        items << QStringLiteral("%1 (%2)").arg(repeat.text).arg(repeat.stories);
    return items.join(QStringLiteral(", "));
}

// Gives least, median and most. For an even count the median is the lower middle value: [3, 5, 8,
// 10] gives 5. No values give the default Spread.
Spread spread(QList<int> values)
{
    if (values.isEmpty())
        return {};
    std::sort(values.begin(), values.end());
    return {values.constFirst(), values.at((values.size() - 1) / 2), values.constLast()};
}
} // namespace

QList<Repeat> repeatedSentences(const QList<StoryCollection::Story> &stories, int most)
{
    // A sentence is a stretch without 。！？, then one or more of those marks, then at most one
    // closing quote. Text after a paragraph's last stop matches nothing.
    static const QRegularExpression sentence(QStringLiteral(u"[^。！？]+[。！？]+[”’」]?"));
    static const QString quotes = QStringLiteral(u"“”‘’「」");
    QHash<QString, int> storiesWith;
    for (const StoryCollection::Story &story : stories) {
        // Collected per story, so a sentence repeated within one story counts once for that story.
        QSet<QString> seen;
        for (const QString &paragraph : story.paragraphs) {
            for (auto it = sentence.globalMatch(paragraph); it.hasNext();) {
                QString text = it.next().captured(0);
                // Quotes are stripped at both ends, so “走吧。” and 走吧。 count as one sentence.
                while (!text.isEmpty() && quotes.contains(text.front()))
                    text.remove(0, 1);
                while (!text.isEmpty() && quotes.contains(text.back()))
                    text.chop(1);
                // Sentences of fewer than four letters or digits, such as 好。, are left out.
                if (StoryCollection::letterCount(text) >= 4)
                    seen.insert(text);
            }
        }
        for (const QString &text : std::as_const(seen))
            ++storiesWith[text];
    }
    QList<Repeat> repeats;
    for (auto it = storiesWith.cbegin(); it != storiesWith.cend(); ++it) {
        // Only sentences found in two or more stories are kept.
        if (it.value() > 1)
            repeats.append({it.key(), it.value()});
    }
    rank(repeats, most);
    return repeats;
}

QList<Repeat> repeatedPhrases(const QList<StoryCollection::Story> &stories, int most)
{
    QList<QList<QStringView>> storyRuns;
    for (const StoryCollection::Story &story : stories)
        storyRuns.append(runs(story));

    // Stories per run, one length at a time up to one past the longest phrase (to see what covers it). A run
    // can be in two stories only if both its shorter runs are, which keeps the tables small.
    std::array<QHash<QStringView, int>, longestPhrase + 2> storiesWith;
    // Each gram longer than 3 is counted only if both its (n−1)-letter prefix and suffix are in at
    // least two stories. Any gram in two stories has both parts in those stories, so no repeat is
    // lost. Example: 春天来了 is counted only if 春天来 and 天来了 each occur in two stories.
    for (int n = shortestPhrase; n <= longestPhrase + 1; ++n) {
        for (const QList<QStringView> &found : std::as_const(storyRuns)) {
            // A set per story, so each count is a number of stories, not of occurrences.
            QSet<QStringView> seen;
            for (QStringView run : found) {
                for (qsizetype i = 0; i + n <= run.size(); ++i) {
                    const QStringView gram = run.sliced(i, n);
                    if (n > shortestPhrase && (storiesWith[n - 1].value(gram.first(n - 1)) < 2 ||
                                               storiesWith[n - 1].value(gram.last(n - 1)) < 2))
                        continue;
                    seen.insert(gram);
                }
            }
            for (QStringView gram : std::as_const(seen))
                ++storiesWith[n][gram];
        }
    }

    // Phrases that start or end on one of these characters are dropped. The last-character set
    // also holds 一.
    static const QString badFirst = QStringLiteral(u"的了着过地得之和也就都是在把被个");
    static const QString badLast = QStringLiteral(u"的了着过地得之和也就都是在把被一个");
    QList<Repeat> repeats;
    for (int n = shortestPhrase; n <= longestPhrase; ++n) {
        QHash<QStringView, int> coveredIn;
        // Maps each n-letter gram to the largest story count of any (n+1)-letter gram that starts
        // or ends with it.
        for (auto it = storiesWith[n + 1].cbegin(); it != storiesWith[n + 1].cend(); ++it) {
            for (QStringView part : {it.key().first(n), it.key().last(n)}) {
                int &covered = coveredIn[part];
                covered = std::max(covered, it.value());
            }
        }
        for (auto it = storiesWith[n].cbegin(); it != storiesWith[n].cend(); ++it) {
            const QStringView gram = it.key();
            // A gram gives way when a longer gram covering it is in at least 90 % as many stories.
            // Example: 一只小 in 10 stories and 一只小狗 in 9: since 9 ≥ 0.9 × 10, only the longer one is
            // listed. For length 6 the 7-letter counts decide.
            if (it.value() < 2 || badFirst.contains(gram.front()) || badLast.contains(gram.back()) ||
                coveredIn.value(gram) >= coveredShare * it.value())
                continue;
            repeats.append({gram.toString(), it.value()});
        }
    }
    rank(repeats, most);
    return repeats;
}

Figures measure(const QList<StoryCollection::Story> &stories)
{
    Figures figures;
    figures.stories = int(stories.size());
    QList<int> lengths;
    QList<int> paragraphs;
    for (const StoryCollection::Story &story : stories) {
        // A story counts when MoralEnding judges its last paragraph a moral; a story with no
        // paragraphs is judged Narration.
        if (MoralEnding::ending(story.paragraphs) == MoralEnding::Ending::Moral)
            ++figures.morals;
        // Length in letters and digits, with the title left out.
        const int length = StoryCollection::letterCount(story.paragraphs.join(QString()));
        lengths.append(length);
        paragraphs.append(int(story.paragraphs.size()));
        // Tallies how many stories have each paragraph count.
        ++figures.storiesWithParagraphs[int(story.paragraphs.size())];
        // The comparison adds 1 when true and 0 when false.
        figures.shorterThan200 += length < 200;
        figures.longerThan800 += length > 800;
    }
    figures.length = spread(lengths);
    figures.paragraphs = spread(paragraphs);
    figures.sentences = repeatedSentences(stories, listed);
    figures.phrases = repeatedPhrases(stories, listed);
    return figures;
}

bool report(const Figures &figures, QTextStream &out)
{
    // Within the limit while morals ≤ limit × stories. With no stories this is 0 ≤ 0, which is
    // within the limit.
    const bool withinLimit = figures.morals <= moralShareLimit * figures.stories;
    // With no stories the percent is 0, which avoids dividing by zero.
    const double percent = figures.stories == 0 ? 0 : 100.0 * figures.morals / figures.stories;
    out << "stated morals: " << figures.morals << " of " << figures.stories << " stories ("
        << QString::number(percent, 'f', 1) << " %) end on one, the limit is "
        << QString::number(100 * moralShareLimit) << " %" << (withinLimit ? "" : ": too many") << "\n";
    out << "length in letters: least " << figures.length.least << ", median " << figures.length.median
        << ", most " << figures.length.most << "; " << figures.shorterThan200 << " under 200, "
        << figures.longerThan800 << " over 800\n";
    out << "paragraphs: least " << figures.paragraphs.least << ", median " << figures.paragraphs.median
        << ", most " << figures.paragraphs.most << "; stories by paragraphs:";
    QStringList counts;
    for (auto it = figures.storiesWithParagraphs.cbegin(); it != figures.storiesWithParagraphs.cend(); ++it)
        counts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    out << " " << counts.join(QStringLiteral(", ")) << "\n";
    out << "sentences in more than one story: " << listing(figures.sentences) << "\n";
    out << "phrases by the stories they occur in: " << listing(figures.phrases) << "\n";
    // Only the moral share decides the result; StoryCollection::check counts false as one problem.
    return withinLimit;
}

} // namespace StoryFigures
