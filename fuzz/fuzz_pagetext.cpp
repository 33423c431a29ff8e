// Fuzzes the visible text of a story page against a plain second reading of the same rules, in which every
// search runs afresh from where it starts and to the end of the page: slow on large pages, obviously right on
// the small ones a fuzzer makes.
//
// Each input is tried twice: as page bytes (UTF-8, through fromBytes), and, when its length is even, as raw
// UTF-16 code units in native order straight through visibleText, which also reaches lone surrogates.
#include "PageText.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
namespace reference {

bool startsAt(QStringView html, qsizetype i, QStringView what)
{
    return html.sliced(i).startsWith(what, Qt::CaseInsensitive);
}

// The first place at or after from where what starts, looked at one place after another.
qsizetype find(QStringView html, QStringView what, qsizetype from)
{
    for (qsizetype i = from; i < html.size(); ++i) {
        if (startsAt(html, i, what))
            return i;
    }
    return -1;
}

bool oneOf(QStringView name, std::initializer_list<const char16_t *> names)
{
    for (const char16_t *candidate : names) {
        if (name.compare(QStringView(candidate), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isHidden(QStringView name)
{
    return oneOf(name, {u"head", u"script", u"style", u"title", u"template", u"noscript", u"h1"});
}

bool isBlock(QStringView name)
{
    return oneOf(name, {u"p",      u"br",     u"div",        u"article",    u"section", u"header",
                        u"footer", u"main",   u"aside",      u"nav",        u"h2",      u"h3",
                        u"h4",     u"h5",     u"h6",         u"li",         u"ul",      u"ol",
                        u"dl",     u"dt",     u"dd",         u"blockquote", u"pre",     u"tr",
                        u"table",  u"figure", u"figcaption", u"hr",         u"body",    u"html"});
}

// A tag runs from '<' to the first '>' outside a quoted value, or to the end of the page.
qsizetype tagEnd(QStringView html, qsizetype i)
{
    char16_t quote = 0;
    for (qsizetype j = i + 1; j < html.size(); ++j) {
        const char16_t c = html[j].unicode();
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return j + 1;
        }
    }
    return html.size();
}

// A reference is '&', a name or '#' and a number (read as Qt reads numbers), and ';' at most 32 characters
// after the '&'. Returns its length, 0 when there is none.
qsizetype reference(QStringView html, qsizetype i, QString &out)
{
    qsizetype semicolon = i + 1;
    while (semicolon < html.size() && html[semicolon] != u';')
        ++semicolon;
    if (semicolon == html.size() || semicolon - i > 32)
        return 0;
    const QStringView body = html.sliced(i + 1, semicolon - i - 1);
    const qsizetype length = semicolon - i + 1;
    if (body.startsWith(u'#')) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const uint code = hex ? body.sliced(2).toUInt(&ok, 16) : body.sliced(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        const char32_t c = code;
        out += QString::fromUcs4(&c, 1);
        return length;
    }
    const struct
    {
        const char16_t *name;
        char16_t character;
    } named[] = {{u"amp", u'&'},      {u"lt", u'<'},       {u"gt", u'>'},       {u"quot", u'"'},
                 {u"apos", u'\''},    {u"nbsp", 0x00A0},   {u"hellip", 0x2026}, {u"mdash", 0x2014},
                 {u"ndash", 0x2013},  {u"ldquo", 0x201C},  {u"rdquo", 0x201D},  {u"lsquo", 0x2018},
                 {u"rsquo", 0x2019},  {u"middot", 0x00B7}, {u"times", 0x00D7},  {u"copy", 0x00A9},
                 {u"laquo", 0x00AB},  {u"raquo", 0x00BB},  {u"emsp", 0x2003},   {u"ensp", 0x2002},
                 {u"thinsp", 0x2009}, {u"shy", 0}};
    for (const auto &entry : named) {
        if (body == QStringView(entry.name)) {
            if (entry.character != 0) // the soft hyphen shows nothing
                out += QChar(entry.character);
            return length;
        }
    }
    return 0;
}

QString visibleText(QStringView html)
{
    QString out;
    bool space = false;
    auto lineBreak = [&] {
        while (out.endsWith(u' '))
            out.chop(1);
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u'\n';
        space = false;
    };
    auto text = [&] {
        if (space && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u' ';
        space = false;
    };

    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c == u'<' && startsAt(html, i, u"<!--")) {
            const qsizetype end = find(html, u"-->", i + 4);
            i = end < 0 ? n : end + 3;
        } else if (c == u'<') {
            const bool closing = i + 1 < n && html[i + 1] == u'/';
            const bool declaration = i + 1 < n && (html[i + 1] == u'!' || html[i + 1] == u'?');
            const qsizetype nameStart = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameStart;
            while (nameEnd < n && (html[nameEnd].isLetterOrNumber() || html[nameEnd] == u'-'))
                ++nameEnd;
            const QStringView name = html.sliced(nameStart, nameEnd - nameStart);
            if (name.isEmpty() && !declaration) {
                text();
                out += c;
                ++i;
                continue;
            }
            i = tagEnd(html, i);
            if (declaration)
                continue;
            if (!closing && isHidden(name)) {
                // Hidden up to its closing tag; a <head> also up to the <body> that comes first.
                const qsizetype close = find(html, QString(QStringLiteral("</") + name.toString()), i);
                const qsizetype body = oneOf(name, {u"head"}) ? find(html, u"<body", i) : -1;
                if (body >= 0 && (close < 0 || body < close))
                    i = body;
                else
                    i = close < 0 ? n : tagEnd(html, close);
                lineBreak();
            } else if (isBlock(name)) {
                lineBreak();
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            space = true;
            ++i;
        } else {
            text();
            const qsizetype length = c == u'&' ? reference(html, i, out) : 0;
            if (length == 0)
                out += c;
            i += length == 0 ? 1 : length;
        }
    }
    lineBreak();
    if (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

PageText::Extracted fromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {QString(), QStringLiteral("empty page")};
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString html = decoder.decode(bytes);
    if (decoder.hasError())
        return {QString(), QStringLiteral("not valid UTF-8")};
    const QString text = visibleText(html);
    if (text.trimmed().isEmpty())
        return {QString(), QStringLiteral("no visible text")};
    return {text, QString()};
}

} // namespace reference

void printUnits(const char *label, QStringView text)
{
    std::fprintf(stderr, "%s (%lld code units):", label, static_cast<long long>(text.size()));
    for (const QChar c : text)
        std::fprintf(stderr, " %04x", unsigned(c.unicode()));
    std::fprintf(stderr, "\n");
}

[[noreturn]] void fail(const char *what, QStringView page, QStringView got, QStringView expected)
{
    std::fprintf(stderr, "%s\n", what);
    printUnits("page", page);
    printUnits("got", got);
    printUnits("expected", expected);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Raw data keeps the fuzzer's exact buffer, so a read past the last byte is caught.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const PageText::Extracted got = PageText::fromBytes(bytes);
    const PageText::Extracted expected = reference::fromBytes(bytes);
    if (got.problem != expected.problem)
        fail("the page's problem differs", QString::fromUtf8(bytes), got.problem, expected.problem);
    if (got.text != expected.text)
        fail("the page's text differs", QString::fromUtf8(bytes), got.text, expected.text);

    if (size % 2 == 0) {
        QString units(qsizetype(size / 2), Qt::Uninitialized);
        std::memcpy(units.data(), data, size);
        const QString text = PageText::visibleText(units);
        const QString expectedText = reference::visibleText(units);
        if (text != expectedText)
            fail("the UTF-16 page's text differs", units, text, expectedText);
    }
    return 0;
}
