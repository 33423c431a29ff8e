// The platform's string-to-integer rule, which the reading record's text must satisfy.
#include "IntegerText.h"

#include <QString>

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
} // namespace

std::optional<qint32> parseInt32(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only U+0020 is skipped before the sign. Tabs, and spaces after the digits, make the whole
    // text fail.
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    const QStringView rest = text.mid(i);
    qsizetype prefix = 0;
    // The prefix is looked for after the sign, so "-$FF" and "+0x10" are read. A one-letter prefix
    // and "0x" cannot both match, because "0x" starts with a digit.
    if (rest.startsWith(u'$') || rest.startsWith(u'x') || rest.startsWith(u'X'))
        prefix = 1;
    else if (rest.startsWith(u"0x") || rest.startsWith(u"0X"))
        prefix = 2;

    if (prefix > 0) {
        const QStringView digits = rest.mid(prefix);
        if (digits.isEmpty())
            return std::nullopt;
        quint32 pattern = 0;
        int significant = 0;
        for (QChar c : digits) {
            const int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            // Leading zeros are not counted: "0x000000001" is accepted, but "0x100000000" has nine
            // significant digits and is refused, so the shift never loses bits.
            if (significant > 0 || d != 0)
                ++significant;
            if (significant > 8)
                return std::nullopt;
            pattern = (pattern << 4) | quint32(d);
        }
        if (negative)
            pattern = 0u - pattern;
        return qint32(pattern);
    }

    if (rest.isEmpty())
        return std::nullopt;
    // 64 bits hold every magnitude up to 2^31, so -2147483648 needs no special case.
    qint64 value = 0;
    for (QChar c : rest) {
        if (!isAsciiDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Stopping as soon as the value passes 2^31 keeps an arbitrarily long run of digits from
        // overflowing 64 bits.
        if (value > qint64(2147483648))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // 2^31 gets through the loop only so that the negative side can use it: "-2147483648" passes
    // here, while "2147483648" is refused.
    if (value > 2147483647)
        return std::nullopt;
    return qint32(value);
}

qint32 toInt32(QStringView text)
{
    if (const auto value = parseInt32(text))
        return *value;
    throw ConversionError("'" + text.toString().toStdString() + "' is not a valid integer value");
}
