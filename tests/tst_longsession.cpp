// A long reading session: thousands of picks in one run leave the reader responsive and its process tree the
// same size, within a bound that a leak of a few kilobytes a pick would break.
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
    // The engine's caches fill over the first few hundred picks; from here on the tree should stay as it is.
    const int settledAt = 1000;
    // Measured, the tree moves by a few per cent from there to the end; 15 % of its 320 MiB is 48 MiB, what
    // 9,000 picks leaking 5 KiB each would add. The engine's caches have room left within it.
    const double allowedGrowth = 0.15;

    ProgramFolder folder;
    QVERIFY(folder.writeRecord("0"));
    TForm1 form(folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_STORY_SHOWN(form, folder, 0);
    const ProcessTree before = processTree();

    PageLoads loads(form.WebBrowser1);
    ProcessTree settled;
    for (int pick = 1; pick <= picks; ++pick) {
        const int row = pick % ProgramFolder::titleCount();
        QVERIFY(FormDriver::pickFromCode(form, row));
        QVERIFY2(loads.waitFor(folder.storyUrl(row)),
                 qPrintable(QStringLiteral("pick %1 did not load").arg(pick)));
        if (pick == settledAt) {
            settled = processTree();
            qInfo("after %d picks: %d processes, %lld MiB resident", pick, settled.processes,
                  settled.rssKiB / 1024);
        }
    }
    const ProcessTree after = processTree();
    qInfo("before: %d processes, %lld MiB resident; after %d picks: %d processes, %lld MiB resident",
          before.processes, before.rssKiB / 1024, picks, after.processes, after.rssKiB / 1024);

    // Still responsive to the reader, and no engine process left behind.
    QCOMPARE(after.processes, before.processes);
    QCOMPARE(folder.record(), QByteArray::number(picks % ProgramFolder::titleCount()));
    const int row = std::min(42, ProgramFolder::lastRow());
    QVERIFY(FormDriver::pickFromCode(form, row));
    QTRY_STORY_SHOWN(form, folder, row);
    QCOMPARE(folder.record(), QByteArray::number(row));

    // The memory a long session holds stays near what it held once settled.
    if (picks <= settledAt) {
        qInfo("memory growth not checked: it is measured from pick %d on", settledAt);
        return;
    }
    const double growth = double(after.rssKiB - settled.rssKiB) / double(settled.rssKiB);
    qInfo("growth from pick %d to pick %d: %.1f %%", settledAt, picks, growth * 100);
    QVERIFY2(growth <= allowedGrowth,
             qPrintable(QStringLiteral("resident memory grew from %1 KiB after %2 picks to %3 KiB after %4, "
                                       "by %5 %, more than %6 %")
                            .arg(settled.rssKiB)
                            .arg(settledAt)
                            .arg(after.rssKiB)
                            .arg(picks)
                            .arg(growth * 100, 0, 'f', 1)
                            .arg(allowedGrowth * 100, 0, 'f', 0)));
}

QUORVEL_WINDOW_TEST_MAIN(tst_LongSession)
#include "tst_longsession.moc"
