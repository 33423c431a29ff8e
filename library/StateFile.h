// A small file of the reader's state, kept beside the executable or, where that folder cannot be written, per
// user.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <stdexcept>

// Why a state file could not be read or written: the message names the path and the reason. The library logs
// nothing; the caller decides whether and where to log it.
class StateFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One file name, kept by this rule (the same for every state file of the reader):
//
// Where. While the program folder (the folder of the executable) can be written, as in a portable folder or
// the build tree, the file lives there: programDir/fileName, and nothing is kept per user. When the program
// folder cannot be written, as under a root-owned install prefix:
//   - read() takes the per-user file, userDir/fileName, when there is one (an entry of any kind at that
//   path),
//     and otherwise the file beside the executable (one an administrator may have put there);
//   - write() goes to the per-user file, creating the user data folder when it is missing.
// The user data folder is QStandardPaths::AppDataLocation: ~/.local/share/quorvel/ on Linux once the program
// has named itself "quorvel" (an absolute XDG_DATA_HOME moves it; a relative one is ignored, as the XDG base
// directory rules ask). It is used only while it is a directory of this user's own, reached without a link:
// one that is a symbolic link, not a directory or owned by someone else is neither read nor written, and
// every read and write through it fails, so the caller keeps its state in memory for the run.
//
// What. Only a regular file is read or replaced, and the path itself counts, never what a symbolic link
// points to: a link, fifo, device, socket or directory in its place fails and is left exactly as it was. A
// read never blocks, touches nothing but a regular file, and takes at most maxBytes; a longer file is a
// failed read. A write is atomic: a new file in the same folder, synced, then renamed over the old one, so a
// failed write leaves the previous file whole and no temporary file behind. The replacement keeps the old
// file's mode, with owner read and write added so that a file someone made unreadable is mended by the next
// write.
//
// Leftovers. A save killed between making its temporary file and renaming it leaves that file beside the
// state file (named "." + fileName + "." + 13 letters and digits); sweepStaleTemporaries() removes such files
// of this user's that are older than a minute and that no save is writing now.
//
// Failures. Every failure throws StateFileError; the file's state is never shown to the user from here.
class StateFile final
{
public:
    // Answers whether a folder can be written by this process; injectable so tests can play a read-only
    // program folder where permission bits do not bind (as root).
    using FolderCheck = std::function<bool(const QString &folder)>;

    StateFile(const QString &programDir, const QString &fileName, qsizetype maxBytes);
    StateFile(const QString &programDir, const QString &fileName, qsizetype maxBytes, const QString &userDir,
              FolderCheck programDirWritable);

    QString besideProgram() const { return m_besideProgram; }
    // Empty when the system names no user data folder.
    QString perUser() const { return m_perUser; }
    qsizetype maxBytes() const { return m_maxBytes; }

    // Where read() and write() would go now, by the rule above.
    QString readPath() const;
    QString writePath() const;

    QByteArray read() const;
    void write(const QByteArray &bytes) const;

    // A save writes its temporary file within moments; one older than this was left by a save that died.
    static constexpr std::chrono::seconds staleAfter{60};
    // Removes the temporary files of killed saves from the folder write() goes to: regular files of this
    // user, named as this class names them, older than olderThan and not locked by a save in progress.
    // Returns their paths; a folder that cannot be looked at has nothing to sweep.
    QStringList sweepStaleTemporaries(std::chrono::seconds olderThan = staleAfter) const;

    // The per-user folder of the running program (QStandardPaths::AppDataLocation).
    static QString userDataFolder();
    // True when this process may create and replace files in folder (a folder that exists and that its
    // effective user and capabilities allow it to write).
    static bool folderIsWritable(const QString &folder);

    // The two safe halves on a path of their own.
    static QByteArray readRegularFile(const QString &path, qsizetype maxBytes);
    static void replaceRegularFile(const QString &path, const QByteArray &bytes);

private:
    bool programDirWritable() const;
    bool writesPerUser() const;
    bool userFolderRefused() const;
    // The two halves, with the per-user folder's checks when perUser.
    static QByteArray readIn(const QString &path, qsizetype maxBytes, bool perUser);
    static void replaceIn(const QString &path, const QByteArray &bytes, bool perUser);

    QString m_programDir;
    QString m_besideProgram;
    QString m_userDir;
    QString m_perUser;
    qsizetype m_maxBytes;
    FolderCheck m_programDirWritable;
};
