// Faults a reader's machine brings: a record that cannot be written, processes killed or racing while they
// write, broken story files, a dying renderer and pages that try to read the reader's files. The reader's
// place survives them all and nothing is shown.
#include "FilePermissionsApply.h"
#include "FormDriver.h"
#include "IntegerText.h"
#include "PageLoads.h"
#include "ProgramFolder.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "window/Unit1.h"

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
    // Ignores SIGXFSZ before lowering the limit, so a write past it fails with an error instead of
    // the signal's default action ending the whole test run. Only the soft limit drops, to one
    // byte; the hard limit is left as found, so the destructor can raise the soft limit back.
    DiskFull()
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit tiny = m_saved;
        tiny.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // Puts the saved limits back before the old SIGXFSZ handler, so no write in between can meet
    // the small limit with the default action in place.
    ~DiskFull()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    // The fault is held through a unique_ptr, so that reset() ends it at one known point.
    Q_DISABLE_COPY_MOVE(DiskFull)

private:
    // Both limits as found on construction; the destructor writes them back.
    rlimit m_saved{};
    // SIGXFSZ disposition before construction, returned by std::signal and restored in the
    // destructor.
    void (*m_handler)(int) = nullptr;
};

// A record that some version of the program could have written: an index of the title list, whole.
bool isCompleteRecord(const QString &programDir, int first, int last)
{
    // A torn record shows up as a read error, text that is not a 32-bit integer, or an index
    // outside [first, last]. For example, with first 100 and last 199, a record cut short to "15"
    // parses but fails the range.
    try {
        ReadingRecord record(programDir);
        const auto index = parseInt32(record.read());
        return index && *index >= first && *index <= last;
    } catch (const ReadingRecordError &) {
        return false;
    }
}

// Helper program expected beside the test executable. Both writer tests start it with the program
// folder as its first argument.
QString writerPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/record_writer");
}
} // namespace

// Every test function makes its own ProgramFolder, so one test's record, stories and links never
// reach the next.
class tst_Faults : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before each test function and before each of its data rows.
    void init();
    void recordCannotBeWritten_data();
    void recordCannotBeWritten();
    void perUserRecordBroken_data();
    void perUserRecordBroken();
    void killedWhileWriting();
    void twoInstancesPickAtOnce();
    void brokenStory_data();
    void brokenStory();
    void rendererCrashRecovers();
    void pickAfterCrashWins();
    void pageCannotReadOutsideItsFolder();
    void linksInsideTxtLeadNowhere();
    void pageCannotTakeThePaneOutside();
    void stuckStoryLetsTheNextPickIn_data();
    void stuckStoryLetsTheNextPickIn();
    void leavePageHandlerCannotHoldThePane();
    void missingStoryShowsNotice();
};

// Three ways to make the next write of the record fail while the old record, or a directory under
// its name, stays in place.
enum class WriteFault { ReadOnlyFolder, RecordIsDirectory, DiskFull };

void tst_Faults::init()
{
    QUORVEL_WINDOW_TEST_INIT();
}

void tst_Faults::recordCannotBeWritten_data()
{
    QTest::addColumn<WriteFault>("fault");
    QTest::newRow("read-only folder") << WriteFault::ReadOnlyFolder;
    QTest::newRow("record is a directory") << WriteFault::RecordIsDirectory;
    QTest::newRow("disk full") << WriteFault::DiskFull;
}

