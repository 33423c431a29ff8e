// The reading record: the one-line file that holds the index of the last pick, kept by the state-file rule.
#include "ReadingRecord.h"

#include <QStringConverter>

namespace {
constexpr char utf8Mark[] = "\xEF\xBB\xBF";
constexpr char utf16LEMark[] = "\xFF\xFE";
constexpr char utf16BEMark[] = "\xFE\xFF";

// Each lone CR, lone LF and CR LF becomes one CR LF: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n".
QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
            // Consuming the LF that follows a CR keeps a CR LF pair from turning into two breaks.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}
} // namespace

ReadingRecord::ReadingRecord(const QString &programDir) : m_file(programDir, fileName(), maxBytes) {}

ReadingRecord::ReadingRecord(StateFile file) : m_file(std::move(file)) {}

QString ReadingRecord::decode(const QByteArray &bytes, Encoding &found)
{
    QString text;
    // The marks are tested in this order, and each mark's bytes are sliced off before decoding, so
    // the mark that chose the encoding is not part of the text.
    if (bytes.startsWith(utf8Mark)) {
        found = Encoding::Utf8;
        text = decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    } else if (bytes.startsWith(utf16LEMark)) {
        found = Encoding::Utf16LE;
        text = decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith(utf16BEMark)) {
        found = Encoding::Utf16BE;
        text = decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    } else {
        // Every branch sets found, so the caller's value is always overwritten. Bytes that carry
        // none of the three marks are read in the system's encoding.
        found = Encoding::System;
        text = decodeWith(QStringConverter::System, bytes);
    }
    return withCrLf(text);
}

QByteArray ReadingRecord::encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        // Writing the mark back lets the next decode() find the same encoding.
        return QByteArray(utf8Mark) + text.toUtf8();
    case Encoding::Utf16LE:
        return QByteArray(utf16LEMark) + QStringEncoder(QStringConverter::Utf16LE).encode(text);
    case Encoding::Utf16BE:
        return QByteArray(utf16BEMark) + QStringEncoder(QStringConverter::Utf16BE).encode(text);
    case Encoding::System:
        break;
    }
    // System writes no mark, which matches decode(): it chooses System only when no mark is
    // present.
    return QStringEncoder(QStringConverter::System).encode(text);
}

QString ReadingRecord::read()
{
    m_file.sweepStaleTemporaries();
    // read() updates m_encoding, which write() then reuses, so a record keeps its encoding. Before
    // any read, that encoding is System.
    return decode(m_file.read(), m_encoding);
}

void ReadingRecord::write(const QString &text) const
{
    // Atomic and synced (see StateFile), so that a failed or cut-short write never empties the reader's
    // place.
    m_file.write(encode(text, m_encoding));
}
