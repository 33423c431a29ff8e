// The text a reader sees on a story page: no markup, nothing of <head>, <style> or <script>, entities
// decoded.
#include "PageText.h"

#include <QStringDecoder>

#include <iterator>
#include <vector>

namespace PageText {

namespace {
bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose content a reader never sees (or, for h1, sees as the title); <head> comes first.
constexpr const char16_t *hiddenElements[] = {u"head",     u"script",   u"style", u"title",
                                              u"template", u"noscript", u"h1"};
constexpr qsizetype hiddenCount = std::size(hiddenElements);

// Which hidden element name is, or -1.
qsizetype hiddenIndex(QStringView name)
{
    for (qsizetype i = 0; i < hiddenCount; ++i) {
        if (name.compare(QStringView(hiddenElements[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Elements that start a new line of text.
bool isBlock(QStringView name)
{
    for (const char16_t *block :
         {u"p",     u"br",     u"div",        u"article", u"section", u"header",     u"footer", u"main",
          u"aside", u"nav",    u"h2",         u"h3",      u"h4",      u"h5",         u"h6",     u"li",
          u"ul",    u"ol",     u"dl",         u"dt",      u"dd",      u"blockquote", u"pre",    u"tr",
          u"table", u"figure", u"figcaption", u"hr",      u"body",    u"html"}) {
        if (name.compare(QStringView(block), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct Entity
{
    const char16_t *name;
    char16_t character;
};
constexpr Entity entities[] = {
    {u"amp", u'&'},      {u"lt", u'<'},       {u"gt", u'>'},      {u"quot", u'"'},     {u"apos", u'\''},
    {u"nbsp", 0x00A0},   {u"hellip", 0x2026}, {u"mdash", 0x2014}, {u"ndash", 0x2013},  {u"ldquo", 0x201C},
    {u"rdquo", 0x201D},  {u"lsquo", 0x2018},  {u"rsquo", 0x2019}, {u"middot", 0x00B7}, {u"times", 0x00D7},
    {u"copy", 0x00A9},   {u"laquo", 0x00AB},  {u"raquo", 0x00BB}, {u"emsp", 0x2003},   {u"ensp", 0x2002},
    {u"thinsp", 0x2009}, {u"shy", 0x00AD}};

// The characters a reference may hold after its '&', its ';' included.
constexpr qsizetype longestReference = 32;

// Decodes the character reference at html[i] ('&'); returns its length and appends the text, or 0 when it is
// not a reference (the '&' is then text).
qsizetype decodeEntity(QStringView html, qsizetype i, QString &out)
{
    // Only as far as the longest reference reaches: a page of '&' must not be searched to its end at each.
    const qsizetype reach =
        html.sliced(i + 1, qMin<qsizetype>(longestReference, html.size() - i - 1)).indexOf(u';');
    if (reach < 0)
        return 0;
    const qsizetype semicolon = i + 1 + reach;
    const QStringView body = html.sliced(i + 1, semicolon - i - 1);
    if (body.startsWith(u'#')) {
        bool ok = false;
        const uint code = body.size() > 1 && (body[1] == u'x' || body[1] == u'X')
                              ? body.sliced(2).toUInt(&ok, 16)
                              : body.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        const char32_t c = code;
        out += QString::fromUcs4(&c, 1);
        return semicolon - i + 1;
    }
    for (const Entity &entity : entities) {
        if (body == QStringView(entity.name)) {
            if (entity.character != 0x00AD) // a soft hyphen is invisible
                out += QChar(entity.character);
            return semicolon - i + 1;
        }
    }
    return 0;
}

// The end of the tag that starts at html[i] ('<'), past its '>', with quoted attribute values skipped.
qsizetype tagEnd(QStringView html, qsizetype i)
{
    QChar quote;
    for (qsizetype j = i + 1; j < html.size(); ++j) {
        const QChar c = html[j];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return j + 1;
        }
    }
    return html.size();
}

// The first place at or after a position where a tag starts (case-insensitive), remembered: the text is read
// front to back, so a later question from a place before the answer has the same answer, and each stretch of
// the page is searched once per tag. Searching afresh at every <head> of a page of <head></head> repeated
// would read the rest of the page each time.
class NextTag
{
public:
    NextTag(QStringView html, QString tag) : m_html(html), m_tag(std::move(tag)) {}

    // Where the tag next starts at or after from, or -1; from never goes back.
    qsizetype from(qsizetype from)
    {
        if (m_searched && from >= m_from && (m_found < 0 || m_found >= from))
            return m_found;
        m_searched = true;
        m_from = from;
        m_found = m_html.indexOf(m_tag, from, Qt::CaseInsensitive);
        return m_found;
    }

private:
    QStringView m_html;
    QString m_tag;
    bool m_searched = false;
    qsizetype m_from = 0;
    qsizetype m_found = -1;
};

// Where the content of a hidden element ends: past its closing tag. A <head> without one ends where <body>
// starts.
class HiddenEnds
{
public:
    explicit HiddenEnds(QStringView html) : m_html(html), m_body(html, QStringLiteral("<body"))
    {
        for (const char16_t *name : hiddenElements)
            m_closing.emplace_back(html, QStringLiteral("</") + QString::fromUtf16(name));
    }

    // The end of the hidden element hidden (an index of hiddenElements) whose content starts at i.
    qsizetype after(qsizetype i, qsizetype hidden)
    {
        const qsizetype end = m_closing[std::size_t(hidden)].from(i);
        if (hidden == 0) {
            const qsizetype body = m_body.from(i);
            if (body >= 0 && (end < 0 || body < end))
                return body;
        }
        return end < 0 ? m_html.size() : tagEnd(m_html, end);
    }

private:
    QStringView m_html;
    NextTag m_body;
    std::vector<NextTag> m_closing; // one per hidden element, in its order
};
} // namespace

QString visibleText(QStringView html, std::stop_token stop)
{
    QString out;
    out.reserve(html.size() / 2);
    bool pendingSpace = false;
    auto newLine = [&] {
        while (out.endsWith(u' '))
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\n';
        pendingSpace = false;
    };
    auto beforeText = [&] {
        if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u' ';
        pendingSpace = false;
    };

    HiddenEnds hiddenEnds(html);
    qsizetype i = 0;
    const qsizetype n = html.size();
    while (i < n && !stop.stop_requested()) {
        const QChar c = html[i];
        if (c == u'<') {
            if (html.sliced(i).startsWith(u"<!--")) {
                const qsizetype end = html.indexOf(u"-->", i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            const bool closing = i + 1 < n && html[i + 1] == u'/';
            qsizetype nameEnd = i + (closing ? 2 : 1);
            while (nameEnd < n && (html[nameEnd].isLetterOrNumber() || html[nameEnd] == u'-'))
                ++nameEnd;
            const QStringView name = html.sliced(i + (closing ? 2 : 1), nameEnd - i - (closing ? 2 : 1));
            const bool declaration = i + 1 < n && (html[i + 1] == u'!' || html[i + 1] == u'?');
            if (name.isEmpty() && !declaration) {
                // A lone '<' is text, as a browser shows it.
                beforeText();
                out += c;
                ++i;
                continue;
            }
            i = tagEnd(html, i);
            if (declaration)
                continue;
            const qsizetype hidden = closing ? -1 : hiddenIndex(name);
            if (hidden >= 0) {
                i = hiddenEnds.after(i, hidden);
                newLine();
            } else if (isBlock(name)) {
                newLine();
            }
            continue;
        }
        if (isHtmlSpace(c)) {
            pendingSpace = true;
            ++i;
            continue;
        }
        beforeText();
        if (c == u'&') {
            if (const qsizetype length = decodeEntity(html, i, out)) {
                i += length;
                continue;
            }
        }
        out += c;
        ++i;
    }
    newLine();
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

Extracted fromBytes(const QByteArray &bytes, std::stop_token stop)
{
    if (bytes.isEmpty())
        return {QString(), QStringLiteral("empty page")};
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString html = decoder.decode(bytes);
    if (decoder.hasError())
        return {QString(), QStringLiteral("not valid UTF-8")};
    QString text = visibleText(html, stop);
    if (stop.stop_requested())
        return {QString(), QStringLiteral("stopped")};
    if (text.trimmed().isEmpty())
        return {QString(), QStringLiteral("no visible text")};
    return {text, QString()};
}

} // namespace PageText