void tst_Faults::recordCannotBeWritten()
{
    // Every row except the directory one starts from a record of 5. The form reads it on
    // construction, before any fault is set.
    QFETCH(WriteFault, fault);
    ProgramFolder folder;
    const bool recordIsDirectory = fault == WriteFault::RecordIsDirectory;
    const bool readOnly = fault == WriteFault::ReadOnlyFolder;
    if (recordIsDirectory)
        QVERIFY(QDir(folder.path()).mkdir(ReadingRecord::fileName()));
    else
        QVERIFY(folder.writeRecord("5"));
    // A row well apart from the recorded one.
    const int picked = std::min(12, ProgramFolder::lastRow());

    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    // Baseline count of top-level widgets, so that any error box raised by the failing write would
    // show up as an extra window.
    const auto windows = QApplication::topLevelWidgets().size();
    std::unique_ptr<TForm1> next;
    {
        // The inner scope bounds the fault. The one-byte limit is dropped right after the click,
        // and the folder is made writable again at the end of the scope, whichever row ran.
        FilePermissionsApply permissions;
        std::unique_ptr<DiskFull> full;
        // Owner may list and read the folder but cannot create, rename or replace files in it.
        if (readOnly)
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        if (fault == WriteFault::DiskFull)
            full = std::make_unique<DiskFull>();
        // It is the write of this pick that meets the fault.
        clickTitle(form, picked);
        // Lifted at once, so that later writes by the test or by a second reader are not cut to
        // one byte.
        full.reset();
        // A reader started while the folder is still read-only finds the pick in the user's data folder.
        if (readOnly)
            next = std::make_unique<TForm1>(folder.path());
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The story shows, nothing pops up, and the record beside the executable is as it was.
    QTRY_STORY_SHOWN(form, folder, picked);
    // The only extra top-level widget allowed is the second reader's window from the read-only
    // row.
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + (next ? 1 : 0));
    // Hidden files included, the folder holds only the record, so a failed write leaves no other
    // file beside it. In the directory row the directory is not listed as a file, so the list is
    // empty.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             (recordIsDirectory ? QStringList() : QStringList{ReadingRecord::fileName()}));
    // A directory under the record's name does not send the pick to the per-user record.
    if (recordIsDirectory) {
        QVERIFY(QFileInfo(folder.recordPath()).isDir());
        QVERIFY(!QFileInfo::exists(ProgramFolder::userRecordPath()));
        return;
    }
    QCOMPARE(folder.record(), QByteArray("5"));
    // With the folder read-only, the pick goes to the per-user record as decimal text, read here
    // with a 64-byte limit. The reader made during the fault selects that row.
    if (readOnly) {
        QCOMPARE(StateFile::readRegularFile(ProgramFolder::userRecordPath(), 64), QByteArray::number(picked));
        QCOMPARE(next->ListBox_Name->selectedRow(), picked);
        return;
    }
    // A writable folder never gets a per-user record: the failed pick is simply lost.
    QVERIFY(!QFileInfo::exists(ProgramFolder::userRecordPath()));
    // A fresh reader still selects row 5 from the untouched record.
    TForm1 again(folder.path());
    QCOMPARE(again.ListBox_Name->selectedRow(), 5);
}

// Ways the per-user record can be broken; each is set up before the reader starts.
enum class UserRecordFault { NotANumber, Unreadable, TooLong, Fifo, Directory };

void tst_Faults::perUserRecordBroken_data()
{
    QTest::addColumn<UserRecordFault>("fault");
    QTest::newRow("not a number") << UserRecordFault::NotANumber;
    QTest::newRow("unreadable") << UserRecordFault::Unreadable;
    QTest::newRow("too long") << UserRecordFault::TooLong;
    QTest::newRow("fifo") << UserRecordFault::Fifo;
    QTest::newRow("directory") << UserRecordFault::Directory;
}

