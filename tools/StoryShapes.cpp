// The shapes of a collection's stories: how long, who tells them, in what form, and how they close.
#include "StoryShapes.h"

#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace StoryShapes {

namespace {
// One compiled expression shared by every caller. It matches a span inside 「 」, 『 』 or curly
// double quotes. Spans do not nest: the first matching closing mark ends a span.
const QRegularExpression &quoted()
{
    static const QRegularExpression expression(QStringLiteral(u"“[^”]*”|「[^」]*」|『[^』]*』"));
    return expression;
}

// Every non-space QChar counts, so punctuation is included. Iteration is over UTF-16 units, so a
// character outside the Basic Multilingual Plane counts as two.
int characters(const QString &text)
{
    int count = 0;
    for (QChar c : text)
        count += !c.isSpace();
    return count;
}

bool opensOnDate(const QString &paragraph)
{
    // Anchored at the start of the paragraph. A month and a day in digits, full-width digits or
    // Chinese numerals, ending in 日 or 号, matches "三月五日" and "9月12日". A weekday matches "星期三".
    static const QRegularExpression date(
        QStringLiteral(u"^(?:[0-9０-９]+|[一二三四五六七八九十〇零]+)月(?:[0-9０-９]+|[一二三四五六七八九十]+"
                       u")[日号]|^星期[一二三四五六日天]"));
    return date.match(paragraph).hasMatch();
}

bool opensOnTimeSkip(const QString &paragraph)
{
    // Only an opening counts. Besides the fixed words, it takes counted forms such as "过了三年",
    // "三年后" and "十多年以后".
    static const QRegularExpression skip(
        QStringLiteral(u"^(?:后来|第二年|来年|转眼|多年|许多年|很多年|好多年|若干年|几年|过了["
                       u"一二三四五六七八九十两几多0-9]+年|又过了|"
                       u"从那以后|[一二三四五六七八九十两几0-9]+十?多?年(?:以后|后|过去))"));
    return skip.match(paragraph).hasMatch();
}

// The learner grown up, or years on, now doing as the elder did.
bool grewUpAlike(const QString &paragraph)
{
    // Neither expression is anchored, and both must match somewhere in the paragraph. "后来他也当了老师"
    // passes on 后来 and 也当了.
    static const QRegularExpression later(QStringLiteral(u"长大|如今|多年后|多年以后|后来"));
    static const QRegularExpression alike(QStringLiteral(
        u"也(?:成了|当了|学会|这样|像|把|会|常|总|开始|教)|同样|一模一样|照样|像当年|像.{1,8}当年"));
    return later.match(paragraph).hasMatch() && alike.match(paragraph).hasMatch();
}

QString percent(int count, int total)
{
    // One decimal, for example 3 of 8 gives "37.5". An empty collection gives "0.0" instead of
    // dividing by zero.
    return QString::number(total == 0 ? 0.0 : 100.0 * count / total, 'f', 1);
}
} // namespace

Shape of(const StoryCollection::Story &story)
{
    Shape shape;
    const QStringList &paragraphs = story.paragraphs;
    // The paragraphs are joined with no separator, and the title is never part of the body.
    const QString body = paragraphs.join(QString());
    shape.characters = characters(body);

    int quotedLetters = 0;
    for (auto it = quoted().globalMatch(body); it.hasNext();)
        quotedLetters += StoryCollection::letterCount(it.next().captured(0));
    // The max with 1 keeps a body without letters from counting as dialogue, since 0 >= 0 would
    // hold. With 120 quoted letters of 240, 240 >= 240 is true.
    shape.mostlyDialogue = 2 * quotedLetters >= std::max(StoryCollection::letterCount(body), 1);
    // Quoted spans are removed from a copy first, so 我 spoken in dialogue is not counted.
    shape.firstPerson = QString(body).remove(quoted()).count(QChar(u'我')) >= 3;

    // A one-paragraph story is never a letter: its only paragraph cannot also be a salutation.
    if (paragraphs.size() > 1) {
        const QString &first = paragraphs.constFirst();
        shape.letter = characters(first) <= 20 && first.endsWith(QChar(u'：'));
    }
    shape.diary = std::count_if(paragraphs.cbegin(), paragraphs.cend(), opensOnDate) >= 2;
    // Covers the last two paragraphs, or the only one. The max keeps the start at zero when there
    // are fewer than two. Each flag stays set once any of these paragraphs matches.
    for (qsizetype i = std::max<qsizetype>(0, paragraphs.size() - 2); i < paragraphs.size(); ++i) {
        shape.timeSkipCoda = shape.timeSkipCoda || opensOnTimeSkip(paragraphs.at(i));
        shape.grewUpAlike = shape.grewUpAlike || grewUpAlike(paragraphs.at(i));
    }
    return shape;
}

const QList<Goal> &goals()
{
    // Built once. Each captureless lambda converts to Goal's plain function pointer. The length
    // bands overlap: a story of 1,300 characters counts for both "more than 800" and "1,200 to
    // 1,500".
    static const QList<Goal> all{
        {"300 to 499 characters", [](const Shape &s) { return s.characters >= 300 && s.characters <= 499; },
         0.60, true},
        {"more than 800 characters", [](const Shape &s) { return s.characters > 800; }, 0.10, false},
        {"1,200 to 1,500 characters",
         [](const Shape &s) { return s.characters >= 1200 && s.characters <= 1500; }, 0.03, false},
        {"under 200 characters", [](const Shape &s) { return s.characters < 200; }, 0.05, false},
        {"told in the first person", [](const Shape &s) { return s.firstPerson; }, 0.10, false},
        {"letters or diaries", [](const Shape &s) { return s.letter || s.diary; }, 0.03, false},
        {"told mostly in dialogue", [](const Shape &s) { return s.mostlyDialogue; }, 0.05, false},
        {"closing on a jump in time", [](const Shape &s) { return s.timeSkipCoda; }, 0.10, true},
        {"closing on the learner grown up doing the same", [](const Shape &s) { return s.grewUpAlike; }, 0.02,
         true},
    };
    return all;
}

bool report(const QList<StoryCollection::Story> &stories, QTextStream &out)
{
    QList<Shape> shapes;
    for (const StoryCollection::Story &story : stories)
        shapes.append(of(story));
    const int total = int(shapes.size());
    bool allMet = true;
    for (const Goal &goal : goals()) {
        const int count = int(std::count_if(shapes.cbegin(), shapes.cend(), goal.has));
        // The share is compared with the raw count as a double. With 40 stories, the 0.60 ceiling
        // allows 24, and the 0.10 floor needs 4. An empty collection meets every goal, since 0 is
        // both at most and at least 0.
        const bool met = goal.atMost ? count <= goal.share * total : count >= goal.share * total;
        // The loop goes on after a goal fails, so every goal still gets its line.
        allMet = allMet && met;
        out << "shape: " << goal.name << ": " << count << " of " << total << " (" << percent(count, total)
            << " %), " << (goal.atMost ? "at most " : "at least ") << QString::number(100 * goal.share)
            << " %" << (met ? "" : ": not met") << "\n";
    }
    return allMet;
}

} // namespace StoryShapes
