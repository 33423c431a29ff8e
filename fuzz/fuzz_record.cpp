// Fuzzes the decoding of the reading record on raw file bytes: any bytes decode without fault into text whose
// every line break is CR LF and which reads back unchanged once written in the encoding found, and an index
// written back in that encoding reads back unchanged, in that same encoding.
#include "ReadingRecord.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s\ntext code units:", what);
    for (const QChar c : text)
        std::fprintf(stderr, " %04x", unsigned(c.unicode()));
    std::fprintf(stderr, "\n");
    std::abort();
}

bool everyBreakIsCrLf(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Raw data keeps the fuzzer's exact buffer, so a read past the last byte is caught rather than landing in
    // a copy's spare capacity.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadingRecord::Encoding found = ReadingRecord::Encoding::System;
    const QString text = ReadingRecord::decode(bytes, found);
    if (!everyBreakIsCrLf(text))
        fail("a line break other than CR LF survived decoding", text);

    // Decoding is a fixed point: a second read must neither add nor lose line breaks or characters. A text
    // that starts with U+FEFF came from a doubled mark, which a second read drops, so it is left out.
    ReadingRecord::Encoding foundAgain = ReadingRecord::Encoding::System;
    if (!text.startsWith(QChar::ByteOrderMark)) {
        if (ReadingRecord::decode(ReadingRecord::encode(text, found), foundAgain) != text)
            fail("decoded text reads back differently once written", text);
        if (foundAgain != found)
            fail("decoded text reads back in another encoding once written", text);
    }

    // The index comes from the input too, so that every 32-bit value meets every encoding.
    qint32 index = 0;
    std::memcpy(&index, data, std::min(size, sizeof index));
    const QString written = QString::number(index);
    const QString readBack = ReadingRecord::decode(ReadingRecord::encode(written, found), foundAgain);
    if (readBack != written)
        fail("a written index reads back differently", readBack);
    if (foundAgain != found)
        fail("a written index reads back in another encoding", readBack);
    return 0;
}
