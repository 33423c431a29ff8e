// The reading flow end to end: restore at start, picks by mouse, keys and type-ahead, the record on disk,
// and a pane that stays silent and opens no windows.
#include "FormDriver.h"
#include "ProgramFolder.h"
#include "SilentPage.h"
#include "Unit1.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

using namespace FormDriver;

namespace {
void typeText(QWidget *target, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The first title in list order that begins with text.
int firstTitleStartingWith(const TForm1 &form, const QString &text)
{
    for (int row = 0; row < form.ListBox_Name->count(); ++row) {
        if (form.ListBox_Name->item(row)->text().startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}
} // namespace

#define QCOMPARE_SHOWN(form, folder, row)                                                                    \
    do {                                                                                                     \
        QTRY_COMPARE((form).page()->url(), (folder).storyUrl(row));                                          \
        QTRY_COMPARE((form).page()->title(), ProgramFolder::stem(row));                                      \
    } while (false)

class tst_ReadingFlow : public QObject
{
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
    void pickByMouseRecords();
    void arrowKeysWalkAndRecord();
    void typeAhead();
    void inputMethodTextSearches();
    void backspaceOpensFirstTitle();
    void sameTitleOwnFile();
    void missingStoryStillRecorded();
    void recordKeepsItsEncoding();
    void pageOpensNoWindowAndNoDialog();
};

void tst_ReadingFlow::restore_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("row");

    QTest::newRow("no record") << QByteArray() << -1;
    QTest::newRow("0") << QByteArray("0") << 0;
    QTest::newRow("915") << QByteArray("915") << 915;
    QTest::newRow("916") << QByteArray("916") << -1;
    QTest::newRow("-1") << QByteArray("-1") << -1;
    QTest::newRow("7 with a line break") << QByteArray("7\n") << -1;
    QTest::newRow("two leading spaces") << QByteArray("  7") << 7;
    QTest::newRow("$A") << QByteArray("$A") << 10;
    QTest::newRow("+7") << QByteArray("+7") << 7;
    QTest::newRow("0x7") << QByteArray("0x7") << 7;
    QTest::newRow("eight F") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("empty file") << QByteArray("") << -1;
    QTest::newRow("utf-16 le 7") << QByteArray("\xFF\xFE"
                                               "7\0",
                                               4)
                                 << 7;
}

void tst_ReadingFlow::restore()
{
    QFETCH(QByteArray, record);
    QFETCH(int, row);
    ProgramFolder folder;
    if (QTest::currentDataTag() != QLatin1String("no record"))
        folder.writeRecord(record);

    TForm1 form(folder.path());
    QCOMPARE(form.ListBox_Name->selectedRow(), row);
    if (row < 0) {
        QCOMPARE(form.page()->url(), QUrl());
        QCOMPARE(form.StatusPanel1->text(), QString());
    } else {
        QCOMPARE(form.StatusPanel1->text(), QStringLiteral("共916篇"));
        QVERIFY(form.page()->silent());
        showActive(form);
        QCOMPARE_SHOWN(form, folder, row);
        // The restored title is scrolled into view.
        const QRect itemRect = form.ListBox_Name->visualItemRect(form.ListBox_Name->item(row));
        QVERIFY(form.ListBox_Name->viewport()->rect().contains(itemRect));
    }
    // Restoring records nothing: the file is as it was.
    if (QTest::currentDataTag() != QLatin1String("no record"))
        QCOMPARE(folder.record(), record);
    else
        QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_ReadingFlow::pickByMouseRecords()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    showActive(form);
    clickTitle(form, 1);
    QCOMPARE_SHOWN(form, folder, 1);
    QCOMPARE(form.ListBox_Name->item(1)->text(), QStringLiteral("气球"));
    QCOMPARE(folder.record(), QByteArray("1"));
    QVERIFY(form.page()->silent());
    QCOMPARE(form.StatusPanel1->text(), QString());

    // The next start reopens the same story with its title selected and the count shown.
    TForm1 again(folder.path());
    QCOMPARE(again.ListBox_Name->selectedRow(), 1);
    QCOMPARE(again.StatusPanel1->text(), QStringLiteral("共916篇"));
    QCOMPARE(again.page()->url(), folder.storyUrl(1));
}

void tst_ReadingFlow::arrowKeysWalkAndRecord()
{
    ProgramFolder folder;
    folder.writeRecord("0");
    TForm1 form(folder.path());
    showActive(form);
    form.ListBox_Name->setFocus();
    for (int row = 1; row <= 3; ++row) {
        QTest::keyClick(form.ListBox_Name, Qt::Key_Down);
        QCOMPARE(form.ListBox_Name->selectedRow(), row);
        QCOMPARE(folder.record(), QByteArray::number(row));
    }
    QCOMPARE_SHOWN(form, folder, 3);
    QTest::keyClick(form.ListBox_Name, Qt::Key_End);
    QCOMPARE(folder.record(), QByteArray("915"));
    QTest::keyClick(form.ListBox_Name, Qt::Key_Home);
    QCOMPARE(folder.record(), QByteArray("0"));
    QCOMPARE_SHOWN(form, folder, 0);
    // At the top already, Up changes nothing and rewrites nothing.
    QFile::remove(folder.recordPath());
    QTest::keyClick(form.ListBox_Name, Qt::Key_Up);
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_ReadingFlow::typeAhead()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    showActive(form);
    form.ListBox_Name->setFocus();

    const int qi = firstTitleStartingWith(form, QStringLiteral("气"));
    typeText(form.ListBox_Name, QStringLiteral("气"));
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QCOMPARE(folder.record(), QByteArray::number(qi));
    QCOMPARE_SHOWN(form, folder, qi);

    // A second character within the interval extends the search text.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    const int life = firstTitleStartingWith(form, QStringLiteral("生命"));
    const int sheng = firstTitleStartingWith(form, QStringLiteral("生"));
    typeText(form.ListBox_Name, QStringLiteral("生命"));
    QCOMPARE(form.ListBox_Name->selectedRow(), life);
    QVERIFY(life >= sheng);

    // After a pause the search starts again; the same title is picked again and recorded again.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    QFile::remove(folder.recordPath());
    typeText(form.ListBox_Name, QStringLiteral("气"));
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QCOMPARE(folder.record(), QByteArray::number(qi));

    // Text that no title begins with does nothing.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    QFile::remove(folder.recordPath());
    typeText(form.ListBox_Name, QStringLiteral("#"));
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_ReadingFlow::inputMethodTextSearches()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    showActive(form);
    form.ListBox_Name->setFocus();
    const int expected = firstTitleStartingWith(form, QStringLiteral("富翁"));
    QVERIFY(expected >= 0);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("富翁"));
    QApplication::sendEvent(form.ListBox_Name, &commit);
    QCOMPARE(form.ListBox_Name->selectedRow(), expected);
    QCOMPARE(folder.record(), QByteArray::number(expected));
}

void tst_ReadingFlow::backspaceOpensFirstTitle()
{
    ProgramFolder folder;
    folder.writeRecord("40");
    TForm1 form(folder.path());
    showActive(form);
    form.ListBox_Name->setFocus();
    QTest::keyClick(form.ListBox_Name, Qt::Key_Backspace);
    QCOMPARE(form.ListBox_Name->selectedRow(), 0);
    QCOMPARE(folder.record(), QByteArray("0"));
    QCOMPARE_SHOWN(form, folder, 0);

    // Within the interval Backspace shortens the search text and searches again.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    const int qi = firstTitleStartingWith(form, QStringLiteral("气"));
    typeText(form.ListBox_Name, QStringLiteral("气#"));
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QFile::remove(folder.recordPath());
    QTest::keyClick(form.ListBox_Name, Qt::Key_Backspace);
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QCOMPARE(folder.record(), QByteArray::number(qi));
}

void tst_ReadingFlow::sameTitleOwnFile()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    showActive(form);
    const auto matches = form.ListBox_Name->findItems(QStringLiteral("富翁和狼"), Qt::MatchExactly);
    QCOMPARE(matches.size(), 2);
    for (const QListWidgetItem *item : matches) {
        const int row = form.ListBox_Name->row(item);
        clickTitle(form, row);
        QCOMPARE_SHOWN(form, folder, row);
        QCOMPARE(folder.record(), QByteArray::number(row));
    }
    QCOMPARE(form.ListBoxPath.at(form.ListBox_Name->row(matches.at(0))), QStringLiteral("chapter1980"));
    QCOMPARE(form.ListBoxPath.at(form.ListBox_Name->row(matches.at(1))), QStringLiteral("chapter2033"));
}

