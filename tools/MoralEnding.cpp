// Whether a story ends on a stated moral: a short general statement as its last paragraph.
#include "MoralEnding.h"

#include "StoryCollection.h"

#include <QRegularExpression>

namespace MoralEnding {

namespace {
// Where a clause may open: the paragraph's start or any mark within a sentence or between sentences.
const QString clauseStart = QStringLiteral(u"(?:^|[，。；：！？、—…])");

// A group matching any of the space-separated patterns.
QString anyOf(const char16_t *alternatives)
{
    return QStringLiteral("(?:") +
           QString::fromUtf16(alternatives).replace(QLatin1Char(' '), QLatin1Char('|')) + QLatin1Char(')');
}

bool isDialogue(const QString &text)
{
    static const QRegularExpression speech(QStringLiteral(u"[：:]\\s*[“「‘\"]|^[“「‘\"]"));
    return speech.match(text).hasMatch();
}

bool opensOnTime(const QString &text)
{
    // The last pattern: a short time phrase closed by "later" ("三年以后，", "很多年后我").
    static const QRegularExpression time(
        QLatin1Char('^') +
        anyOf(u"后来 那天 那年 那一[天年晚夜刻课次] 那时 当时 当天 第[二三四五六七八九十] 从此 从那 "
              u"此后 于是 这时 这一[次回天年] 最后， 如今 晚上 早上 傍晚 半夜 "
              u"[^，。：；]{1,6}(?:以后|之后|后|那天|那年)[，我他她它]"));
    return time.match(text).hasMatch();
}

bool opensOnCharacter(const QString &text)
{
    // 他们 and 我们 are as often the reader as a character, and "他就…", "她才…" say what would follow.
    static const QRegularExpression pronoun(
        clauseStart + QStringLiteral(u"(?:可|却|只|又)?[他她我](?![们人才就也便会要能都总])"));
    static const QRegularExpression kin(clauseStart +
                                        anyOf(u"爸爸 妈妈 爷爷 奶奶 外公 外婆 姥姥 姥爷 哥哥 姐姐 弟弟 "
                                              u"妹妹 儿子 女儿 孙女 孙子 老伴 老师 师父 师傅 同学们 学生们"));
    return pronoun.match(text).hasMatch() || kin.match(text).hasMatch();
}

bool opensOnName(const QString &text, const QString &story)
{
    static const QRegularExpression name(clauseStart + QStringLiteral(u"([小老阿]\\p{Han})(?![的们])"));
    for (auto it = name.globalMatch(text); it.hasNext();) {
        if (story.count(it.next().captured(1)) >= 3)
            return true;
    }
    return false;
}
} // namespace

Ending ending(const QStringList &paragraphs)
{
    if (paragraphs.isEmpty())
        return Ending::Narration;
    const QString &last = paragraphs.constLast();
    if (StoryCollection::letterCount(last) > maximumLength)
        return Ending::Long;
    if (isDialogue(last))
        return Ending::Dialogue;
    if (opensOnTime(last) || opensOnCharacter(last) ||
        opensOnName(last, paragraphs.sliced(0, paragraphs.size() - 1).join(QString())))
        return Ending::Narration;
    return Ending::Moral;
}

} // namespace MoralEnding
