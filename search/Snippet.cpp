// A short piece of a story's text around a found place, in the text's original form, with the query marked.
#include "Snippet.h"

namespace Snippet {

namespace {
constexpr qsizetype contextBefore = 12;
const QChar ellipsis(0x2026);

bool endsSentence(QChar c)
{
    return c == u'。' || c == u'！' || c == u'？' || c == u'；' || c == u'\n';
}

// Keeps a cut from splitting a surrogate pair.
qsizetype startOnCharacter(QStringView text, qsizetype p)
{
    return p > 0 && p < text.size() && text[p].isLowSurrogate() ? p - 1 : p;
}
} // namespace

Made around(QStringView normalised, QStringView original, const OffsetMap &map, qsizetype first,
            QStringView needle)
{
    const qsizetype size = normalised.size();
    qsizetype start = 0;
    if (first >= 0) {
        // Some words before the place, from the start of its sentence when that is near.
        const qsizetype room = qMax<qsizetype>(4, qMin(contextBefore, (length - needle.size()) / 2));
        start = qMax<qsizetype>(0, first - room);
        for (qsizetype p = first - 1; p >= start; --p) {
            if (endsSentence(normalised[p])) {
                start = p + 1;
                break;
            }
        }
    }
    qsizetype end = qMin(size, qMax(start + length, first + needle.size()));
    if (end - start < length)
        start = qMax<qsizetype>(0, end - length);
    start = startOnCharacter(normalised, start);
    end = startOnCharacter(normalised, end);

    const qsizetype originalStart = map.startOf(start);
    const qsizetype originalEnd = map.endOf(end);
    Made made;
    const qsizetype prefix = start > 0 ? 1 : 0;
    if (prefix)
        made.text += ellipsis;
    QString body = original.sliced(originalStart, originalEnd - originalStart).toString();
    body.replace(u'\n', u' ');
    made.text += body;
    if (end < size)
        made.text += ellipsis;

    if (first >= 0 && !needle.isEmpty()) {
        for (qsizetype p = first; p >= 0 && p + needle.size() <= end;
             p = normalised.indexOf(needle, p + needle.size())) {
            const qsizetype markStart = map.startOf(p);
            made.marks.append({prefix + markStart - originalStart, map.endOf(p + needle.size()) - markStart});
        }
    }
    return made;
}

} // namespace Snippet
