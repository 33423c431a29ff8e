// The platform's string-to-integer rule, which the reading record's text must satisfy.
#pragma once

#include <QStringView>

#include <optional>
#include <stdexcept>

// Leading ASCII spaces, one optional sign, then decimal digits or a hexadecimal prefix ("$", "x", "X", "0x",
// "0X") with hex digits, and nothing after. Decimal is range-checked against 32 bits; hexadecimal is a 32-bit
// pattern of at most 8 significant digits, which a "-" negates modulo 2^32. Anything else has no value.
std::optional<qint32> parseInt32(QStringView text);

class ConversionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// As parseInt32, but a text without a value throws ConversionError.
qint32 toInt32(QStringView text);