// A read-only program folder with a broken record in the user's data folder: the reader starts without a
// story and without a word, and the next pick mends the record, unless a directory stands in its place.
void tst_Faults::perUserRecordBroken()
{
    QFETCH(UserRecordFault, fault);
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("5"));
    const QString userRecord = ProgramFolder::userRecordPath();
    QVERIFY(QDir().mkpath(QFileInfo(userRecord).path()));
    // Encoded path for the POSIX calls mkfifo and lstat below.
    const QByteArray native = QFile::encodeName(userRecord);
    if (fault == UserRecordFault::Directory) {
        QVERIFY(QDir().mkdir(userRecord));
    } else if (fault == UserRecordFault::Fifo) {
        // A FIFO in the record's place: a plain blocking open for reading would wait for a writer
        // that never comes.
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else {
        QFile file(userRecord);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // TooLong is digits only, one byte past ReadingRecord::maxBytes. Unreadable holds a valid
        // "7" and then loses every permission, so only the read itself fails. NotANumber is
        // readable text that does not parse.
        file.write(fault == UserRecordFault::TooLong      ? QByteArray(ReadingRecord::maxBytes + 1, '7')
                   : fault == UserRecordFault::Unreadable ? QByteArray("7")
                                                          : QByteArray("seven"));
        file.close();
        if (fault == UserRecordFault::Unreadable)
            QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    }
    // A plain file can be replaced by the next pick whatever it holds; a directory or a FIFO stays
    // in the way.
    const bool mendable = fault != UserRecordFault::Directory && fault != UserRecordFault::Fifo;
    // Row 12, or the last row of a smaller catalogue, so the pick always exists.
    const int picked = std::min(12, ProgramFolder::lastRow());

    FilePermissionsApply permissions;
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Baseline taken before the form exists. The form itself accounts for exactly one more window,
    // and any error box would make it two.
    const auto windows = QApplication::topLevelWidgets().size();
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    // Though the folder's record says 5, a read-only folder sends the reader to the per-user
    // record, and a broken one there leaves no row selected.
    QCOMPARE(form.ListBox_Name->selectedRow(), -1);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
    clickTitle(form, picked);
    QTRY_STORY_SHOWN(form, folder, picked);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows + 1);
    // Made while the folder is still read-only, so it reads the per-user record the pick tried to
    // mend.
    TForm1 next(folder.path());
    QCOMPARE(next.ListBox_Name->selectedRow(), mendable ? picked : -1);
    // Restored before reading the folder's record and before the folder is cleaned up.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(folder.record(), QByteArray("5"));
    if (!mendable) {
        struct stat info
        {
        };
        // lstat checks the path itself and does not follow it; the directory or FIFO must still
        // stand there.
        QCOMPARE(::lstat(native.constData(), &info), 0);
        QCOMPARE(S_ISDIR(info.st_mode), fault == UserRecordFault::Directory);
        QCOMPARE(S_ISFIFO(info.st_mode), fault == UserRecordFault::Fifo);
    }
}

// Worked example: with the shipped 916 titles, first = min(100, 458) = 100 and last = 100 +
// min(100, 816) − 1 = 199. With 10 titles, first = 5 and last = 5 + min(100, 5) − 1 = 9.
void tst_Faults::killedWhileWriting()
{
    // Rows the catalogue lists: a hundred from row 100 in the shipped collection, fewer in a smaller one.
    const int first = std::min(100, ProgramFolder::titleCount() / 2);
    const int last = first + std::min(100, ProgramFolder::titleCount() - first) - 1;
    ProgramFolder folder;
    // Starts from a complete record inside the range, so any failure below comes from a killed
    // write.
    QVERIFY(folder.writeRecord(QByteArray::number(first)));
    auto *random = QRandomGenerator::global();
    // Each round starts the writer with the folder, the first index and the count of indices, then
    // kills it after 2 to 30 ms. SIGKILL cannot be caught, so the writer gets no chance to finish
    // or clean up. The failure message is the round number.
    for (int round = 0; round < 300; ++round) {
        QProcess writer;
        writer.start(writerPath(),
                     {folder.path(), QString::number(first), QString::number(last - first + 1)});
        QVERIFY(writer.waitForStarted());
        QThread::usleep(random->bounded(2000, 30000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QVERIFY2(isCompleteRecord(folder.path(), first, last), qPrintable(QString::number(round)));
    }
    // After all 300 kills, a reader starts with a row from the range and shows the same status
    // text as on any start.
    TForm1 form(folder.path());
    QVERIFY(form.ListBox_Name->selectedRow() >= first);
    QCOMPARE(form.StatusPanel1->text(), ProgramFolder::countText());
}

// Two writers race from indices 100 and 500 while the test reads the record for two seconds. The
// checks take each writer's values to lie within a hundred of its start. Any read that fails, does
// not parse or falls outside the accepted values counts as incomplete. The test needs none of
// those, and needs values from both writers, so that each write replaces the record whole.
void tst_Faults::twoInstancesPickAtOnce()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("0"));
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
    // Both writers are ended and reaped before the checks and before their QProcess objects go out
    // of scope.
    first.kill();
    second.kill();
    first.waitForFinished();
    second.waitForFinished();
    QCOMPARE(incomplete, 0);
    QVERIFY(seen.contains(1) && seen.contains(2));
}

