// The reading record: the one-line file that holds the index of the last pick, kept by the state-file rule.
#pragma once

#include "StateFile.h"

#include <QString>

// Failures of the record are failures of its state file: the message names the path and the reason.
using ReadingRecordError = StateFileError;

class ReadingRecord final
{
public:
    // How the file was last found to be encoded; later writes keep it, byte-order mark included.
    enum class Encoding { System, Utf8, Utf16LE, Utf16BE };

    // The program writes at most 24 bytes (a sign and ten digits in UTF-16 with its mark); a record edited by
    // hand may carry leading spaces or zeros, which the integer rule allows. Nothing longer than one page is
    // a record, and refusing it keeps a huge file from stalling the start or filling memory.
    static constexpr qsizetype maxBytes = 4096;

    // The record of the program in programDir: beside the executable while that folder can be written, else
    // in the user's data folder (see StateFile).
    explicit ReadingRecord(const QString &programDir);
    // The record in a state file of the caller's making (another user folder or folder check, for tests).
    explicit ReadingRecord(StateFile file);

    static QString fileName() { return QStringLiteral("浏览记录.txt"); }
    const StateFile &file() const { return m_file; }
    Encoding encoding() const { return m_encoding; }

    // The whole text of the file with every line break as CR LF. Throws ReadingRecordError when the file is
    // missing, unreadable, not a regular file or longer than maxBytes. Read at start, it first sweeps away
    // what killed saves left of the record (StateFile::sweepStaleTemporaries).
    QString read();

    // Replaces the file with text, atomically: a failed write leaves the previous record as it was. Throws
    // ReadingRecordError on failure, and when anything but a regular file is in the record's place.
    void write(const QString &text) const;

    // The pure halves of read and write, for callers and tests that hold the bytes themselves.
    static QString decode(const QByteArray &bytes, Encoding &found);
    static QByteArray encode(const QString &text, Encoding encoding);

private:
    StateFile m_file;
    Encoding m_encoding = Encoding::System;
};
