// The reading record: exact bytes on disk, the encodings it keeps, a failed write that keeps the old record,
// things that are not a plain file in its place, and where it is kept when the program folder is read-only.
#include "ReaderSettings.h"
#include "ReadingRecord.h"

#include <QtTest>

#include <csignal>
#include <latch>
#include <thread>
#ifdef Q_OS_LINUX
#include "FilePermissionsApply.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

#ifdef Q_OS_LINUX
// What a path is, without following it, and what a link leads to: equal before and after means untouched.
QString entryState(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return QStringLiteral("<none>");
    if (S_ISLNK(info.st_mode)) {
        const QString target = QFile::symLinkTarget(path);
        char raw[4096] = {};
        const auto length = ::readlink(native.constData(), raw, sizeof raw - 1);
        return QStringLiteral("link to %1 (%2)").arg(QString::fromLocal8Bit(raw, length), entryState(target));
    }
    if (S_ISREG(info.st_mode))
        return QStringLiteral("file of %1 bytes, mode %2, inode %3")
            .arg(info.st_size)
            .arg(info.st_mode & 07777, 0, 8)
            .arg(info.st_ino);
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("directory of %1")
            .arg(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u','));
    return QStringLiteral("node of mode %1, device %2:%3, inode %4")
        .arg(info.st_mode, 0, 8)
        .arg(major(info.st_rdev))
        .arg(minor(info.st_rdev))
        .arg(info.st_ino);
}

// A character device of the given numbers inside the test's own folder, so that a faulty write can only ever
// replace that node; only root may make one.
bool makeDevice(const QString &path, unsigned major, unsigned minor)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}
#endif

// Sets an environment variable for the scope, or unsets it for a null value.
class Environment
{
public:
    Environment(const char *name, const QByteArray &value) : m_name(name), m_saved(qgetenv(name))
    {
        m_wasSet = qEnvironmentVariableIsSet(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~Environment()
    {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    Q_DISABLE_COPY_MOVE(Environment)

private:
    const char *m_name;
    QByteArray m_saved;
    bool m_wasSet = false;
};

// A state file whose program folder counts as read-only, so that the per-user folder is used.
StateFile perUserRecord(const QString &programDir, const QString &userDir)
{
    return StateFile(programDir, ReadingRecord::fileName(), ReadingRecord::maxBytes, userDir,
                     [](const QString &) { return false; });
}

#ifdef Q_OS_LINUX
// Sets the modification time of an entry itself, a link included, to secondsAgo before now.
bool age(const QString &path, int secondsAgo)
{
    timespec times[2] = {};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
#endif

QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ReadingRecordError &error) {
        return QString::fromStdString(error.what());
    }
    return QStringLiteral("<no failure>");
}
} // namespace

class tst_ReadingRecord : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void readThenWrite_data();
    void readThenWrite();
    void lineBreaksBecomeCrLf_data();
    void lineBreaksBecomeCrLf();
    void missingRecordThrowsAndWritesPlain();
    void failedWriteKeepsRecord();
    void notAPlainFile_data();
    void notAPlainFile();
    void overLongRecord_data();
    void overLongRecord();
    void replacementKeepsMode_data();
    void replacementKeepsMode();
    void whereTheRecordIsKept_data();
    void whereTheRecordIsKept();
    void programFolderCannotBeWritten_data();
    void programFolderCannotBeWritten();
    void userFolderRefused_data();
    void userFolderRefused();
    void relativeDataHomeIgnored_data();
    void relativeDataHomeIgnored();
    void firstWritesRaceToMakeTheUserFolder();
    void staleTemporariesSwept_data();
    void staleTemporariesSwept();

private:
    QString recordPath() const { return QDir(m_dir->path()).filePath(ReadingRecord::fileName()); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ReadingRecord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ReadingRecord::readThenWrite_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("writtenFor12");

    QTest::newRow("plain") << QByteArray("7") << "7" << QByteArray("12");
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF"
                                                   "7")
                                     << "7"
                                     << QByteArray("\xEF\xBB\xBF"
                                                   "12");
    QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE"
                                             "7\0",
                                             4)
                               << "7"
                               << QByteArray("\xFF\xFE"
                                             "1\0"
                                             "2\0",
                                             6);
    QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF\0"
                                             "7",
                                             4)
                               << "7"
                               << QByteArray("\xFE\xFF\0"
                                             "1\0"
                                             "2",
                                             6);
    QTest::newRow("empty file") << QByteArray() << "" << QByteArray("12");
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << ""
                               << QByteArray("\xEF\xBB\xBF"
                                             "12");
    // The marks are tested UTF-8 first, then UTF-16 LE, then BE.
    QTest::newRow("le mark wins over be") << QByteArray("\xFF\xFE\xFE\xFF", 4) << QString(QChar(0xFFFE))
                                          << QByteArray("\xFF\xFE"
                                                        "1\0"
                                                        "2\0",
                                                        6);
}