// Faults in story files. All of them hit story 4, except NoTxtFolder, which removes every story.
enum class StoryFault { NoTxtFolder, MissingFile, UnreadableFile, EmptyFile, NotUtf8, Huge };

void tst_Faults::brokenStory_data()
{
    QTest::addColumn<StoryFault>("fault");
    QTest::newRow("no txt folder") << StoryFault::NoTxtFolder;
    QTest::newRow("missing file") << StoryFault::MissingFile;
    QTest::newRow("unreadable file") << StoryFault::UnreadableFile;
    QTest::newRow("empty file") << StoryFault::EmptyFile;
    QTest::newRow("not UTF-8") << StoryFault::NotUtf8;
    QTest::newRow("50 MB") << StoryFault::Huge;
}

void tst_Faults::brokenStory()
{
    QFETCH(StoryFault, fault);
    ProgramFolder folder;
    // Local path of story 4's file, the one most rows break.
    const QString broken = folder.storyUrl(4).toLocalFile();
    switch (fault) {
    case StoryFault::NoTxtFolder:
        QVERIFY(QDir(folder.path() + QStringLiteral("/txt")).removeRecursively());
        break;
    case StoryFault::MissingFile:
        QVERIFY(QFile::remove(broken));
        break;
    case StoryFault::UnreadableFile:
        // The file exists but cannot be opened.
        QVERIFY(QFile::setPermissions(broken, QFileDevice::Permissions()));
        break;
    case StoryFault::EmptyFile:
        QVERIFY(folder.write(QStringLiteral("txt/") + ProgramFolder::stem(4) + ".html", QByteArray()));
        break;
    case StoryFault::NotUtf8:
        // Bytes that are not valid UTF-8, in a page that declares UTF-8.
        QVERIFY(folder.write(QStringLiteral("txt/") + ProgramFolder::stem(4) + ".html",
                             "<meta charset=\"utf-8\"><title>\xff\xfe\xc3\x28</title><p>\x80\x81\xfe</p>"));
        break;
    case StoryFault::Huge: {
        // Repeats one paragraph until the page reaches 50 × 1024 × 1024 = 52,428,800 bytes. The
        // reserve sizes the buffer once for that and one more paragraph.
        QByteArray huge("<!DOCTYPE html><meta charset=\"utf-8\"><title>huge</title>");
        const QByteArray paragraph = QStringLiteral("<p>很长很长的故事。</p>\n").toUtf8();
        huge.reserve(50 * 1024 * 1024 + paragraph.size());
        while (huge.size() < 50 * 1024 * 1024)
            huge += paragraph;
        QVERIFY(folder.write(QStringLiteral("txt/") + ProgramFolder::stem(4) + ".html", huge));
        break;
    }
    }

    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    FilePermissionsApply permissions;
    clickTitle(form, 4);
    // The pane still moves to the broken story's URL, and the pick is recorded whatever the file
    // held.
    QTRY_COMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(4));
    QCOMPARE(folder.record(), QByteArray("4"));
    // The list keeps working: the next pick is shown and recorded.
    clickTitle(form, 5);
    QCOMPARE(folder.record(), QByteArray("5"));
    QTRY_COMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(5));
    // With no txt folder story 5 is missing too, so only its URL and record are checked. Otherwise
    // it must show, with a long timeout that leaves room for the 50 MB page before it.
    if (fault != StoryFault::NoTxtFolder)
        QTRY_STORY_SHOWN_WITH_TIMEOUT(form, folder, 5, 20000);
}

