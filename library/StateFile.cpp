// A small file of the reader's state, kept beside the executable or, where that folder cannot be written, per
// user.
#include "StateFile.h"

#include "Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#else
#include <QSaveFile>
#include <QTemporaryFile>
#endif

namespace {
[[noreturn]] void fail(const char *what, const QString &path, const QString &reason)
{
    throw StateFileError(std::string(what) + ' ' + QDir::toNativeSeparators(path).toStdString() + ": " +
                         reason.toStdString());
}

QString longerThan(qsizetype maxBytes)
{
    return QStringLiteral("longer than %1 bytes").arg(maxBytes);
}

#ifdef Q_OS_UNIX
QString notRegular(mode_t mode)
{
    const char *kind = "something other than a file";
    if (S_ISDIR(mode))
        kind = "a directory";
    else if (S_ISLNK(mode))
        kind = "a symbolic link";
    else if (S_ISFIFO(mode))
        kind = "a fifo";
    else if (S_ISCHR(mode))
        kind = "a character device";
    else if (S_ISBLK(mode))
        kind = "a block device";
    else if (S_ISSOCK(mode))
        kind = "a socket";
    return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

// Closes the descriptor when the scope ends, whichever way it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now, so that a failure of close (a deferred write error) can be reported.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

// Removes the temporary file unless it has been renamed into place.
class TemporaryName
{
public:
    TemporaryName(int folder, QByteArray name) : m_folder(folder), m_name(std::move(name)) {}
    ~TemporaryName()
    {
        if (!m_name.isEmpty())
            ::unlinkat(m_folder, m_name.constData(), 0);
    }
    Q_DISABLE_COPY_MOVE(TemporaryName)
    const char *get() const { return m_name.constData(); }
    void keep() { m_name.clear(); }

private:
    int m_folder;
    QByteArray m_name;
};

// What stands in the way of keeping state files in the per-user folder, or nothing: only a directory of the
// user's own, not reached through a link, is used, so that a link to another user's folder is neither read
// nor written through.
std::optional<QString> userFolderRefusal(const QString &folder, const struct stat &info)
{
    const QString path = QDir::toNativeSeparators(folder);
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("the folder %1 is a symbolic link").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("the folder %1 is not a directory").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("the folder %1 belongs to user %2, not to this user (%3)")
            .arg(path)
            .arg(info.st_uid)
            .arg(::geteuid());
    return std::nullopt;
}

// Opens the folder of path for the calls made relative to it, so that the folder looked at is the folder
// used even if its path is swapped meanwhile. A per-user folder must pass userFolderRefusal; the program
// folder is taken as its path leads.
int openFolder(const char *what, const QString &path, const QString &folder, bool perUser)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat looked
    {
    };
    if (perUser) {
        if (::lstat(native.constData(), &looked) != 0)
            fail(what, path, qt_error_string(errno));
        if (const auto refusal = userFolderRefusal(folder, looked))
            fail(what, path, *refusal);
    }
#ifdef O_PATH
    // Needs no read permission on the folder, as the calls by path it replaces did not.
    int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    if (perUser)
        flags |= O_NOFOLLOW;
    Descriptor opened(::open(native.constData(), flags));
    if (opened.get() < 0)
        fail(what, path, qt_error_string(errno));
    if (perUser) {
        struct stat info
        {
        };
        if (::fstat(opened.get(), &info) != 0)
            fail(what, path, qt_error_string(errno));
        if (const auto refusal = userFolderRefusal(folder, info))
            fail(what, path, *refusal);
        if (info.st_dev != looked.st_dev || info.st_ino != looked.st_ino)
            fail(what, path, QStringLiteral("the folder %1 was replaced while it was opened").arg(folder));
    }
    return opened.release();
}

// The name of a save's temporary file starts with this; 13 letters and digits follow (a random 64-bit
// number in base 36, padded).
QByteArray temporaryPrefix(const QString &fileName)
{
    return QFile::encodeName(QLatin1Char('.') + fileName) + '.';
}

constexpr qsizetype temporaryDigits = 13;

bool isTemporaryName(QByteArrayView name, const QByteArray &prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QByteArrayView digits = name.sliced(prefix.size());
    // Earlier saves did not pad the number, so shorter ones are ours too; fewer than eight digits come from
    // one number in hundreds of millions, and would more likely be someone's ".bak" or ".old".
    return digits.size() >= 8 && digits.size() <= temporaryDigits &&
           std::all_of(digits.begin(), digits.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
#endif
} // namespace

StateFile::StateFile(const QString &programDir, const QString &fileName, qsizetype maxBytes)
    : StateFile(programDir, fileName, maxBytes, userDataFolder(), &StateFile::folderIsWritable)
{
}

StateFile::StateFile(const QString &programDir, const QString &fileName, qsizetype maxBytes,
                     const QString &userDir, FolderCheck programDirWritable)
    : m_programDir(programDir), m_besideProgram(Catalogue::inProgramDirectory(programDir, fileName)),
      m_userDir(userDir), m_perUser(userDir.isEmpty() ? QString() : QDir(userDir).filePath(fileName)),
      m_maxBytes(maxBytes), m_programDirWritable(std::move(programDirWritable))
{
}

bool StateFile::programDirWritable() const
{
    return m_programDirWritable(m_programDir);
}

bool StateFile::writesPerUser() const
{
    return !m_perUser.isEmpty() && !programDirWritable();
}

QString StateFile::readPath() const
{
    if (!writesPerUser())
        return m_besideProgram;
    // A refused per-user folder counts as holding the user's state: the read fails and says why, rather than
    // quietly taking the shipped file.
    if (userFolderRefused())
        return m_perUser;
    // Any entry counts, a broken one included: the user's own state wins over the shipped one, and a broken
    // per-user file means a silent start until the next write mends it.
    const QFileInfo perUser(m_perUser);
    return perUser.exists() || perUser.isSymLink() ? m_perUser : m_besideProgram;
}

QString StateFile::writePath() const
{
    return writesPerUser() ? m_perUser : m_besideProgram;
}

QByteArray StateFile::read() const
{
    const QString path = readPath();
    return readIn(path, m_maxBytes, path == m_perUser && writesPerUser());
}

void StateFile::write(const QByteArray &bytes) const
{
    const bool perUser = writesPerUser();
    const QString path = perUser ? m_perUser : m_besideProgram;
    const QFileInfo folder(m_userDir);
    if (perUser && !folder.exists() && !folder.isSymLink()) {
        // The user data folder is private, as the XDG base directory rules ask of a folder one creates there.
        // Another save may make it at the same moment: a folder that exists, whoever made it, is what was
        // wanted, and the checks of the write decide whether it may be used.
        const QString parent = folder.path();
        if (!QDir().mkpath(parent) && !QFileInfo(parent).isDir())
            fail("cannot write", path, QStringLiteral("cannot create the folder %1").arg(parent));
        if (!QDir().mkdir(m_userDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
            !QFileInfo(m_userDir).exists() && !QFileInfo(m_userDir).isSymLink())
            fail("cannot write", path, QStringLiteral("cannot create the folder %1").arg(m_userDir));
    }
    replaceIn(path, bytes, perUser);
}

QString StateFile::userDataFolder()
{
    const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (appData.isEmpty() || QDir::isAbsolutePath(appData))
        return appData;
    // Qt takes a relative XDG_DATA_HOME as it stands, which would keep the state under whatever folder the
    // reader was started from; the XDG base directory rules say to ignore it and use ~/.local/share.
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString fallback = QDir::homePath() + QStringLiteral("/.local/share");
    if (!appData.startsWith(generic) || !QDir::isAbsolutePath(fallback))
        return QString();
    return QDir::cleanPath(fallback + appData.mid(generic.size()));
}

QByteArray StateFile::readRegularFile(const QString &path, qsizetype maxBytes)
{
    return readIn(path, maxBytes, false);
}

void StateFile::replaceRegularFile(const QString &path, const QByteArray &bytes)
{
    replaceIn(path, bytes, false);
}

#ifdef Q_OS_UNIX

bool StateFile::folderIsWritable(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The effective user and capabilities decide, as they do for the write itself; plain access() would ask
    // for the real user and, for root, ignore a dropped capability.
    return ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool StateFile::userFolderRefused() const
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(m_userDir).constData(), &info) != 0)
        return false;
    return userFolderRefusal(m_userDir, info).has_value();
}

QByteArray StateFile::readIn(const QString &path, qsizetype maxBytes, bool perUser)
{
    const QFileInfo target(path);
    const Descriptor folder(openFolder("cannot read", path, target.path(), perUser));
    const QByteArray name = QFile::encodeName(target.fileName());
    // Looked at first without following a link: opening a fifo would wait for a writer, a device may never
    // end or act on being opened, and a link may lead anywhere.
    struct stat info
    {
    };
    if (::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        fail("cannot read", path, qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        fail("cannot read", path, notRegular(info.st_mode));
    if (info.st_size > maxBytes)
        fail("cannot read", path, longerThan(maxBytes));

    // Should the entry be swapped between the look and the open, the open still neither waits (O_NONBLOCK)
    // nor follows a link (O_NOFOLLOW), and the descriptor is looked at again.
    Descriptor file(
        ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        fail("cannot read", path, qt_error_string(errno));
    if (::fstat(file.get(), &info) != 0)
        fail("cannot read", path, qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        fail("cannot read", path, notRegular(info.st_mode));

    // One byte past the limit tells a file that grew since the look from one that fits.
    QByteArray bytes(maxBytes + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", path, qt_error_string(errno));
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes)
        fail("cannot read", path, longerThan(maxBytes));
    bytes.truncate(got);
    return bytes;
}

void StateFile::replaceIn(const QString &path, const QByteArray &bytes, bool perUser)
{
    const QFileInfo target(path);
    const Descriptor folder(openFolder("cannot write", path, target.path(), perUser));
    const QByteArray name = QFile::encodeName(target.fileName());
    struct stat old
    {
    };
    bool exists = true;
    if (::fstatat(folder.get(), name.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            fail("cannot write", path, qt_error_string(errno));
        exists = false;
    } else if (!S_ISREG(old.st_mode)) {
        fail("cannot write", path, notRegular(old.st_mode));
    }

    // The new file is made beside the old one, so the rename that replaces it stays on one file system.
    const QByteArray prefix = temporaryPrefix(target.fileName());
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                                 .rightJustified(temporaryDigits, '0');
        fd = ::openat(folder.get(), temporary.constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail("cannot write", path, qt_error_string(errno));
    Descriptor file(fd);
    TemporaryName temporaryName(folder.get(), temporary);
    // The lock tells a sweep that this file is being written, however long the sync takes. It belongs to the
    // open file, so a second descriptor of it holds the lock past the checked close below until the rename.
    // Where locks are not to be had, the sweep's age rule alone protects the file.
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    const Descriptor inUse(::dup(file.get()));

    if (exists && ::fchmod(file.get(), (old.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0)
        fail("cannot write", path, qt_error_string(errno));
    // Synced before the rename: a crash must find either the old file or the whole new one, never a torn one.
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close())
        fail("cannot write", path, qt_error_string(errno));

    // Looked at again just before the rename, which replaces the entry itself and never what a link points
    // to: whatever took the old file's place meanwhile is left alone too.
    struct stat now
    {
    };
    if (::fstatat(folder.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode))
        fail("cannot write", path, notRegular(now.st_mode));
    if (::renameat(folder.get(), temporaryName.get(), folder.get(), name.constData()) != 0)
        fail("cannot write", path, qt_error_string(errno));
    temporaryName.keep();
}

QStringList StateFile::sweepStaleTemporaries(std::chrono::seconds olderThan) const
{
    const bool perUser = writesPerUser();
    const QString path = perUser ? m_perUser : m_besideProgram;
    const QString folderPath = QFileInfo(path).path();
    QStringList removed;
    int folderFd = -1;
    try {
        folderFd = openFolder("cannot sweep", path, folderPath, perUser);
    } catch (const StateFileError &) {
        // A missing or refused folder holds nothing of ours to sweep.
        return removed;
    }
    const Descriptor folder(folderFd);
    Descriptor listing(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *entries = listing.get() >= 0 ? ::fdopendir(listing.get()) : nullptr;
    if (!entries)
        return removed;
    listing.release();
    const auto closeEntries = qScopeGuard([entries] { ::closedir(entries); });

    const QByteArray prefix = temporaryPrefix(QFileInfo(path).fileName());
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(entries)) {
        const QByteArrayView name(entry->d_name);
        if (!isTemporaryName(name, prefix))
            continue;
        struct stat info
        {
        };
        if (::fstatat(folder.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_mtime + olderThan.count() >= now)
            continue;
        // A save that is still writing holds its lock, whatever the age of its file.
        const Descriptor file(
            ::openat(folder.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened
        {
        };
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || opened.st_ino != info.st_ino ||
            opened.st_dev != info.st_dev || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlinkat(folder.get(), entry->d_name, 0) == 0)
            removed << QDir(folderPath).filePath(QFile::decodeName(entry->d_name));
    }
    return removed;
}

#else

bool StateFile::folderIsWritable(const QString &folder)
{
    // Permission bits say little here (access lists, virtualised program folders), so a file is tried.
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

namespace {
QString notRegular(const QFileInfo &info)
{
    if (info.isSymLink() || info.isJunction())
        return QStringLiteral("it is a link, not a regular file");
    if (info.isDir())
        return QStringLiteral("it is a directory, not a regular file");
    return QStringLiteral("it is not a regular file");
}
} // namespace

bool StateFile::userFolderRefused() const
{
    const QFileInfo folder(m_userDir);
    return folder.isSymLink() || folder.isJunction() || (folder.exists() && !folder.isDir());
}

namespace {
// Only a directory reached without a link holds the user's state files.
void checkUserFolder(const char *what, const QString &path)
{
    const QFileInfo folder(QFileInfo(path).path());
    if (folder.isSymLink() || folder.isJunction())
        fail(what, path, QStringLiteral("the folder %1 is a link").arg(folder.filePath()));
    if (folder.exists() && !folder.isDir())
        fail(what, path, QStringLiteral("the folder %1 is not a directory").arg(folder.filePath()));
}
} // namespace

QByteArray StateFile::readIn(const QString &path, qsizetype maxBytes, bool perUser)
{
    if (perUser)
        checkUserFolder("cannot read", path);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        fail("cannot read", path, QStringLiteral("no such file"));
    if (info.isSymLink() || info.isJunction() || !info.isFile())
        fail("cannot read", path, notRegular(info));
    if (info.size() > maxBytes)
        fail("cannot read", path, longerThan(maxBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read", path, file.errorString());
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail("cannot read", path, file.errorString());
    if (bytes.size() > maxBytes)
        fail("cannot read", path, longerThan(maxBytes));
    return bytes;
}

void StateFile::replaceIn(const QString &path, const QByteArray &bytes, bool perUser)
{
    if (perUser)
        checkUserFolder("cannot write", path);
    const QFileInfo info(path);
    if ((info.exists() || info.isSymLink()) && (info.isSymLink() || info.isJunction() || !info.isFile()))
        fail("cannot write", path, notRegular(info));
    // A link was refused above, so QSaveFile's following of links never comes into play.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        fail("cannot write", path, file.errorString());
}

QStringList StateFile::sweepStaleTemporaries(std::chrono::seconds) const
{
    // QSaveFile names and removes its own temporary files; one left by a killed process is not looked for.
    return {};
}

#endif
