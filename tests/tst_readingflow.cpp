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

namespace {
// The row type-ahead picks for text: the first title in list order that begins with it, ignoring case; -1
// when none does.
int firstTitleStartingWith(const QString &text)
{
    const QStringList &titles = ProgramFolder::titles();
    for (int row = 0; row < titles.size(); ++row) {
        if (titles.at(row).startsWith(text, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

// The row a record naming index restores: the index when the catalogue lists it, else none.
int listed(int index)
{
    return index >= 0 && index < ProgramFolder::titleCount() ? index : -1;
}

// The record's bytes in UTF-16 LE with its byte-order mark, as a Windows editor may have saved it.
QByteArray utf16Record(int index)
{
    const QString text = QString::number(index);
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}
} // namespace

class tst_ReadingFlow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void restore_data();
    void restore();
    void pickByMouseRecords();
    void arrowKeysWalkAndRecord();
    void firstKeyMovesFromTheTop_data();
    void firstKeyMovesFromTheTop();
    void pickedTitleStaysSelected_data();
    void pickedTitleStaysSelected();
    void typeAhead_data();
    void typeAhead();
    void inputMethodTextSearches();
    void backspaceOpensFirstTitle();
    void sameTitleOwnFile();
    void missingStoryStillRecorded();
    void recordKeepsItsEncoding();
    void pageOpensNoWindowAndNoDialog();
};

void tst_ReadingFlow::init()
{
    QUORVEL_WINDOW_TEST_INIT();
}

void tst_ReadingFlow::restore_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("row");

    const int last = ProgramFolder::lastRow();
    QTest::newRow("no record") << false << QByteArray() << -1;
    QTest::newRow("0") << true << QByteArray("0") << 0;
    QTest::newRow("last row") << true << QByteArray::number(last) << last;
    QTest::newRow("one past the last row") << true << QByteArray::number(last + 1) << -1;
    QTest::newRow("-1") << true << QByteArray("-1") << -1;
    QTest::newRow("7 with a line break") << true << QByteArray("7\n") << -1;
    QTest::newRow("two leading spaces") << true << QByteArray("  7") << listed(7);
    QTest::newRow("$A") << true << QByteArray("$A") << listed(10);
    QTest::newRow("+7") << true << QByteArray("+7") << listed(7);
    QTest::newRow("0x7") << true << QByteArray("0x7") << listed(7);
    QTest::newRow("eight F") << true << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("empty file") << true << QByteArray("") << -1;
    QTest::newRow("utf-16 le 7") << true
                                 << QByteArray("\xFF\xFE"
                                               "7\0",
                                               4)
                                 << listed(7);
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
        QCOMPARE(form.StatusPanel1->text(), ProgramFolder::countText());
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
    QCOMPARE(form.ListBox_Name->item(1)->text(), ProgramFolder::titles().at(1));
    QCOMPARE(folder.record(), QByteArray("1"));
    QVERIFY(form.WebBrowser1->storyPage()->silent());
    QCOMPARE(form.StatusPanel1->text(), QString());

    // The next start reopens the same story with its title selected and the count shown.
    TForm1 again(folder.path());
    QCOMPARE(again.ListBox_Name->selectedRow(), 1);
    QCOMPARE(again.StatusPanel1->text(), ProgramFolder::countText());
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
    QCOMPARE(folder.record(), QByteArray::number(ProgramFolder::lastRow()));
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
    QTest::addColumn<int>("row"); // -2: the last row the list shows whole without scrolling (or the last row)
    QTest::newRow("End") << int(Qt::Key_End) << ProgramFolder::lastRow();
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
        while (row + 1 < list->count() &&
               list->visualItemRect(list->item(row + 1)).bottom() < list->viewport()->height())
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

void tst_ReadingFlow::typeAhead_data()
{
    // Pieces typed one after another, each within the interval of the one before: each picks the first title
    // that begins with all typed so far.
    QTest::addColumn<QStringList>("typed");
    QTest::newRow("one character") << QStringList{QStringLiteral("气")};
    // In the shipped collection 生 finds 生命的感染, at the top, and 生 存 then finds 生 存 游 戏, far below.
    QTest::newRow("more characters extend the search text")
        << QStringList{QStringLiteral("生"), QStringLiteral(" 存")};
}

void tst_ReadingFlow::typeAhead()
{
    QFETCH(QStringList, typed);
    QList<int> rows;
    QString text;
    for (const QString &piece : std::as_const(typed)) {
        text += piece;
        rows.append(firstTitleStartingWith(text));
        if (rows.last() < 0)
            QSKIP(qPrintable(QStringLiteral("no title of the catalogue begins with \"%1\"").arg(text)));
    }
    const QString nothing = QStringLiteral("#");
    if (firstTitleStartingWith(nothing) >= 0)
        QSKIP("a title of the catalogue begins with #");

    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    for (int i = 0; i < typed.size(); ++i) {
        typeText(form.ListBox_Name, typed.at(i));
        QCOMPARE(form.ListBox_Name->selectedRow(), rows.at(i));
        QCOMPARE(folder.record(), QByteArray::number(rows.at(i)));
    }
    QTRY_STORY_SHOWN(form, folder, rows.last());

    // After a pause the search starts again; the same title is picked again and recorded again.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    QFile::remove(folder.recordPath());
    typeText(form.ListBox_Name, typed.first());
    QCOMPARE(form.ListBox_Name->selectedRow(), rows.first());
    QCOMPARE(folder.record(), QByteArray::number(rows.first()));

    // Text that no title begins with does nothing.
    QTest::qWait(TypeAheadList::resetInterval + 100);
    QFile::remove(folder.recordPath());
    typeText(form.ListBox_Name, nothing);
    QCOMPARE(form.ListBox_Name->selectedRow(), rows.first());
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_ReadingFlow::inputMethodTextSearches()
{
    // In the shipped collection, the first of the two stories titled 富翁和狼.
    const int expected = firstTitleStartingWith(QStringLiteral("富翁"));
    if (expected < 0)
        QSKIP("no title of the catalogue begins with 富翁");
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("富翁"));
    QApplication::sendEvent(form.ListBox_Name, &commit);
    QCOMPARE(form.ListBox_Name->selectedRow(), expected);
    QCOMPARE(folder.record(), QByteArray::number(expected));
}

void tst_ReadingFlow::backspaceOpensFirstTitle()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord(QByteArray::number(std::min(40, ProgramFolder::lastRow()))));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    QTest::keyClick(form.ListBox_Name, Qt::Key_Backspace);
    QCOMPARE(form.ListBox_Name->selectedRow(), 0);
    QCOMPARE(folder.record(), QByteArray("0"));
    QTRY_STORY_SHOWN(form, folder, 0);

    // Within the interval Backspace shortens the search text and searches again.
    const int qi = firstTitleStartingWith(QStringLiteral("气"));
    if (qi < 0 || firstTitleStartingWith(QStringLiteral("气#")) >= 0)
        QSKIP("no title of the catalogue begins with 气, or one begins with 气#");
    QTest::qWait(TypeAheadList::resetInterval + 100);
    typeText(form.ListBox_Name, QStringLiteral("气#"));
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QFile::remove(folder.recordPath());
    QTest::keyClick(form.ListBox_Name, Qt::Key_Backspace);
    QCOMPARE(form.ListBox_Name->selectedRow(), qi);
    QCOMPARE(folder.record(), QByteArray::number(qi));
}

void tst_ReadingFlow::sameTitleOwnFile()
{
    // The first title the catalogue lists more than once (富翁和狼, twice, among them in the shipped
    // collection).
    const QStringList &titles = ProgramFolder::titles();
    const auto repeated = std::find_if(titles.cbegin(), titles.cend(),
                                       [&titles](const QString &t) { return titles.count(t) > 1; });
    if (repeated == titles.cend())
        QSKIP("the catalogue lists no title twice");
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    const auto matches = form.ListBox_Name->findItems(*repeated, Qt::MatchExactly);
    QCOMPARE(matches.size(), titles.count(*repeated));
    QStringList opened;
    for (const QListWidgetItem *item : matches) {
        const int row = form.ListBox_Name->row(item);
        clickTitle(form, row);
        QTRY_STORY_SHOWN(form, folder, row);
        QCOMPARE(folder.record(), QByteArray::number(row));
        QCOMPARE(form.ListBoxPath.at(row), ProgramFolder::stem(row));
        opened.append(ProgramFolder::stem(row));
    }
    // Each opened a file of its own.
    opened.removeDuplicates();
    QCOMPARE(opened.size(), matches.size());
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
    // A row of two digits when the catalogue has one: the record grows, in its own encoding.
    const int row = std::min(12, ProgramFolder::lastRow());
    clickTitle(form, row);
    QCOMPARE(folder.record(), utf16Record(row));
}

void tst_ReadingFlow::pageOpensNoWindowAndNoDialog()
{
    ProgramFolder folder;
    // The link and window.open lead to other stories of the folder.
    const QString page = QStringLiteral(R"(
        <a id="blank" target="_blank" href="%1.html">new window</a>
        <input id="colour" type="color" style="position: fixed; left: 100px; top: 100px; width: 60px; height: 40px">
        <script>
          window.addEventListener('load', function () {
            alert('alert');
            confirm('confirm');
            prompt('prompt', 'x');
            window.open('%2.html');
            document.getElementById('blank').click();
            document.getElementById('colour').click();
            try { document.getElementById('colour').showPicker(); } catch (e) {}
            document.title = 'script ran';
          });
        </script>)");
    QVERIFY(folder.writePage(ProgramFolder::stem(3),
                             page.arg(ProgramFolder::stem(0), ProgramFolder::stem(1)).toUtf8()));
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