void tst_Faults::rendererCrashRecovers()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("3"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    QTRY_STORY_SHOWN(form, folder, 3);
    // The spy and the load watcher are set up before the kill, so neither the recovery signal nor
    // the reload can be missed.
    QSignalSpy recovering(form.WebBrowser1, &StoryPane::recovering);
    PageLoads loads(form.WebBrowser1);

    // The pid is 0 until a renderer runs, so the test waits for a real process to kill.
    QTRY_VERIFY(form.WebBrowser1->storyPage()->renderProcessPid() > 0);
    ::kill(pid_t(form.WebBrowser1->storyPage()->renderProcessPid()), SIGKILL);
    QTRY_COMPARE(recovering.size(), 1);
    QVERIFY(loads.waitFor(folder.storyUrl(3)));
    QCOMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    QCOMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(3));

    // A story whose renderer keeps dying is reloaded a bounded number of times, then left alone.
    for (int crash = 2; crash <= StoryPane::maxRecoveries + 1; ++crash) {
        QTRY_VERIFY(form.WebBrowser1->storyPage()->renderProcessPid() > 0);
        ::kill(pid_t(form.WebBrowser1->storyPage()->renderProcessPid()), SIGKILL);
        QTRY_COMPARE(recovering.size(), std::min(crash, StoryPane::maxRecoveries));
    }
    // A one-second wait catches any late recovery that would raise the count past the bound.
    QTest::qWait(1000);
    QCOMPARE(recovering.size(), StoryPane::maxRecoveries);
    // Given up on, the story makes way for the pane's notice.
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), QStringLiteral("无法打开这篇故事"));
    QCOMPARE(recovering.size(), StoryPane::maxRecoveries);

    // The list keeps working, and the next story may recover again.
    clickTitle(form, 8);
    QTRY_STORY_SHOWN(form, folder, 8);
    QCOMPARE(folder.record(), QByteArray("8"));
}

void tst_Faults::pickAfterCrashWins()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("3"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    // The page object is taken once here; its URL is checked again after the crash.
    SilentPage *page = form.WebBrowser1->storyPage();
    QTRY_STORY_SHOWN(form, folder, 3);
    // The reader picks another title after the renderer died but before the pane could reload the old story.
    connect(page, &QWebEnginePage::renderProcessTerminated, &form, [&form] { clickTitle(form, 9); });
    QTRY_VERIFY(page->renderProcessPid() > 0);
    ::kill(pid_t(page->renderProcessPid()), SIGKILL);
    QTRY_COMPARE(folder.record(), QByteArray("9"));
    QTRY_STORY_SHOWN(form, folder, 9);
    // After the extra wait the pane must still show story 9, so a late recovery of story 3 would
    // fail the check.
    QTest::qWait(500);
    QCOMPARE(page->url(), folder.storyUrl(9));
    QCOMPARE(form.ListBox_Name->selectedRow(), 9);
}

void tst_Faults::pageCannotReadOutsideItsFolder()
{
    ProgramFolder folder;
    // Recognisable text in the record, which would appear in the page title if the page ever read
    // it.
    QVERIFY(folder.writeRecord("private place"));
    QVERIFY(folder.write(
        QStringLiteral("outside.html"),
        "<script>parent.postMessage('outside frame loaded: ' + document.body.innerText, '*');</script>"));
    // (A property the theme leaves to the page: the theme keeps the body's colours its own.)
    QVERIFY(folder.write(QStringLiteral("txt/own.css"), "body { outline-color: rgb(1, 2, 3); }"));
    // An 8 × 8 picture, so naturalWidth === 8 proves the story's own image loaded from inside
    // txt/.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    QVERIFY(picture.save(folder.path() + QStringLiteral("/txt/own.png")));
    // The page reports each outcome through report(), which sorts the list before joining it into
    // the title. Results arrive in any order but compare as one fixed string. Any "read" entry, or
    // the outside frame's message, would change that string.
    QVERIFY(folder.writePage(ProgramFolder::stem(2), R"(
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
            report(getComputedStyle(document.body).outlineColor === 'rgb(1, 2, 3)' ? 'own style applied' : 'own style missing');
            setTimeout(function () { report('done'); }, 1000);
          });
        </script>)"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 2);
    // "done" is added a second after load, by which time the fetch, the XHR and the frame have
    // each had their chance to report.
    QTRY_VERIFY_WITH_TIMEOUT(form.WebBrowser1->storyPage()->title().contains(QStringLiteral("done")), 15000);
    // The story's own CSS and image inside txt/ must still load while both reads are refused.
    QCOMPARE(form.WebBrowser1->storyPage()->title(),
             QStringLiteral("done | fetch refused | own image shown | own style applied | "
                            "xhr refused"));
}