void tst_ReadingRecord::readThenWrite()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    QFETCH(QByteArray, writtenFor12);

    ReadingRecord record(m_dir->path());
    QCOMPARE(record.file().besideProgram(), recordPath());
    putBytes(recordPath(), stored);
    QCOMPARE(record.read(), text);
    record.write(QStringLiteral("12"));
    QCOMPARE(fileBytes(recordPath()), writtenFor12);
}

void tst_ReadingRecord::lineBreaksBecomeCrLf_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("text");
    QTest::newRow("lf") << QByteArray("7\n") << "7\r\n";
    QTest::newRow("cr") << QByteArray("7\r8") << "7\r\n8";
    QTest::newRow("crlf stays") << QByteArray("7\r\n") << "7\r\n";
    QTest::newRow("lf cr") << QByteArray("\n\r") << "\r\n\r\n";
}

void tst_ReadingRecord::lineBreaksBecomeCrLf()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, text);
    ReadingRecord record(m_dir->path());
    putBytes(recordPath(), stored);
    QCOMPARE(record.read(), text);
}

void tst_ReadingRecord::missingRecordThrowsAndWritesPlain()
{
    ReadingRecord record(m_dir->path());
    QCOMPARE(QFileInfo(recordPath()).fileName(), QStringLiteral("浏览记录.txt"));
    QVERIFY_THROWS_EXCEPTION(ReadingRecordError, record.read());
    QVERIFY(!QFile::exists(recordPath()));
    record.write(QStringLiteral("12"));
    QCOMPARE(fileBytes(recordPath()), QByteArray("12"));
}

void tst_ReadingRecord::failedWriteKeepsRecord()
{
#ifdef Q_OS_LINUX
    // A file-size limit makes the bytes fail halfway, as a full disk would; the process must outlive it.
    ReadingRecord record(m_dir->path());
    record.write(QStringLiteral("7"));
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit tiny = previous;
    tiny.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool threw = false;
    try {
        record.write(QStringLiteral("12"));
    } catch (const ReadingRecordError &) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(threw);
    QCOMPARE(fileBytes(recordPath()), QByteArray("7"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{ReadingRecord::fileName()});
#else
    QSKIP("needs a file-size limit");
#endif
}

void tst_ReadingRecord::notAPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << "fifo"
                          << "a fifo";
    QTest::newRow("link to a zero device") << "link to a zero device"
                                           << "a symbolic link";
    QTest::newRow("zero device in its place") << "zero device"
                                              << "a character device";
    QTest::newRow("link to a plain file outside") << "link to a file outside"
                                                  << "a symbolic link";
    QTest::newRow("dangling link") << "dangling link"
                                   << "a symbolic link";
    QTest::newRow("directory") << "directory"
                               << "a directory";
}

