// Faults a reader's machine brings: a record that cannot be written, processes killed or racing while they
// write, broken story files, a dying renderer and pages that try to read the reader's files. The reader's
// place survives them all and nothing is shown.
#include "FilePermissionsApply.h"
#include "FormDriver.h"
#include "IntegerText.h"
#include "ProgramFolder.h"
#include "SilentPage.h"
#include "Unit1.h"

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FormDriver;

namespace {
// While alive, files of this process cannot grow past a few bytes, as on a full disk.
class DiskFull
{
public:
    DiskFull()
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit tiny = m_saved;
        tiny.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~DiskFull()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    Q_DISABLE_COPY_MOVE(DiskFull)

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

// A record that some version of the program could have written: an index of the title list, whole.
bool isCompleteRecord(const QString &programDir, int first, int last)
{
    try {
        ReadingRecord record(programDir);
        const auto index = parseInt32(record.read());
        return index && *index >= first && *index <= last;
    } catch (const ReadingRecordError &) {
        return false;
    }
}

QString writerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/record_writer");
}
} // namespace

class tst_Faults : public QObject
{
    Q_OBJECT
private slots:
    void recordCannotBeWritten_data();
    void recordCannotBeWritten();
    void perUserRecordBroken_data();
    void perUserRecordBroken();
    void killedWhileWriting();
    void twoInstancesPickAtOnce();
    void brokenStory_data();
    void brokenStory();
    void rendererCrashRecovers();
    void pageCannotReadOutsideItsFolder();
};

void tst_Faults::recordCannotBeWritten_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("read-only folder") << "read-only folder";
    QTest::newRow("record is a directory") << "record is a directory";
    QTest::newRow("disk full") << "disk full";
}

void tst_Faults::recordCannotBeWritten()
{
    QFETCH(QString, fault);
    ProgramFolder folder;
    const bool recordIsDirectory = fault == QLatin1String("record is a directory");
    const bool readOnly = fault == QLatin1String("read-only folder");
    if (recordIsDirectory)
        QVERIFY(QDir(folder.path()).mkdir(ReadingRecord::fileName()));
    else
        folder.writeRecord("5");

    TForm1 form(folder.path());
    showActive(form);
    const auto windows = QApplication::topLevelWidgets().size();
    std::unique_ptr<TForm1> next;
    {
        FilePermissionsApply permissions;
        std::unique_ptr<DiskFull> full;
        if (readOnly)
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        if (fault == QLatin1String("disk full"))
            full = std::make_unique<DiskFull>();
        clickTitle(form, 12);
        full.reset();
        // A reader started while the folder is still read-only finds the pick in the user's data folder.
        if (readOnly)
            next = std::make_unique<TForm1>(folder.path());
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The story shows, nothing pops up, and the record beside the executable is as it was.
    QTRY_COMPARE(form.page()->title(), ProgramFolder::stem(12));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + (next ? 1 : 0));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             (recordIsDirectory ? QStringList() : QStringList{ReadingRecord::fileName()}));
    if (recordIsDirectory) {
        QVERIFY(QFileInfo(folder.recordPath()).isDir());
        QVERIFY(!QFileInfo::exists(ProgramFolder::userRecordPath()));
        return;
    }
    QCOMPARE(folder.record(), QByteArray("5"));
    if (readOnly) {
        QCOMPARE(StateFile::readRegularFile(ProgramFolder::userRecordPath(), 64), QByteArray("12"));
        QCOMPARE(next->ListBox_Name->selectedRow(), 12);
        return;
    }
    // A writable folder never gets a per-user record: the failed pick is simply lost.
    QVERIFY(!QFileInfo::exists(ProgramFolder::userRecordPath()));
    TForm1 again(folder.path());
    QCOMPARE(again.ListBox_Name->selectedRow(), 5);
}

void tst_Faults::perUserRecordBroken_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *fault : {"not a number", "unreadable", "too long", "fifo", "directory"})
        QTest::newRow(fault) << QString::fromLatin1(fault);
}