// Links inside txt/ that lead out of it: a folder link named out pointing at the program folder,
// and story 5's file replaced by a link to outside.html.
void tst_Faults::linksInsideTxtLeadNowhere()
{
    ProgramFolder folder;
    QVERIFY(folder.write(QStringLiteral("secret.txt"), "private"));
    QVERIFY(
        folder.write(QStringLiteral("outside.html"),
                     "<title>outside page</title><script>fetch('secret.txt').then(r => r.text())"
                     ".then(t => document.title = 'read: ' + t, () => document.title = 'refused')</script>"));
    // A folder link and a story link inside txt/, both leading out of it.
    QVERIFY(QFile::link(folder.path(), folder.path() + QStringLiteral("/txt/out")));
    const QString linkedStory = folder.storyUrl(5).toLocalFile();
    QVERIFY(QFile::remove(linkedStory));
    QVERIFY(QFile::link(folder.path() + QStringLiteral("/outside.html"), linkedStory));
    // Through the folder link, the page tries to read secret.txt and to load and read outside.html
    // in a frame. A report containing "read", or the outside page's title, would mean the link let
    // it out.
    QVERIFY(folder.writePage(ProgramFolder::stem(2), R"(
        <script>
          var found = [];
          function report(what) { found.push(what); document.title = found.sort().join(' | '); }
          window.addEventListener('message', function (e) { report(String(e.data)); });
          var request = new XMLHttpRequest();
          request.onload = function () { report('xhr read: ' + request.responseText); };
          request.onerror = function () { report('xhr refused'); };
          request.open('GET', 'out/secret.txt'); request.send();
          var frame = document.createElement('iframe');
          frame.src = 'out/outside.html';
          frame.onload = function () {
            try { report('frame: ' + frame.contentDocument.title); } catch (e) { report('frame closed'); }
          };
          document.documentElement.appendChild(frame);
          setTimeout(function () { report('done'); }, 1000);
        </script>)"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 2);
    QTRY_VERIFY_WITH_TIMEOUT(form.WebBrowser1->storyPage()->title().contains(QStringLiteral("done")), 15000);
    QVERIFY2(!form.WebBrowser1->storyPage()->title().contains(QStringLiteral("read")),
             qPrintable(form.WebBrowser1->storyPage()->title()));
    QVERIFY(!form.WebBrowser1->storyPage()->title().contains(QStringLiteral("outside page")));
    // The story that is a link to a page outside is not opened at all.
    clickTitle(form, 5);
    // The linked story is not opened: the pane shows its notice, and the pick is still recorded.
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), QStringLiteral("无法打开这篇故事"));
    QCOMPARE(folder.record(), QByteArray("5"));
}

void tst_Faults::pageCannotTakeThePaneOutside()
{
    ProgramFolder folder;
    QVERIFY(folder.write(QStringLiteral("outside.html"), "<title>outside page</title>"));
    // After 100 ms the page points location at a file outside txt/. Its 800 ms timer can set
    // "stayed" only if this document is still there, so the title proves the navigation was
    // refused.
    QVERIFY(folder.writePage(
        ProgramFolder::stem(2),
        "<script>setTimeout(function () { location = '" +
            QUrl::fromLocalFile(folder.path() + QStringLiteral("/outside.html")).toEncoded() +
            "'; setTimeout(function () { document.title = 'stayed'; }, 800); }, 100);"
            "</script>"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 2);
    QTRY_COMPARE_WITH_TIMEOUT(form.WebBrowser1->storyPage()->title(), QStringLiteral("stayed"), 10000);
    // The pane is still on story 2's own URL.
    QCOMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(2));
}

void tst_Faults::stuckStoryLetsTheNextPickIn_data()
{
    QTest::addColumn<QByteArray>("script");
    // A script that only allocates reaches the renderer's heap limit within a second or two; the engine then
    // ends the renderer as if it had crashed, which may come before the pane finds it stuck.
    QTest::addColumn<bool>("mayEndItself");
    QTest::newRow("endless loop") << QByteArray("for (;;) {}") << false;
    QTest::newRow("endless memory") << QByteArray("var all = []; for (;;) all.push(new Array(1e6).fill(7));")
                                    << true;
}