// Read fails at once (a fifo would block the start forever, a zero device fill memory), write fails, and
// whatever was there, and whatever it leads to, is left exactly as it was.
void tst_ReadingRecord::notAPlainFile()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = recordPath();
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("outside"));
    const bool root = geteuid() == 0;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    } else if (kind == QLatin1String("link to a zero device")) {
        // Only root could replace a real device; it links to a node of its own so a fault cannot harm the
        // machine.
        const QString target = root ? outside : QStringLiteral("/dev/zero");
        if (root)
            QVERIFY(makeDevice(outside, 1, 5));
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("zero device")) {
        if (!root)
            QSKIP("only root can make a device node");
        QVERIFY(makeDevice(path, 1, 5));
    } else if (kind == QLatin1String("link to a file outside")) {
        putBytes(outside, "7");
        QVERIFY(QFile::link(outside, path));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(outside, path));
    } else {
        QVERIFY(QDir().mkdir(path));
    }
    const QString before = entryState(path);
    const QString outsideBefore = entryState(outside);

    ReadingRecord record(m_dir->path());
    const QString readFailure = messageOf([&] { record.read(); });
    QVERIFY2(readFailure.startsWith(QStringLiteral("cannot read ") + path + QStringLiteral(": ")),
             qPrintable(readFailure));
    QVERIFY2(readFailure.contains(reason), qPrintable(readFailure));
    const QString writeFailure = messageOf([&] { record.write(QStringLiteral("12")); });
    QVERIFY2(writeFailure.startsWith(QStringLiteral("cannot write ") + path + QStringLiteral(": ")),
             qPrintable(writeFailure));
    QVERIFY2(writeFailure.contains(reason), qPrintable(writeFailure));

    QCOMPARE(entryState(path), before);
    QCOMPARE(entryState(outside), outsideBefore);
    if (kind == QLatin1String("link to a file outside"))
        QCOMPARE(fileBytes(outside), QByteArray("7"));
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{ReadingRecord::fileName()});
#else
    QSKIP("needs fifos, device nodes and symbolic links");
#endif
}

void tst_ReadingRecord::overLongRecord_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("readable");
    QTest::newRow("at the limit") << qint64(ReadingRecord::maxBytes) << true;
    QTest::newRow("one byte past the limit") << qint64(ReadingRecord::maxBytes + 1) << false;
    QTest::newRow("200 MB") << qint64(200) * 1024 * 1024 << false;
}

// A record longer than the limit is a failed read, like any unreadable file; it is still a plain file, so the
// next pick replaces it.
void tst_ReadingRecord::overLongRecord()
{
    QFETCH(qint64, size);
    QFETCH(bool, readable);
    {
        // Spaces then digits, which the integer rule accepts: only the length is wrong. The large file is
        // sparse past its first 64 KiB, so it costs no disk.
        QFile file(recordPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size - 2));
        QVERIFY(file.seek(0));
        const qint64 head = std::min<qint64>(size - 2, 1 << 16);
        QCOMPARE(file.write(QByteArray(head, ' ')), head);
        QVERIFY(file.seek(size - 2));
        QCOMPARE(file.write("12"), 2);
    }
    ReadingRecord record(m_dir->path());
    if (readable) {
        QCOMPARE(record.read(), QString(size - 2, u' ') + QStringLiteral("12"));
    } else {
        const QString failure = messageOf([&] { record.read(); });
        QVERIFY2(failure.contains(QStringLiteral("longer than %1 bytes").arg(ReadingRecord::maxBytes)),
                 qPrintable(failure));
    }
    record.write(QStringLiteral("7"));
    QCOMPARE(fileBytes(recordPath()), QByteArray("7"));
}

void tst_ReadingRecord::replacementKeepsMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    QTest::newRow("shared with the group") << 0660 << 0660;
    QTest::newRow("read-only for all") << 0444 << 0644;
    QTest::newRow("unreadable") << 0000 << 0600;
}

// The old file's mode carries over, with owner read and write so a record made unreadable is mended.
void tst_ReadingRecord::replacementKeepsMode()
{
#ifdef Q_OS_LINUX
    QFETCH(int, mode);
    QFETCH(int, expected);
    putBytes(recordPath(), "7");
    QCOMPARE(::chmod(QFile::encodeName(recordPath()).constData(), mode_t(mode)), 0);
    ReadingRecord(m_dir->path()).write(QStringLiteral("12"));
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(recordPath()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), expected);
    QCOMPARE(fileBytes(recordPath()), QByteArray("12"));
#else
    QSKIP("needs POSIX modes");
#endif
}

