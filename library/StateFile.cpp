// A small file of the reader's state, kept beside the executable or, where that folder cannot be written, per
// user.
#include "StateFile.h"

#include "Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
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
    // Closes now, so that a failure of close (a deferred write error) can be reported.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

// Removes the temporary file unless it has been renamed into place.
class TemporaryName
{
public:
    explicit TemporaryName(QByteArray path) : m_path(std::move(path)) {}
    ~TemporaryName()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    Q_DISABLE_COPY_MOVE(TemporaryName)
    const char *get() const { return m_path.constData(); }
    void keep() { m_path.clear(); }

private:
    QByteArray m_path;
};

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

QString StateFile::readPath() const
{
    if (m_perUser.isEmpty() || programDirWritable())
        return m_besideProgram;
    // Any entry counts, a broken one included: the user's own state wins over the shipped one, and a broken
    // per-user file means a silent start until the next write mends it.
    const QFileInfo perUser(m_perUser);
    return perUser.exists() || perUser.isSymLink() ? m_perUser : m_besideProgram;
}

QString StateFile::writePath() const
{
    return m_perUser.isEmpty() || programDirWritable() ? m_besideProgram : m_perUser;
}

QByteArray StateFile::read() const
{
    return readRegularFile(readPath(), m_maxBytes);
}

void StateFile::write(const QByteArray &bytes) const
{
    const QString path = writePath();
    if (path == m_perUser && !QFileInfo(m_userDir).isDir()) {
        // The user data folder is private, as the XDG base directory rules ask of a folder one creates there.
        const QString parent = QFileInfo(m_userDir).path();
        if (!QDir().mkpath(parent) ||
            !QDir().mkdir(m_userDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            fail("cannot write", path, QStringLiteral("cannot create the folder %1").arg(m_userDir));
    }
    replaceRegularFile(path, bytes);
}

QString StateFile::userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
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

QByteArray StateFile::readRegularFile(const QString &path, qsizetype maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    // Looked at first without following a link: opening a fifo would wait for a writer, a device may never
    // end or act on being opened, and a link may lead anywhere.
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        fail("cannot read", path, qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        fail("cannot read", path, notRegular(info.st_mode));
    if (info.st_size > maxBytes)
        fail("cannot read", path, longerThan(maxBytes));

    // Should the entry be swapped between the look and the open, the open still neither waits (O_NONBLOCK)
    // nor follows a link (O_NOFOLLOW), and the descriptor is looked at again.
    Descriptor file(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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

void StateFile::replaceRegularFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat old
    {
    };
    bool exists = true;
    if (::lstat(native.constData(), &old) != 0) {
        if (errno != ENOENT)
            fail("cannot write", path, qt_error_string(errno));
        exists = false;
    } else if (!S_ISREG(old.st_mode)) {
        fail("cannot write", path, notRegular(old.st_mode));
    }

    // The new file is made beside the old one, so the rename that replaces it stays on one file system.
    const QFileInfo target(path);
    const QByteArray prefix =
        QFile::encodeName(QDir(target.path()).filePath(QLatin1Char('.') + target.fileName())) + '.';
    int fd = -1;
    QByteArray temporary;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        fail("cannot write", path, qt_error_string(errno));
    Descriptor file(fd);
    TemporaryName name(temporary);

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
    if (::lstat(native.constData(), &now) == 0 && !S_ISREG(now.st_mode))
        fail("cannot write", path, notRegular(now.st_mode));
    if (::rename(name.get(), native.constData()) != 0)
        fail("cannot write", path, qt_error_string(errno));
    name.keep();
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

QByteArray StateFile::readRegularFile(const QString &path, qsizetype maxBytes)
{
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

void StateFile::replaceRegularFile(const QString &path, const QByteArray &bytes)
{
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

#endif
