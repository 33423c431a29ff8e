// The reading flow end to end: restore at start, picks by mouse, keys and type-ahead, the record on disk,
// and a pane that stays silent and opens no windows.
#include "FormDriver.h"
#include "KeyTyping.h"
#include "ProgramFolder.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QtTest>

using namespace FormDriver;
using KeyTyping::typeText;

class tst_ReadingFlow : public QObject
{
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
    void pickByMouseRecords();
    void arrowKeysWalkAndRecord();
    void firstKeyMovesFromTheTop_data();
    void firstKeyMovesFromTheTop();
    void pickedTitleStaysSelected_data();
    void pickedTitleStaysSelected();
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
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("row");

    QTest::newRow("no record") << false << QByteArray() << -1;
    QTest::newRow("0") << true << QByteArray("0") << 0;
    QTest::newRow("915") << true << QByteArray("915") << 915;
    QTest::newRow("916") << true << QByteArray("916") << -1;
    QTest::newRow("-1") << true << QByteArray("-1") << -1;
    QTest::newRow("7 with a line break") << true << QByteArray("7\n") << -1;
    QTest::newRow("two leading spaces") << true << QByteArray("  7") << 7;
    QTest::newRow("$A") << true << QByteArray("$A") << 10;
    QTest::newRow("+7") << true << QByteArray("+7") << 7;
    QTest::newRow("0x7") << true << QByteArray("0x7") << 7;
    QTest::newRow("eight F") << true << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("empty file") << true << QByteArray("") << -1;
    QTest::newRow("utf-16 le 7") << true
                                 << QByteArray("\xFF\xFE"
                                               "7\0",
                                               4)
                                 << 7;
}

void tst_ReadingFlow::restore()
{
    QFETCH(bool, hasRecord);
    QFETCH(QByteArray, record);
    QFETCH(int, row);
    ProgramFolder folder;
    if (hasRecord)
        QVERIFY(folder.writeRecord(record));

    TForm1 form(folder.path());
    QCOMPARE(form.ListBox_Name->selectedRow(), row);
    if (row < 0) {
        QCOMPARE(form.WebBrowser1->storyPage()->url(), QUrl());
        QCOMPARE(form.StatusPanel1->text(), QString());
    } else {
        QCOMPARE(form.StatusPanel1->text(), QStringLiteral("共916篇"));
        QVERIFY(form.WebBrowser1->storyPage()->silent());
        QVERIFY(showActive(form));
        QTRY_STORY_SHOWN(form, folder, row);
        // The restored title is scrolled into view.
        const QRect itemRect = form.ListBox_Name->visualItemRect(form.ListBox_Name->item(row));
        QVERIFY(form.ListBox_Name->viewport()->rect().contains(itemRect));
    }
    // Restoring records nothing: the file is as it was.
    if (hasRecord)
        QCOMPARE(folder.record(), record);
    else
        QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_ReadingFlow::pickByMouseRecords()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 1);
    QTRY_STORY_SHOWN(form, folder, 1);
    QCOMPARE(form.ListBox_Name->item(1)->text(), QStringLiteral("气球"));
    QCOMPARE(folder.record(), QByteArray("1"));
    QVERIFY(form.WebBrowser1->storyPage()->silent());
    QCOMPARE(form.StatusPanel1->text(), QString());

    // The next start reopens the same story with its title selected and the count shown.
    TForm1 again(folder.path());
    QCOMPARE(again.ListBox_Name->selectedRow(), 1);
    QCOMPARE(again.StatusPanel1->text(), QStringLiteral("共916篇"));
    QCOMPARE(again.WebBrowser1->storyPage()->url(), folder.storyUrl(1));
}

void tst_ReadingFlow::arrowKeysWalkAndRecord()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("0"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    for (int row = 1; row <= 3; ++row) {
        QTest::keyClick(form.ListBox_Name, Qt::Key_Down);
        QCOMPARE(form.ListBox_Name->selectedRow(), row);
        QCOMPARE(folder.record(), QByteArray::number(row));
    }
    QTRY_STORY_SHOWN(form, folder, 3);
    QTest::keyClick(form.ListBox_Name, Qt::Key_End);
    QCOMPARE(folder.record(), QByteArray("915"));
    QTest::keyClick(form.ListBox_Name, Qt::Key_Home);
    QCOMPARE(folder.record(), QByteArray("0"));
    QTRY_STORY_SHOWN(form, folder, 0);
    // At the top already, Up changes nothing and rewrites nothing.
    QFile::remove(folder.recordPath());
    QTest::keyClick(form.ListBox_Name, Qt::Key_Up);
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_ReadingFlow::firstKeyMovesFromTheTop_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row"); // -2: the last row the list shows whole without scrolling
    QTest::newRow("End") << int(Qt::Key_End) << 915;
    QTest::newRow("Down") << int(Qt::Key_Down) << 1;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << -2;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0;
}

void tst_ReadingFlow::firstKeyMovesFromTheTop()
{
    QFETCH(int, key);
    QFETCH(int, row);
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    TypeAheadList *list = form.ListBox_Name;
    list->setFocus();
    QCOMPARE(list->selectedRow(), -1);
    if (row == -2) {
        row = 0;
        while (list->visualItemRect(list->item(row + 1)).bottom() < list->viewport()->height())
            ++row;
    }
    QVERIFY(row >= 0);
    QTest::keyClick(list, Qt::Key(key));
    QCOMPARE(list->selectedRow(), row);
    QCOMPARE(folder.record(), QByteArray::number(row));
    QTRY_STORY_SHOWN(form, folder, row);
}