void tst_ReadingRecord::whereTheRecordIsKept_data()
{
    QTest::addColumn<bool>("programWritable");
    QTest::addColumn<QByteArray>("beside");  // "<none>": no record beside the executable
    QTest::addColumn<QByteArray>("perUser"); // "<none>", or "<directory>" for a directory in its place
    QTest::addColumn<QString>("restored");   // "<fails>" when the read throws
    QTest::addColumn<QByteArray>("besideAfterPick");
    QTest::addColumn<QByteArray>("perUserAfterPick");

    const QByteArray none("<none>");
    const QByteArray directory("<directory>");
    const QString fails = QStringLiteral("<fails>");
    // A writable program folder keeps the record beside the executable and never makes a per-user one; one
    // left by another install of the reader is neither read nor touched.
    QTest::newRow("writable, no record") << true << none << none << fails << QByteArray("12") << none;
    QTest::newRow("writable, record beside")
        << true << QByteArray("3") << none << "3" << QByteArray("12") << none;
    QTest::newRow("writable, another install's per-user record")
        << true << QByteArray("3") << QByteArray("9") << "3" << QByteArray("12") << QByteArray("9");
    // A read-only program folder: the per-user record wins when there is one, else the one beside; picks go
    // to the per-user record.
    QTest::newRow("read-only, no record") << false << none << none << fails << none << QByteArray("12");
    QTest::newRow("read-only, record beside only")
        << false << QByteArray("3") << none << "3" << QByteArray("3") << QByteArray("12");
    QTest::newRow("read-only, both") << false << QByteArray("3") << QByteArray("9") << "9" << QByteArray("3")
                                     << QByteArray("12");
    // A broken per-user record gives a silent start, and the next pick mends it; a directory cannot be
    // mended.
    QTest::newRow("read-only, per-user not a number")
        << false << QByteArray("3") << QByteArray("x") << "x" << QByteArray("3") << QByteArray("12");
    QTest::newRow("read-only, per-user too long")
        << false << QByteArray("3") << QByteArray(ReadingRecord::maxBytes + 1, '7') << fails
        << QByteArray("3") << QByteArray("12");
    QTest::newRow("read-only, per-user is a directory")
        << false << QByteArray("3") << directory << fails << QByteArray("3") << directory;
}

void tst_ReadingRecord::whereTheRecordIsKept()
{
    QFETCH(bool, programWritable);
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, perUser);
    QFETCH(QString, restored);
    QFETCH(QByteArray, besideAfterPick);
    QFETCH(QByteArray, perUserAfterPick);

    QTemporaryDir home;
    const QString userDir = home.filePath(QStringLiteral("share/quorvel"));
    const QString perUserPath = QDir(userDir).filePath(ReadingRecord::fileName());
    if (beside != "<none>")
        putBytes(recordPath(), beside);
    if (perUser != "<none>") {
        QVERIFY(QDir().mkpath(userDir));
        if (perUser == "<directory>")
            QVERIFY(QDir().mkdir(perUserPath));
        else
            putBytes(perUserPath, perUser);
    }
    const auto state = [](const QString &path) {
        if (QFileInfo(path).isDir())
            return QByteArray("<directory>");
        return QFile::exists(path) ? fileBytes(path) : QByteArray("<none>");
    };

    const QString programDir = m_dir->path();
    ReadingRecord record(
        StateFile(programDir, ReadingRecord::fileName(), ReadingRecord::maxBytes, userDir,
                  [&](const QString &folder) { return folder == programDir && programWritable; }));
    if (restored == QLatin1String("<fails>"))
        QVERIFY_THROWS_EXCEPTION(ReadingRecordError, record.read());
    else
        QCOMPARE(record.read(), restored);
    try {
        record.write(QStringLiteral("12"));
    } catch (const ReadingRecordError &) {
        QCOMPARE(perUserAfterPick, QByteArray("<directory>"));
    }
    QCOMPARE(state(recordPath()), besideAfterPick);
    QCOMPARE(state(perUserPath), perUserAfterPick);
    if (perUserAfterPick == "<none>")
        QVERIFY(!QFileInfo::exists(userDir));
#ifdef Q_OS_LINUX
    // A user data folder the record had to create is private to the user.
    if (perUser == "<none>" && perUserAfterPick != "<none>")
        QCOMPARE(int(QFileInfo(userDir).permissions() & 0x0077), 0);
#endif
}

void tst_ReadingRecord::programFolderCannotBeWritten_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("folder missing") << "folder missing";
    QTest::newRow("path is a file") << "path is a file";
    QTest::newRow("read-only folder") << "read-only folder";
}

