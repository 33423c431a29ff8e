// The reading record: exact bytes on disk, the encodings it keeps, and a failed write that keeps the old
// record.
#include "ReadingRecord.h"

#include <QtTest>

#include <csignal>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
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
    void recordIsADirectory();

private:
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
    putBytes(record.filePath(), stored);
    QCOMPARE(record.read(), text);
    record.write(QStringLiteral("12"));
    QCOMPARE(fileBytes(record.filePath()), writtenFor12);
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
    putBytes(record.filePath(), stored);
    QCOMPARE(record.read(), text);
}

void tst_ReadingRecord::missingRecordThrowsAndWritesPlain()
{
    ReadingRecord record(m_dir->path());
    QCOMPARE(QFileInfo(record.filePath()).fileName(), QStringLiteral("浏览记录.txt"));
    QVERIFY_THROWS_EXCEPTION(ReadingRecordError, record.read());
    QVERIFY(!QFile::exists(record.filePath()));
    record.write(QStringLiteral("12"));
    QCOMPARE(fileBytes(record.filePath()), QByteArray("12"));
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
    QCOMPARE(fileBytes(record.filePath()), QByteArray("7"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{ReadingRecord::fileName()});
#else
    QSKIP("needs a file-size limit");
#endif
}

void tst_ReadingRecord::recordIsADirectory()
{
    ReadingRecord record(m_dir->path());
    QVERIFY(QDir(m_dir->path()).mkdir(ReadingRecord::fileName()));
    QVERIFY_THROWS_EXCEPTION(ReadingRecordError, record.read());
    QVERIFY_THROWS_EXCEPTION(ReadingRecordError, record.write(QStringLiteral("12")));
    QVERIFY(QFileInfo(record.filePath()).isDir());
}

QTEST_APPLESS_MAIN(tst_ReadingRecord)
#include "tst_readingrecord.moc"
