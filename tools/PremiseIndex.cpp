// The premise index kept with the collection: one line per story, its premise, turn, form and ending.
#include "PremiseIndex.h"

#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace PremiseIndex {

namespace {
// The number of '|'-separated fields a line must split into: chapter, premise, turn, form and
// ending. A field that itself holds a '|' makes more parts, and the line is reported instead of
// read.
constexpr int fields = 5;

// The field's pairs of adjacent letters, each once.
QSet<QString> bigrams(const QString &field)
{
    // Only letters and digits are kept, so spaces and marks neither form nor break a bigram: "夜，归"
    // gives the single bigram "夜归".
    QString letters;
    for (QChar c : field) {
        if (c.isLetterOrNumber())
            letters += c;
    }
    // A set, so a bigram repeated in one field counts once. A field with fewer than two letters
    // gives an empty set.
    QSet<QString> found;
    for (qsizetype i = 0; i + 1 < letters.size(); ++i)
        found.insert(letters.sliced(i, 2));
    return found;
}

// The share of bigrams two fields have in common (Dice): 1 for the same words, 0 for none in common.
double alike(const QSet<QString> &a, const QSet<QString> &b)
{
    // An empty set on either side scores 0 and never reaches the division, so fields of one letter
    // never match anything.
    if (a.isEmpty() || b.isEmpty())
        return 0;
    qsizetype common = 0;
    for (const QString &gram : a)
        common += b.contains(gram);
    // Example: {AB, BC, CD} and {BC, CD, DE} share two bigrams, so the score is 2·2/(3+3) ≈ 0.67.
    return 2.0 * double(common) / double(a.size() + b.size());
}
} // namespace

const QStringList &forms()
{
    static const QStringList all{QStringLiteral("叙述"), QStringLiteral("第一人称"), QStringLiteral("书信"),
                                 QStringLiteral("日记"), QStringLiteral("对话"),     QStringLiteral("史话"),
                                 QStringLiteral("寓言")};
    return all;
}

Parsed parse(const QString &text)
{
    Parsed parsed;
    // Line numbers come from this split and include blank and '#' lines, so a message points at
    // the line as it stands in the file.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int number = int(i + 1);
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts.size() != fields) {
            parsed.problems << QStringLiteral(
                                   "line %1: %2 fields, a line has %3 (chapter|premise|turn|form|ending)")
                                   .arg(number)
                                   .arg(parts.size())
                                   .arg(fields);
            continue;
        }
        Entry entry{parts.at(0).trimmed(), parts.at(1).trimmed(), parts.at(2).trimmed(),
                    parts.at(3).trimmed(), parts.at(4).trimmed(), number};
        // The form is not tested for emptiness here; an empty form fails the forms() test below
        // instead.
        if (entry.stem.isEmpty() || entry.premise.isEmpty() || entry.turn.isEmpty() ||
            entry.ending.isEmpty()) {
            parsed.problems << QStringLiteral("line %1: an empty field").arg(number);
            continue;
        }
        // The trimmed form must equal one of forms() exactly.
        if (!forms().contains(entry.form)) {
            parsed.problems << QStringLiteral("line %1: the form \"%2\" is none of %3")
                                   .arg(number)
                                   .arg(entry.form, forms().join(QLatin1Char(' ')));
            continue;
        }
        // Only lines that pass every test become entries. Each rejected line adds exactly one
        // problem.
        parsed.entries.append(entry);
    }
    return parsed;
}

QList<Match> matches(const QList<Entry> &entries, double least)
{
    // The bigram sets are built once per entry and reused by the pair loop; position i in these
    // lists belongs to entry i.
    QList<QSet<QString>> premises;
    QList<QSet<QString>> turns;
    for (const Entry &entry : entries) {
        premises << bigrams(entry.premise);
        turns << bigrams(entry.turn);
    }
    QList<Match> found;
    // Each unordered pair once, with first < second: n entries make n(n−1)/2 comparisons.
    for (int first = 0; first < int(entries.size()); ++first) {
        for (int second = first + 1; second < int(entries.size()); ++second) {
            const double premise = alike(premises.at(first), premises.at(second));
            const double turn = alike(turns.at(first), turns.at(second));
            // Either field reaching least is enough to list the pair.
            if (premise >= least || turn >= least)
                found.append({first, second, premise, turn});
        }
    }
    // Sorting by the lower score first puts pairs whose premise and turn both reach a level ahead
    // of pairs with only one high score. Example: (0.6, 0.55) has a lower score of 0.55 and sorts
    // before (0.9, 0.2), whose lower score is 0.2.
    std::sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
        const double lowA = std::min(a.premise, a.turn);
        const double lowB = std::min(b.premise, b.turn);
        if (lowA != lowB)
            return lowA > lowB;
        return std::max(a.premise, a.turn) > std::max(b.premise, b.turn);
    });
    return found;
}

int check(const Parsed &index, const QStringList &stems, QTextStream &out)
{
    // This counts unreadable lines and unknown, duplicate and missing stems. Same-plot pairs are
    // counted apart and added at the end.
    int problems = 0;
    for (const QString &problem : index.problems) {
        out << "premise index: " << problem << "\n";
        ++problems;
    }
    const QSet<QString> stories(stems.cbegin(), stems.cend());
    QSet<QString> described;
    for (const Entry &entry : index.entries) {
        // An entry for an unknown stem is reported only as unknown, never also as a duplicate.
        if (!stories.contains(entry.stem)) {
            out << "premise index: line " << entry.line << ": no story " << entry.stem << "\n";
            ++problems;
        } else if (described.contains(entry.stem)) {
            out << "premise index: line " << entry.line << ": " << entry.stem << " has a line already\n";
            ++problems;
        }
        // An unknown stem is inserted as well. The loop below looks up only the stems of real
        // stories, so such a stem is never counted as covered.
        described.insert(entry.stem);
    }
    for (const QString &stem : stems) {
        if (!described.contains(stem)) {
            out << "premise index: no line for " << stem << "\n";
            ++problems;
        }
    }
    int samePlots = 0;
    // The list also holds pairs where only one field reaches samePlot. Because of the sort, the
    // first pair whose lower score is under samePlot ends the run of pairs where both fields reach
    // it.
    for (const Match &match : matches(index.entries, samePlot)) {
        if (std::min(match.premise, match.turn) < samePlot)
            break;
        const Entry &a = index.entries.at(match.first);
        const Entry &b = index.entries.at(match.second);
        out << "premise index: one plot: " << a.stem << " (" << a.premise << "; " << a.turn << ") ~ "
            << b.stem << " (" << b.premise << "; " << b.turn << ")\n";
        ++samePlots;
    }
    out << "premise index: " << index.entries.size() << " lines, " << samePlots
        << " pairs on the same premise and turn\n";
    // Each same-plot pair counts as one problem in the total.
    return problems + samePlots;
}

} // namespace PremiseIndex