// The system's own answer to "can the program folder be written", through the record: each of these sends the
// pick to the per-user record and leaves the program's path as it was.
void tst_ReadingRecord::programFolderCannotBeWritten()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, fault);
    QString programDir = m_dir->filePath(QStringLiteral("program"));
    if (fault == QLatin1String("path is a file"))
        putBytes(programDir, "not a folder");
    if (fault == QLatin1String("read-only folder")) {
        QVERIFY(QDir().mkdir(programDir));
        putBytes(QDir(programDir).filePath(ReadingRecord::fileName()), "3");
        QVERIFY(QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QString before = entryState(programDir) + entryState(programDir + u'/' + ReadingRecord::fileName());
    QTemporaryDir home;
    const QString userDir = home.filePath(QStringLiteral("quorvel"));
    {
        // As root, permission bits bind only once the override capabilities are gone.
        FilePermissionsApply permissions;
        QCOMPARE(StateFile::folderIsWritable(programDir), false);
        QCOMPARE(StateFile::folderIsWritable(m_dir->path()), true);
        ReadingRecord record(StateFile(programDir, ReadingRecord::fileName(), ReadingRecord::maxBytes,
                                       userDir, &StateFile::folderIsWritable));
        if (fault == QLatin1String("read-only folder"))
            QCOMPARE(record.read(), QStringLiteral("3"));
        record.write(QStringLiteral("12"));
        QCOMPARE(record.read(), QStringLiteral("12"));
    }
    if (fault == QLatin1String("read-only folder"))
        QFile::setPermissions(programDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(fileBytes(QDir(userDir).filePath(ReadingRecord::fileName())), QByteArray("12"));
    QCOMPARE(entryState(programDir) + entryState(programDir + u'/' + ReadingRecord::fileName()), before);
#else
    QSKIP("needs POSIX permissions");
#endif
}

void tst_ReadingRecord::userFolderRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the folder is used
    QTest::newRow("link to another folder") << "link to another folder"
                                            << "is a symbolic link";
    QTest::newRow("dangling link") << "dangling link"
                                   << "is a symbolic link";
    QTest::newRow("file in its place") << "file in its place"
                                       << "is not a directory";
    QTest::newRow("another user's folder, writable by all") << "another user's folder"
                                                            << "belongs to user 65534, not to this user";
    // Only the folder itself is looked at: a data folder (~/.local/share) kept elsewhere through a link, as
    // some set-ups do, still holds the user's own folder.
    QTest::newRow("data folder above it is a link") << "data folder is a link" << QString();
}

// A per-user folder that could lead to someone else's state is neither read nor written; the failure names
// the path that was tried, and everything it leads to is left as it was.
void tst_ReadingRecord::userFolderRefused()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("quorvel"));
    QVERIFY(QDir().mkdir(other));
    putBytes(QDir(other).filePath(ReadingRecord::fileName()), "9");
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("share")));
    QString userDir = home.filePath(QStringLiteral("share/quorvel"));
    if (kind == QLatin1String("link to another folder")) {
        QVERIFY(QFile::link(other, userDir));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("gone")), userDir));
    } else if (kind == QLatin1String("file in its place")) {
        putBytes(userDir, "9");
    } else if (kind == QLatin1String("another user's folder")) {
        if (geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QCOMPARE(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(other).constData(), 0777), 0);
        userDir = other;
    } else {
        QVERIFY(QDir(elsewhere.path()).mkdir(QStringLiteral("share")));
        QVERIFY(QDir(home.path()).rmdir(QStringLiteral("share")));
        QVERIFY(
            QFile::link(elsewhere.filePath(QStringLiteral("share")), home.filePath(QStringLiteral("share"))));
    }
    putBytes(recordPath(), "3");
    const QString perUserPath = QDir(userDir).filePath(ReadingRecord::fileName());
    const QString before = entryState(userDir) + entryState(other) + entryState(recordPath());

    // As an ordinary user, so that the folder's ownership, not an override, is what keeps a write out.
    FilePermissionsApply permissions;
    ReadingRecord record(perUserRecord(m_dir->path(), userDir));
    if (reason.isEmpty()) {
        QCOMPARE(record.read(), QStringLiteral("3"));
        record.write(QStringLiteral("12"));
        QCOMPARE(record.read(), QStringLiteral("12"));
        QCOMPARE(fileBytes(elsewhere.filePath(QStringLiteral("share/quorvel/") + ReadingRecord::fileName())),
                 QByteArray("12"));
        return;
    }
    const QString readFailure = messageOf([&] { record.read(); });
    QVERIFY2(readFailure.startsWith(QStringLiteral("cannot read ") + perUserPath + QStringLiteral(": ")),
             qPrintable(readFailure));
    QVERIFY2(readFailure.contains(reason), qPrintable(readFailure));
    const QString writeFailure = messageOf([&] { record.write(QStringLiteral("12")); });
    QVERIFY2(writeFailure.startsWith(QStringLiteral("cannot write ") + perUserPath + QStringLiteral(": ")),
             qPrintable(writeFailure));
    QVERIFY2(writeFailure.contains(reason), qPrintable(writeFailure));
    QCOMPARE(entryState(userDir) + entryState(other) + entryState(recordPath()), before);
    QCOMPARE(fileBytes(QDir(other).filePath(ReadingRecord::fileName())), QByteArray("9"));