// A read-only program folder with a broken record in the user's data folder: the reader starts without a
// story and without a word, and the next pick mends the record, unless a directory stands in its place.
void tst_Faults::perUserRecordBroken()
{
    QFETCH(QString, fault);
    ProgramFolder folder;
    folder.writeRecord("5");
    const QString userRecord = ProgramFolder::userRecordPath();
    QVERIFY(QDir().mkpath(QFileInfo(userRecord).path()));
    const QByteArray native = QFile::encodeName(userRecord);
    if (fault == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(userRecord));
    } else if (fault == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else {
        QFile file(userRecord);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fault == QLatin1String("too long")     ? QByteArray(ReadingRecord::maxBytes + 1, '7')
                   : fault == QLatin1String("unreadable") ? QByteArray("7")
                                                          : QByteArray("seven"));
        file.close();
        if (fault == QLatin1String("unreadable"))
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    const bool mendable = fault != QLatin1String("directory") && fault != QLatin1String("fifo");

    FilePermissionsApply permissions;
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    const auto windows = QApplication::topLevelWidgets().size();
    TForm1 form(folder.path());
    showActive(form);
    QCOMPARE(form.ListBox_Name->selectedRow(), -1);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
    clickTitle(form, 12);
    QTRY_COMPARE(form.page()->title(), ProgramFolder::stem(12));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
    TForm1 next(folder.path());
    QCOMPARE(next.ListBox_Name->selectedRow(), mendable ? 12 : -1);
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(folder.record(), QByteArray("5"));
    if (!mendable) {
        struct stat info
        {
        };
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QCOMPARE(S_ISDIR(info.st_mode), fault == QLatin1String("directory"));
        QCOMPARE(S_ISFIFO(info.st_mode), fault == QLatin1String("fifo"));
    }
}