void tst_Faults::stuckStoryLetsTheNextPickIn()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, mayEndItself);
    ProgramFolder folder;
    // The script starts 300 ms after load, so the page can load and show its title first.
    QVERIFY(folder.writePage(ProgramFolder::stem(3), "<p>stuck</p><script>setTimeout(function () { " +
                                                         script + " }, 300);</script>"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 3);
    // Its title only: on a busy machine the script may stop the page before it has finished loading.
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    // The stuck renderer's pid, taken before any replacement, so the test can check later that
    // this exact process is gone.
    const qint64 stuckRenderer = form.WebBrowser1->storyPage()->renderProcessPid();
    QSignalSpy ended(form.WebBrowser1->storyPage(), &QWebEnginePage::renderProcessTerminated);
    // 600 ms puts the script well past its 300 ms delay, so the renderer is busy when the next
    // pick comes.
    QTest::qWait(600);
    // Created after the wait, so it counts only replacements that follow the next pick.
    QSignalSpy replaced(form.WebBrowser1, &StoryPane::rendererReplaced);
    clickTitle(form, 4);
    QCOMPARE(folder.record(), QByteArray("4"));
    QTRY_STORY_SHOWN(form, folder, 4);
    // In the allocation row the renderer may have ended itself, with no replacement; that is
    // accepted only if it really ended. Otherwise exactly one replacement is required.
    if (mayEndItself && replaced.isEmpty())
        QVERIFY2(!ended.isEmpty(), "the stuck renderer was neither replaced nor ended");
    else
        QCOMPARE(replaced.size(), 1);
    // The stuck renderer is gone, not left spinning.
    QTRY_VERIFY(::kill(pid_t(stuckRenderer), 0) != 0);
    // And the pane follows the list as before.
    clickTitle(form, 5);
    QTRY_STORY_SHOWN(form, folder, 5);
}

void tst_Faults::leavePageHandlerCannotHoldThePane()
{
    ProgramFolder folder;
    // The page asks to stay both through a listener and through onbeforeunload.
    QVERIFY(folder.writePage(ProgramFolder::stem(3), R"(
        <p style="height: 300px">stay</p>
        <script>
          window.addEventListener('beforeunload', function (e) { e.preventDefault(); e.returnValue = 'stay'; });
          window.onbeforeunload = function () { return 'stay'; };
        </script>)"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 3);
    QTRY_STORY_SHOWN(form, folder, 3);
    // The engine asks before leaving only a page the reader has touched.
    QTest::qWait(300);
    // Clicking the view's focus proxy inside the page counts as the reader touching it.
    QTest::mouseClick(form.WebBrowser1->focusProxy(), Qt::LeftButton, {}, QPoint(60, 60));
    QTest::qWait(300);
    // Baseline taken after the touch. A leave-page dialog would show up as an extra top-level
    // window.
    const auto windows = QApplication::topLevelWidgets().size();
    clickTitle(form, 4);
    QTRY_STORY_SHOWN(form, folder, 4);
    clickTitle(form, 5);
    QTRY_STORY_SHOWN(form, folder, 5);
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void tst_Faults::missingStoryShowsNotice()
{
    ProgramFolder folder;
    // Only story 6's file is removed, so the pane's notice replaces just that story.
    QVERIFY(QFile::remove(folder.storyUrl(6).toLocalFile()));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 6);
    QCOMPARE(folder.record(), QByteArray("6"));
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), QStringLiteral("无法打开这篇故事"));
    // The notice is shown in place, under the missing story's own URL.
    QCOMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(6));
    // Starts true, so the check below passes only once the asynchronous callback has run and found
    // the Chinese notice without the English wording.
    bool english = true;
    form.WebBrowser1->storyPage()->toPlainText([&english](const QString &text) {
        english = text.contains(QStringLiteral("couldn't")) || !text.contains(QStringLiteral("无法打开"));
    });
    QTRY_VERIFY(!english);
    clickTitle(form, 7);
    QTRY_STORY_SHOWN(form, folder, 7);
}

// Window tests start through the project's own main macro, not the plain QtTest one.
QUORVEL_WINDOW_TEST_MAIN(tst_Faults)
#include "tst_faults.moc"
