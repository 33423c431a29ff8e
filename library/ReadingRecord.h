// The reading record: the one-line file beside the executable that holds the index of the last pick.
#pragma once

#include <QString>

#include <stdexcept>

class ReadingRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class ReadingRecord final
{
public:
    // How the file was last found to be encoded; later writes keep it, byte-order mark included.
    enum class Encoding { System, Utf8, Utf16LE, Utf16BE };

    explicit ReadingRecord(const QString &programDir);

    static QString fileName() { return QStringLiteral("浏览记录.txt"); }
    QString filePath() const { return m_path; }
    Encoding encoding() const { return m_encoding; }

    // The whole text of the file with every line break as CR LF. Throws ReadingRecordError when the file is
    // missing or unreadable.
    QString read();

    // Replaces the file with text, atomically: a failed write leaves the previous record as it was. Throws
    // ReadingRecordError on failure.
    void write(const QString &text) const;

    // The pure halves of read and write, for callers and tests that hold the bytes themselves.
    static QString decode(const QByteArray &bytes, Encoding &found);
    static QByteArray encode(const QString &text, Encoding encoding);

private:
    QString m_path;
    Encoding m_encoding = Encoding::System;
};