void tst_ReadingFlow::missingStoryStillRecorded()
{
    ProgramFolder folder;
    QVERIFY(QFile::remove(folder.storyUrl(6).toLocalFile()));
    TForm1 form(folder.path());
    showActive(form);
    clickTitle(form, 6);
    QTRY_COMPARE(form.page()->url(), folder.storyUrl(6));
    QCOMPARE(folder.record(), QByteArray("6"));
    // The list keeps working afterwards.
    clickTitle(form, 7);
    QCOMPARE_SHOWN(form, folder, 7);
    QCOMPARE(folder.record(), QByteArray("7"));
}

void tst_ReadingFlow::recordKeepsItsEncoding()
{
    ProgramFolder folder;
    folder.writeRecord(QByteArray("\xFF\xFE"
                                  "7\0",
                                  4));
    TForm1 form(folder.path());
    QCOMPARE(form.ListBox_Name->selectedRow(), 7);
    showActive(form);
    clickTitle(form, 12);
    QCOMPARE(folder.record(), QByteArray("\xFF\xFE"
                                         "1\0"
                                         "2\0",
                                         6));
}

void tst_ReadingFlow::pageOpensNoWindowAndNoDialog()
{
    ProgramFolder folder;
    folder.writePage(ProgramFolder::stem(3), R"(
        <a id="blank" target="_blank" href="chapter1964.html">new window</a>
        <input id="colour" type="color" style="position: fixed; left: 100px; top: 100px; width: 60px; height: 40px">
        <script>
          window.addEventListener('load', function () {
            alert('alert');
            confirm('confirm');
            prompt('prompt', 'x');
            window.open('chapter1965.html');
            document.getElementById('blank').click();
            document.getElementById('colour').click();
            try { document.getElementById('colour').showPicker(); } catch (e) {}
            document.title = 'script ran';
          });
        </script>)");
    TForm1 form(folder.path());
    showActive(form);
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    QSignalSpy newWindows(form.page(), &SilentPage::newWindow);
    clickTitle(form, 3);
    QTRY_COMPARE(form.page()->title(), QStringLiteral("script ran"));
    QTRY_VERIFY(newWindows.size() >= 2);

    // A real middle-click on the link asks for a window too.
    QTest::qWait(300);
    QTest::mouseClick(form.WebBrowser1->focusProxy(), Qt::MiddleButton, {}, QPoint(20, 15));
    // A real click on the colour input, and Space on it, open no colour dialog.
    QTest::mouseClick(form.WebBrowser1->focusProxy(), Qt::LeftButton, {}, QPoint(130, 120));
    QTest::keyClick(form.WebBrowser1->focusProxy(), Qt::Key_Space);
    QTest::qWait(500);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QCOMPARE(form.page()->url(), folder.storyUrl(3));
    QCOMPARE(form.page()->title(), QStringLiteral("script ran"));
    QCOMPARE(folder.record(), QByteArray("3"));
}

QUORVEL_WINDOW_TEST_MAIN(tst_ReadingFlow)
#include "tst_readingflow.moc"
