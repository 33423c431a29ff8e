// Fuzzes parseInt32 against a second, independent reading of the same rule, and checks that every value it
// accepts reads back unchanged once written as decimal.
//
// Each input is tried twice: as UTF-8, so that seeds stay readable and every code point is reachable, and,
// when its length is even, as raw UTF-16 code units in native order, which also reaches lone surrogates.
#include "IntegerText.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace {
using namespace std::string_view_literals;

int digitValue(char16_t c)
{
    if (c <= u'9')
        return c - u'0';
    return (c | 0x20) - u'a' + 10;
}

// The rule restated from its description rather than from the code: spaces, one sign, then either a hex
// prefix and hex digits of which at most 8 follow the leading zeros, or decimal digits whose magnitude fits
// the sign.
std::optional<qint32> reference(std::u16string_view s)
{
    s.remove_prefix(std::min(s.find_first_not_of(u' '), s.size()));
    bool negative = false;
    if (s.starts_with(u'+') || s.starts_with(u'-')) {
        negative = s.front() == u'-';
        s.remove_prefix(1);
    }
    bool hex = false;
    for (const std::u16string_view prefix : {u"0x"sv, u"0X"sv, u"$"sv, u"x"sv, u"X"sv}) {
        if (s.starts_with(prefix)) {
            s.remove_prefix(prefix.size());
            hex = true;
            break;
        }
    }
    if (s.empty() || s.find_first_not_of(hex ? u"0123456789abcdefABCDEF"sv : u"0123456789"sv) != s.npos)
        return std::nullopt;

    // Leading zeros carry no value, so they count against no limit.
    s.remove_prefix(std::min(s.find_first_not_of(u'0'), s.size()));
    if (s.size() > (hex ? 8u : 10u))
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char16_t c : s)
        magnitude = magnitude * (hex ? 16 : 10) + std::uint64_t(digitValue(c));

    if (hex) {
        // Negation of the 32-bit pattern is modulo 2^32; the conversion to signed is the two's complement
        // one.
        const std::uint32_t pattern = std::uint32_t(magnitude);
        return qint32(negative ? ~pattern + 1u : pattern);
    }
    if (magnitude > (negative ? 2147483648u : 2147483647u))
        return std::nullopt;
    return qint32(negative ? -std::int64_t(magnitude) : std::int64_t(magnitude));
}

[[noreturn]] void fail(const char *what, QStringView text, std::optional<qint32> got,
                       std::optional<qint32> want)
{
    std::fprintf(stderr, "%s\ninput code units:", what);
    for (const QChar c : text)
        std::fprintf(stderr, " %04x", unsigned(c.unicode()));
    const auto show = [](std::optional<qint32> v) {
        return v ? QString::number(*v) : QStringLiteral("none");
    };
    std::fprintf(stderr, "\nparseInt32: %s, expected: %s\n", qPrintable(show(got)), qPrintable(show(want)));
    std::abort();
}

void check(const QString &text)
{
    const std::optional<qint32> got = parseInt32(text);
    const std::optional<qint32> want = reference(std::u16string_view(QStringView(text).utf16(), text.size()));
    if (got != want)
        fail("parseInt32 disagrees with the rule", text, got, want);

    bool threw = false;
    try {
        if (toInt32(text) != got)
            fail("toInt32 disagrees with parseInt32", text, got, want);
    } catch (const ConversionError &) {
        threw = true;
    }
    if (threw == got.has_value())
        fail("toInt32 throws exactly when parseInt32 has no value", text, got, want);

    if (got) {
        const QString written = QString::number(*got);
        if (parseInt32(written) != got)
            fail("a value written as decimal reads back differently", written, parseInt32(written), got);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto bytes = reinterpret_cast<const char *>(data);
    check(QString::fromUtf8(bytes, qsizetype(size)));
    if (size % 2 == 0) {
        QString units(qsizetype(size / 2), Qt::Uninitialized);
        std::memcpy(units.data(), data, size);
        check(units);
    }
    return 0;
}