void tst_ReadingFlow::pickedTitleStaysSelected_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("Ctrl+Space") << false;
    QTest::newRow("Ctrl+click") << true;
}

void tst_ReadingFlow::pickedTitleStaysSelected()
{
    QFETCH(bool, byMouse);
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    TypeAheadList *list = form.ListBox_Name;
    clickTitle(form, 4);
    QCOMPARE(list->selectedRow(), 4);
    if (byMouse)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(4)).center());
    else
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(list->selectedRow(), 4);
    QVERIFY(list->item(4)->isSelected());
    QCOMPARE(folder.record(), QByteArray("4"));
    QTRY_STORY_SHOWN(form, folder, 4);
}

void tst_ReadingFlow::typeAhead()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();

    // 气球 is the first title that begins with 气.
    const int qi = 1;
    typeText(form.ListBox_Name, QStringLiteral("气"));
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QCOMPARE(folder.record(), QByteArray::number(qi));
    QTRY_STORY_SHOWN(form, folder, qi);

    // More characters within the interval extend the search text: 生 finds 生命的感染, 生 存 finds 生 存 游
    // 戏.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    typeText(form.ListBox_Name, QStringLiteral("生"));
    QCOMPARE(form.ListBox_Name->selectedRow(), 0);
    typeText(form.ListBox_Name, QStringLiteral(" 存"));
    QCOMPARE(form.ListBox_Name->selectedRow(), 116);
    QCOMPARE(form.ListBox_Name->item(116)->text(), QStringLiteral("生 存 游 戏"));
    QCOMPARE(folder.record(), QByteArray("116"));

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
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    // The first of the two stories titled 富翁和狼.
    const int expected = 16;
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("富翁"));
    QApplication::sendEvent(form.ListBox_Name, &commit);
    QCOMPARE(form.ListBox_Name->selectedRow(), expected);
    QCOMPARE(folder.record(), QByteArray::number(expected));
}

void tst_ReadingFlow::backspaceOpensFirstTitle()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("40"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    QTest::keyClick(form.ListBox_Name, Qt::Key_Backspace);
    QCOMPARE(form.ListBox_Name->selectedRow(), 0);
    QCOMPARE(folder.record(), QByteArray("0"));
    QTRY_STORY_SHOWN(form, folder, 0);

    // Within the interval Backspace shortens the search text and searches again.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    const int qi = 1;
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
    QVERIFY(showActive(form));
    const auto matches = form.ListBox_Name->findItems(QStringLiteral("富翁和狼"), Qt::MatchExactly);
    QCOMPARE(matches.size(), 2);
    for (const QListWidgetItem *item : matches) {
        const int row = form.ListBox_Name->row(item);
        clickTitle(form, row);
        QTRY_STORY_SHOWN(form, folder, row);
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
    QVERIFY(showActive(form));
    clickTitle(form, 6);
    QTRY_COMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(6));
    QCOMPARE(folder.record(), QByteArray("6"));
    // The list keeps working afterwards.
    clickTitle(form, 7);
    QTRY_STORY_SHOWN(form, folder, 7);
    QCOMPARE(folder.record(), QByteArray("7"));
}

void tst_ReadingFlow::recordKeepsItsEncoding()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord(QByteArray("\xFF\xFE"
                                          "7\0",
                                          4)));
    TForm1 form(folder.path());
    QCOMPARE(form.ListBox_Name->selectedRow(), 7);
    QVERIFY(showActive(form));
    clickTitle(form, 12);
    QCOMPARE(folder.record(), QByteArray("\xFF\xFE"
                                         "1\0"
                                         "2\0",
                                         6));
}

void tst_ReadingFlow::pageOpensNoWindowAndNoDialog()
{
    ProgramFolder folder;
    QVERIFY(folder.writePage(ProgramFolder::stem(3), R"(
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
        </script>)"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    QSignalSpy newWindows(form.WebBrowser1->storyPage(), &SilentPage::newWindow);
    clickTitle(form, 3);
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), QStringLiteral("script ran"));
    QTRY_VERIFY(newWindows.size() >= 2);

    // A real middle-click on the link asks for a window too.
    QTest::qWait(300);
    QTest::mouseClick(form.WebBrowser1->focusProxy(), Qt::MiddleButton, {}, QPoint(20, 15));
    // A real click on the colour input, and Space on it, open no colour dialog.
    QTest::mouseClick(form.WebBrowser1->focusProxy(), Qt::LeftButton, {}, QPoint(130, 120));
    QTest::keyClick(form.WebBrowser1->focusProxy(), Qt::Key_Space);
    QTest::qWait(500);
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    QCOMPARE(form.WebBrowser1->storyPage()->url(), folder.storyUrl(3));
    QCOMPARE(form.WebBrowser1->storyPage()->title(), QStringLiteral("script ran"));
    QCOMPARE(folder.record(), QByteArray("3"));
}

QUORVEL_WINDOW_TEST_MAIN(tst_ReadingFlow)
#include "tst_readingflow.moc"