#else
    QSKIP("needs symbolic links and POSIX ownership");
#endif
}

void tst_ReadingRecord::relativeDataHomeIgnored_data()
{
    QTest::addColumn<QByteArray>("dataHome"); // null: unset
    QTest::addColumn<QString>("expected");    // below the test's home, or "<abs>" for the absolute folder
    QTest::newRow("unset") << QByteArray() << ".local/share/quorvel";
    QTest::newRow("empty") << QByteArray("") << ".local/share/quorvel";
    QTest::newRow("absolute") << QByteArray("<abs>") << "<abs>/quorvel";
    QTest::newRow("relative") << QByteArray("data") << ".local/share/quorvel";
    QTest::newRow("relative with dots") << QByteArray("./data/../data") << ".local/share/quorvel";
}

// A relative XDG_DATA_HOME is ignored, as the XDG base directory rules say: the state never lands under the
// folder the reader happens to be started from.
void tst_ReadingRecord::relativeDataHomeIgnored()
{
#ifdef Q_OS_LINUX
    QFETCH(QByteArray, dataHome);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QTemporaryDir absolute;
    QTemporaryDir startedFrom;
    if (dataHome == "<abs>")
        dataHome = QFile::encodeName(absolute.path());
    expected.replace(QStringLiteral("<abs>"), absolute.path());
    if (!expected.startsWith(u'/'))
        expected = home.filePath(expected);

    const QString previousName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
    const auto restoreName = qScopeGuard([&] { QCoreApplication::setApplicationName(previousName); });
    const QString previousFolder = QDir::currentPath();
    QVERIFY(QDir::setCurrent(startedFrom.path()));
    const auto restoreFolder = qScopeGuard([&] { QDir::setCurrent(previousFolder); });
    const Environment homeVariable("HOME", QFile::encodeName(home.path()));
    const Environment dataHomeVariable("XDG_DATA_HOME", dataHome);

    QCOMPARE(StateFile::userDataFolder(), expected);
    ReadingRecord(perUserRecord(m_dir->path(), StateFile::userDataFolder())).write(QStringLiteral("12"));
    QCOMPARE(fileBytes(QDir(expected).filePath(ReadingRecord::fileName())), QByteArray("12"));
    QCOMPARE(QDir(startedFrom.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
#else
    QSKIP("the XDG base directory rules apply on Linux");
#endif
}

// Two first writes at once, while neither the data folder nor the user's folder exists: both make it, and
// neither takes the other's making of it for a failure.
void tst_ReadingRecord::firstWritesRaceToMakeTheUserFolder()
{
    QStringList failures;
    for (int round = 0; round < 300; ++round) {
        QTemporaryDir home;
        const QString userDir = home.filePath(QStringLiteral("data/quorvel"));
        std::latch start(2);
        QString failure[2];
        const auto write = [&](int writer) {
            const ReadingRecord record(perUserRecord(m_dir->path(), userDir));
            start.arrive_and_wait();
            failure[writer] = messageOf([&] { record.write(QString::number(writer)); });
        };
        std::thread first(write, 0);
        std::thread second(write, 1);
        first.join();
        second.join();
        for (const QString &message : failure)
            if (message != QLatin1String("<no failure>"))
                failures << QStringLiteral("round %1: %2").arg(round).arg(message);
    }
    QCOMPARE(failures, QStringList());
}

void tst_ReadingRecord::staleTemporariesSwept_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("perUser");
    QTest::newRow("record beside the program") << ReadingRecord::fileName() << false;
    QTest::newRow("record in the user's folder") << ReadingRecord::fileName() << true;
    QTest::newRow("settings beside the program") << ReaderSettings::fileName() << false;
    QTest::newRow("settings in the user's folder") << ReaderSettings::fileName() << true;
}

// What a killed save leaves beside a state file is swept when the file is read at start: only regular files
// of this user's, named as a save names them, older than a minute and not held by a save still writing.
void tst_ReadingRecord::staleTemporariesSwept()
{
#ifdef Q_OS_LINUX
    QFETCH(QString, fileName);
    QFETCH(bool, perUser);
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    const QString userDir = home.filePath(QStringLiteral("quorvel"));
    QVERIFY(QDir().mkdir(userDir));
    const QDir folder(perUser ? userDir : m_dir->path());
    const QString otherName =
        fileName == ReadingRecord::fileName() ? ReaderSettings::fileName() : ReadingRecord::fileName();
    const auto temporary = [&](const QString &name, const QString &digits) {
        return folder.filePath(QLatin1Char('.') + name + QLatin1Char('.') + digits);
    };
    const int stale = 5 * 60;
    const QStringList swept = {temporary(fileName, QStringLiteral("0k2jd8x7a1m4q")),
                               // as saves named them before the number was padded
                               temporary(fileName, QStringLiteral("2jd8x7a1m4q"))};
    QStringList left = {temporary(fileName, QStringLiteral("0fresh1m4q9zz")),
                        temporary(fileName, QStringLiteral("0writing00001")),
                        temporary(fileName, QStringLiteral("bak")),
                        temporary(fileName, QStringLiteral("0link0000000a")),
                        temporary(fileName, QStringLiteral("0directory00b")),
                        temporary(fileName, QStringLiteral("0UPPERCASE00c")),
                        temporary(otherName, QStringLiteral("0k2jd8x7a1m4q"))};
    for (const QString &path : swept)
        putBytes(path, "half a save");
    for (const QString &path : std::as_const(left)) {
        if (path.endsWith(QLatin1String("0link0000000a")))
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), path));
        else if (path.endsWith(QLatin1String("0directory00b")))
            QVERIFY(QDir().mkdir(path));
        else
            putBytes(path, "half a save");
    }
    putBytes(elsewhere.filePath(QStringLiteral("target")), "someone's file");
    if (geteuid() == 0) {
        left << temporary(fileName, QStringLiteral("0otheruser00d"));
        putBytes(left.last(), "another user's file");
        QCOMPARE(::chown(QFile::encodeName(left.last()).constData(), 65534, 65534), 0);
    }
    for (const QString &path : swept + left)
        if (!path.contains(QLatin1String("0fresh")))
            QVERIFY2(age(path, stale), qPrintable(path));
    // A save that has written for longer than a minute (a slow sync) still holds its file's lock.
    const int writing =
        ::open(QFile::encodeName(temporary(fileName, QStringLiteral("0writing00001"))).constData(), O_RDONLY);
    QVERIFY(writing >= 0);
    const auto closeWriting = qScopeGuard([writing] { ::close(writing); });
    QCOMPARE(::flock(writing, LOCK_EX | LOCK_NB), 0);

    const QString programDir = m_dir->path();
    StateFile file(programDir, fileName, ReaderSettings::maxBytes, userDir,
                   [perUser](const QString &) { return !perUser; });
    if (fileName == ReadingRecord::fileName())
        QVERIFY_THROWS_EXCEPTION(ReadingRecordError, ReadingRecord(file).read());
    else
        QVERIFY(!ReaderSettings(file).load());

    for (const QString &path : swept)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : std::as_const(left))
        QVERIFY2(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), qPrintable(path));
    QCOMPARE(fileBytes(elsewhere.filePath(QStringLiteral("target"))), QByteArray("someone's file"));
#else
    QSKIP("needs POSIX file times, locks and ownership");
#endif
}

QTEST_APPLESS_MAIN(tst_ReadingRecord)
#include "tst_readingrecord.moc"
