// A long reading session: thousands of picks in one run leave the reader responsive and its process tree the
// same size. The memory figures are printed for the record; the benchmark is where they are judged.
#include "FormDriver.h"
#include "PageLoads.h"
#include "ProgramFolder.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QtTest>

#include <unistd.h>

namespace {
struct ProcessTree
{
    int processes = 0;
    qint64 rssKiB = 0;
};

// This process and every process below it, with their resident memory.
ProcessTree processTree()
{
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> rssOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parentOf[pid] = line.mid(5).trimmed().toLongLong();
            else if (line.startsWith("VmRSS:"))
                rssOf[pid] = line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    ProcessTree tree;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid == getpid()) {
                ++tree.processes;
                tree.rssKiB += rssOf.value(it.key());
                break;
            }
        }
    }
    return tree;
}
} // namespace

class tst_LongSession : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void thousandsOfPicks();
};

void tst_LongSession::init()
{
    QUORVEL_WINDOW_TEST_INIT();
}

void tst_LongSession::thousandsOfPicks()
{
    const int picks = qEnvironmentVariableIntValue("QUORVEL_LONG_SESSION_PICKS") > 0
                          ? qEnvironmentVariableIntValue("QUORVEL_LONG_SESSION_PICKS")
                          : 10000;
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("0"));
    TForm1 form(folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_STORY_SHOWN(form, folder, 0);
    const ProcessTree before = processTree();

    PageLoads loads(form.WebBrowser1);
    for (int pick = 1; pick <= picks; ++pick) {
        const int row = pick % ProgramFolder::titleCount();
        form.ListBox_Name->selectFromCode(row);
        form.ListBox_NameClick();
        QVERIFY2(loads.waitFor(folder.storyUrl(row)),
                 qPrintable(QStringLiteral("pick %1 did not load").arg(pick)));
        if (pick == 1000)
            qInfo("after 1000 picks: %d processes, %lld MiB resident", processTree().processes,
                  processTree().rssKiB / 1024);
    }
    const ProcessTree after = processTree();
    qInfo("before: %d processes, %lld MiB resident; after %d picks: %d processes, %lld MiB resident",
          before.processes, before.rssKiB / 1024, picks, after.processes, after.rssKiB / 1024);

    // Still responsive to the reader, and no engine process left behind.
    QCOMPARE(after.processes, before.processes);
    QCOMPARE(folder.record(), QByteArray::number(picks % ProgramFolder::titleCount()));
    const int row = std::min(42, ProgramFolder::lastRow());
    form.ListBox_Name->selectFromCode(row);
    form.ListBox_NameClick();
    QTRY_STORY_SHOWN(form, folder, row);
    QCOMPARE(folder.record(), QByteArray::number(row));
}

QUORVEL_WINDOW_TEST_MAIN(tst_LongSession)
#include "tst_longsession.moc"
