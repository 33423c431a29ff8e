// Chinese punctuation on the story pages: a pair of adjacent full-width marks set at one and a half widths.
#include "PagePunctuation.h"

#include <QList>

namespace PagePunctuation {

namespace {
// Marks whose glyph sits at the left of its full width in mainland typesetting, the blank on the right.
bool blankOnRight(QChar c)
{
    static const QString marks = QStringLiteral("，。、：；！？”’》）」』】〕〉");
    return marks.contains(c);
}

// Opening marks: the glyph sits at the right, the blank on the left.
bool blankOnLeft(QChar c)
{
    static const QString marks = QStringLiteral("“‘《（「『【〔〈");
    return marks.contains(c);
}

// Full-width marks without a blank of their own that still follow a stop: the ellipsis and the dash.
bool solidMark(QChar c)
{
    return c == QChar(0x2026) || c == QChar(0x2014);
}

bool fullWidthMark(QChar c)
{
    return blankOnRight(c) || blankOnLeft(c) || solidMark(c);
}
} // namespace

QString markedHtml(const QString &text)
{
    // Which marks give up half their width: the first of a pair when its blank is inside the pair, else the
    // second when its blank is; a pair whose blanks both face outwards ("“”") keeps them.
    QList<bool> half(text.size(), false);
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        const QChar first = text.at(i);
        const QChar second = text.at(i + 1);
        if (!fullWidthMark(first) || !fullWidthMark(second))
            continue;
        if (blankOnRight(first))
            half[i] = true;
        else if (blankOnLeft(second))
            half[i + 1] = true;
    }

    const QString open = QStringLiteral("<span class=\"%1\">").arg(QLatin1String(halfWidthClass));
    const QString close = QStringLiteral("</span>");
    QString html;
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!half.at(i))
            continue;
        // The marks themselves never need escaping.
        html += text.sliced(plainFrom, i - plainFrom).toHtmlEscaped() + open + text.at(i) + close;
        plainFrom = i + 1;
    }
    html += text.sliced(plainFrom).toHtmlEscaped();
    return html;
}

} // namespace PagePunctuation
