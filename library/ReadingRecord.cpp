// The reading record: the one-line file beside the executable that holds the index of the last pick.
#include "ReadingRecord.h"

#include "Catalogue.h"

#include <QFile>
#include <QSaveFile>
#include <QStringConverter>

namespace {
constexpr char utf8Mark[] = "\xEF\xBB\xBF";
constexpr char utf16LEMark[] = "\xFF\xFE";
constexpr char utf16BEMark[] = "\xFE\xFF";

QString withCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += QStringLiteral("\r\n");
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

std::string nativePath(const QString &path)
{
    return path.toStdString();
}
} // namespace

ReadingRecord::ReadingRecord(const QString &programDir)
    : m_path(Catalogue::inProgramDirectory(programDir, fileName()))
{
}

QString ReadingRecord::decode(const QByteArray &bytes, Encoding &found)
{
    QString text;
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
        found = Encoding::System;
        text = decodeWith(QStringConverter::System, bytes);
    }
    return withCrLf(text);
}

QByteArray ReadingRecord::encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return QByteArray(utf8Mark) + text.toUtf8();
    case Encoding::Utf16LE:
        return QByteArray(utf16LEMark) + QStringEncoder(QStringConverter::Utf16LE).encode(text);
    case Encoding::Utf16BE:
        return QByteArray(utf16BEMark) + QStringEncoder(QStringConverter::Utf16BE).encode(text);
    case Encoding::System:
        break;
    }
    return QStringEncoder(QStringConverter::System).encode(text);
}

QString ReadingRecord::read()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadingRecordError("cannot open " + nativePath(m_path) + ": " +
                                 file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ReadingRecordError("cannot read " + nativePath(m_path) + ": " +
                                 file.errorString().toStdString());
    return decode(bytes, m_encoding);
}

void ReadingRecord::write(const QString &text) const
{
    // Replace atomically so that a failed write never empties the reader's place. Unbuffered, because a
    // buffered flush that the disk cuts short goes unreported and would commit a truncated index.
    QSaveFile file(m_path);
    const QByteArray bytes = encode(text, m_encoding);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw ReadingRecordError("cannot write " + nativePath(m_path) + ": " +
                                 file.errorString().toStdString());
}