void tst_Faults::killedWhileWriting()
{
    ProgramFolder folder;
    folder.writeRecord("100");
    auto *random = QRandomGenerator::global();
    for (int round = 0; round < 300; ++round) {
        QProcess writer;
        writer.start(writerPath(), {folder.path(), QStringLiteral("100")});
        QVERIFY(writer.waitForStarted());
        QThread::usleep(random->bounded(2000, 30000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QVERIFY2(isCompleteRecord(folder.path(), 100, 199), qPrintable(QString::number(round)));
    }
    TForm1 form(folder.path());
    QVERIFY(form.ListBox_Name->selectedRow() >= 100);
    QCOMPARE(form.StatusPanel1->text(), QStringLiteral("共916篇"));
}

void tst_Faults::twoInstancesPickAtOnce()
{
    ProgramFolder folder;
    folder.writeRecord("0");
    QProcess first;
    QProcess second;
    first.start(writerPath(), {folder.path(), QStringLiteral("100")});
    second.start(writerPath(), {folder.path(), QStringLiteral("500")});
    QVERIFY(first.waitForStarted() && second.waitForStarted());
    QSet<int> seen;
    QElapsedTimer clock;
    clock.start();
    int incomplete = 0;
    while (clock.elapsed() < 2000) {
        try {
            ReadingRecord record(folder.path());
            const auto index = parseInt32(record.read());
            if (index && ((*index >= 100 && *index < 200) || (*index >= 500 && *index < 600) || *index == 0))
                seen.insert(*index < 500 ? 1 : 2);
            else
                ++incomplete;
        } catch (const ReadingRecordError &) {
            ++incomplete;
        }
    }
    first.kill();
    second.kill();
    first.waitForFinished();
    second.waitForFinished();
    QCOMPARE(incomplete, 0);
    QVERIFY(seen.contains(1) && seen.contains(2));
}

void tst_Faults::brokenStory_data()
{
    QTest::addColumn<QString>("fault");
    for (const char *fault :
         {"no txt folder", "missing file", "unreadable file", "empty file", "not UTF-8", "50 MB"})
        QTest::newRow(fault) << QString::fromLatin1(fault);
}

void tst_Faults::brokenStory()
{
    QFETCH(QString, fault);
    ProgramFolder folder;
    const QString broken = folder.storyUrl(4).toLocalFile();
    if (fault == QLatin1String("no txt folder")) {
        QVERIFY(QDir(folder.path() + QStringLiteral("/txt")).removeRecursively());
    } else if (fault == QLatin1String("missing file")) {
        QVERIFY(QFile::remove(broken));
    } else if (fault == QLatin1String("unreadable file")) {
        QVERIFY(QFile::setPermissions(broken, QFileDevice::Permissions()));
    } else if (fault == QLatin1String("empty file")) {
        folder.write(QStringLiteral("txt/") + ProgramFolder::stem(4) + ".html", QByteArray());
    } else if (fault == QLatin1String("not UTF-8")) {
        folder.write(QStringLiteral("txt/") + ProgramFolder::stem(4) + ".html",
                     "<meta charset=\"utf-8\"><title>\xff\xfe\xc3\x28</title><p>\x80\x81\xfe</p>");
    } else {
        QByteArray huge("<!DOCTYPE html><meta charset=\"utf-8\"><title>huge</title>");
        const QByteArray paragraph = QStringLiteral("<p>很长很长的故事。</p>\n").toUtf8();
        huge.reserve(50 * 1024 * 1024 + paragraph.size());
        while (huge.size() < 50 * 1024 * 1024)
            huge += paragraph;
        folder.write(QStringLiteral("txt/") + ProgramFolder::stem(4) + ".html", huge);
    }

    TForm1 form(folder.path());
    showActive(form);
    FilePermissionsApply permissions;
    clickTitle(form, 4);
    QTRY_COMPARE(form.page()->url(), folder.storyUrl(4));
    QCOMPARE(folder.record(), QByteArray("4"));
    // The list keeps working: the next pick is shown and recorded.
    clickTitle(form, 5);
    QCOMPARE(folder.record(), QByteArray("5"));
    QTRY_COMPARE(form.page()->url(), folder.storyUrl(5));
    if (fault != QLatin1String("no txt folder"))
        QTRY_COMPARE_WITH_TIMEOUT(form.page()->title(), ProgramFolder::stem(5), 20000);
}

void tst_Faults::rendererCrashRecovers()
{
    ProgramFolder folder;
    folder.writeRecord("3");
    TForm1 form(folder.path());
    showActive(form);
    QTRY_COMPARE(form.page()->title(), ProgramFolder::stem(3));
    QSignalSpy recovering(form.page(), &SilentPage::recovering);
    QSignalSpy loaded(form.page(), &QWebEnginePage::loadFinished);

    QTRY_VERIFY(form.page()->renderProcessPid() > 0);
    ::kill(pid_t(form.page()->renderProcessPid()), SIGKILL);
    QTRY_COMPARE(recovering.size(), 1);
    QTRY_VERIFY(!loaded.isEmpty() && loaded.last().at(0).toBool());
    QCOMPARE(form.page()->title(), ProgramFolder::stem(3));
    QCOMPARE(form.page()->url(), folder.storyUrl(3));

    // A story whose renderer keeps dying is reloaded a bounded number of times, then left alone.
    for (int crash = 2; crash <= SilentPage::maxRecoveries + 1; ++crash) {
        QTRY_VERIFY(form.page()->renderProcessPid() > 0);
        ::kill(pid_t(form.page()->renderProcessPid()), SIGKILL);
        QTRY_COMPARE(recovering.size(), std::min(crash, SilentPage::maxRecoveries));
    }
    QTest::qWait(1000);
    QCOMPARE(recovering.size(), SilentPage::maxRecoveries);
    QCOMPARE(form.page()->renderProcessPid(), 0);

    // The list keeps working, and the next story may recover again.
    clickTitle(form, 8);
    QTRY_COMPARE(form.page()->title(), ProgramFolder::stem(8));
    QCOMPARE(folder.record(), QByteArray("8"));
}

void tst_Faults::pageCannotReadOutsideItsFolder()
{
    ProgramFolder folder;
    folder.writeRecord("private place");
    folder.write(
        QStringLiteral("outside.html"),
        "<script>parent.postMessage('outside frame loaded: ' + document.body.innerText, '*');</script>");
    folder.write(QStringLiteral("txt/own.css"), "body { color: rgb(1, 2, 3); }");
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(folder.path() + QStringLiteral("/txt/own.png")));
    folder.writePage(ProgramFolder::stem(2), R"(
        <link rel="stylesheet" href="own.css"><img id="own" src="own.png">
        <script>
          var found = [];
          function report(what) { found.push(what); document.title = found.sort().join(' | '); }
          window.addEventListener('message', function (e) { report(String(e.data)); });
          fetch('../浏览记录.txt').then(function (r) { return r.text(); })
            .then(function (t) { report('fetch read: ' + t); }, function () { report('fetch refused'); });
          var request = new XMLHttpRequest();
          request.onload = function () { report('xhr read: ' + request.responseText); };
          request.onerror = function () { report('xhr refused'); };
          try { request.open('GET', 'file:///etc/hostname'); request.send(); } catch (e) { report('xhr refused'); }
          var frame = document.createElement('iframe');
          frame.src = '../outside.html';
          document.documentElement.appendChild(frame);
          window.addEventListener('load', function () {
            var image = document.getElementById('own');
            report(image.naturalWidth === 8 ? 'own image shown' : 'own image missing');
            report(getComputedStyle(document.body).color === 'rgb(1, 2, 3)' ? 'own style applied' : 'own style missing');
            setTimeout(function () { report('done'); }, 1000);
          });
        </script>)");
    TForm1 form(folder.path());
    showActive(form);
    clickTitle(form, 2);
    QTRY_VERIFY_WITH_TIMEOUT(form.page()->title().contains(QStringLiteral("done")), 15000);
    QCOMPARE(form.page()->title(),
             QStringLiteral("done | fetch refused | own image shown | own style applied | "
                            "xhr refused"));
}

QUORVEL_WINDOW_TEST_MAIN(tst_Faults)
#include "tst_faults.moc"
