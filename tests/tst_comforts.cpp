// The reader's comforts with the real engine: text size, themes, the place in a story, find, next and
// previous, the pane's own navigations, the settings file, and the search page opening a story.
#include "FormDriver.h"
#include "KeyTyping.h"
#include "PaneProbe.h"
#include "ProgramFolder.h"
#include "ReaderSettings.h"
#include "StorySearch.h"
#include "look/Theme.h"
#include "pane/FindBar.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "searchpage/SearchPage.h"
#include "window/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QWheelEvent>
#include <QtTest>

#include <memory>
#include <optional>

using namespace FormDriver;
using KeyTyping::typeText;
using PaneProbe::evaluate;
using PaneProbe::paneLightness;

namespace {
// Builds 200 numbered paragraphs, each holding the given word and a fixed phrase, so the page is
// tall enough to scroll and a place of half its length means something.
QByteArray longStory(const char *word = "故事")
{
    QByteArray body;
    for (int paragraph = 0; paragraph < 200; ++paragraph)
        body += "<p>" + QByteArray::number(paragraph) + " " + QByteArray(word) + "，一段很长的故事。</p>";
    return body;
}

// Finds the theme action whose data string equals the key, or returns nullptr; the callers here
// dereference the result at once, so every key they pass must exist in the group.
QAction *themeAction(TForm1 &form, const QString &key)
{
    for (QAction *action : form.ThemeActions->actions()) {
        if (action->data().toString() == key)
            return action;
    }
    return nullptr;
}

// Joins the folder with the settings file name; used only to check afterwards whether that path is
// a directory.
QString settingsPath(const ProgramFolder &folder)
{
    return QDir(folder.path()).filePath(ReaderSettings::fileName());
}
} // namespace

// Each private slot is a Qt Test function, run in declaration order; a slot ending in _data
// supplies the rows for the slot of the same name without it.
class tst_Comforts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void sizeThemeAndPlaceSurviveARestart();
    void nightNeverShowsALightFrame();
    void findStepsThroughMatches();
    void nextAndPreviousStopAtTheEnds();
    void backInThePaneIsAPick();
    void brokenSettingsMeanDefaults_data();
    void brokenSettingsMeanDefaults();
    void searchResultOpensItsStory();
    void paneMenuHasTheReadersEntries();
    void readingKeysWorkWhereverTheFocusIs_data();
    void readingKeysWorkWhereverTheFocusIs();
};

// Qt Test calls init before every test function, so each test starts from the same window setup.
void tst_Comforts::init()
{
    QUORVEL_WINDOW_TEST_INIT();
}

// Zoom, theme and scroll place are set in a first window, which is destroyed at the end of the
// inner block; a second window built on the same folder must then restore all three.
void tst_Comforts::sizeThemeAndPlaceSurviveARestart()
{
    ProgramFolder folder;
    QVERIFY(folder.writePage(ProgramFolder::stem(3), longStory()));
    {
        TForm1 form(folder.path());
        QVERIFY(showActive(form));
        clickTitle(form, 3);
        QTRY_STORY_SHOWN(form, folder, 3);
        form.ListBox_Name->setFocus();
        // Three Ctrl+= steps from the default size; the next lines pin the result to 150 percent
        // and the status notice to the same figure.
        for (int step = 0; step < 3; ++step)
            QTest::keyClick(form.ListBox_Name, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(form.WebBrowser1->zoomPercent(), 150);
        QCOMPARE(form.StatusPanel0->text(), QStringLiteral("字号 150%"));
        // Switches to the night theme through the same action the menu uses.
        themeAction(form, QStringLiteral("night"))->trigger();
        // The renderer takes each text size in its own time: a scroll computed at the previous size lands
        // elsewhere once the last one arrives (seen on a busy machine), and the reader rightly records that.
        QTRY_COMPARE(evaluate(form, QStringLiteral("devicePixelRatio")).toDouble(), 1.5);
        // Scrolls to the middle of the scrollable range; the trailing 0 gives the script a plain
        // result.
        evaluate(form, QStringLiteral("window.scrollTo(0, (document.documentElement.scrollHeight - "
                                      "innerHeight) / 2); 0"));
        // Waits until the form itself holds a place for story 3 within 0.02 of one half, so the
        // place is known before the window closes.
        QTRY_VERIFY(qAbs(form.settings().place(ProgramFolder::stem(3)) - 0.5) < 0.02);
        // The notice returns to its resting text.
        QTRY_COMPARE(form.StatusPanel0->text(), QStringLiteral("在左侧列表中点选标题，即可阅读故事"));
    }
    // Built only after the first window is gone, so this window sees only what was stored in the
    // folder.
    TForm1 again(folder.path());
    QVERIFY(showActive(again));
    // The selected row comes back from the record before any story loads.
    QCOMPARE(again.ListBox_Name->selectedRow(), 3);
    QTRY_STORY_SHOWN(again, folder, 3);
    // Read back from the page itself: its size, its colours and where it is scrolled to.
    QTRY_COMPARE(again.WebBrowser1->storyPage()->zoomFactor(), 1.5);
    // The page's paper colour, read from its CSS variable, must be the night theme's paper colour
    // by name.
    QTRY_COMPARE(evaluate(again, QStringLiteral("getComputedStyle(document.documentElement)"
                                                ".getPropertyValue('--paper').trim()"))
                     .toString(),
                 Theme::byKey(QStringLiteral("night")).paper.name());
    // The same half share is checked on the page: scrollY over the scrollable range.
    QTRY_VERIFY(qAbs(evaluate(again, QStringLiteral("scrollY / (document.documentElement.scrollHeight - "
                                                    "innerHeight)"))
                         .toDouble() -
                     0.5) < 0.02);
    // A story shortened since opens no further than its end. (Places are kept as fractions of a story's
    // length, so a changed story opens at the same share of its new length, never past it.)
    QVERIFY(folder.writePage(ProgramFolder::stem(3), longStory().left(300)));
    // Picking another story and then story 3 again makes the pane load the shortened file from
    // disk.
    again.pickRow(4);
    QTRY_STORY_SHOWN(again, folder, 4);
    again.pickRow(3);
    QTRY_STORY_SHOWN(again, folder, 3);
    // Within one pixel of the bottom means the page opened at its end.
    QTRY_VERIFY(evaluate(again, QStringLiteral("scrollY + innerHeight >= "
                                               "document.documentElement.scrollHeight - 1"))
                    .toBool());
}

// Starting in night, a timer samples the pane's lightness every 15 ms while it is visible and
// keeps the brightest sample, so a light frame during the first load or any switch would raise it.
void tst_Comforts::nightNeverShowsALightFrame()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("2"));
    // The theme is set only through the settings file, so the night look must be in place from the
    // first frame.
    QVERIFY(folder.write(ReaderSettings::fileName(), "theme=night\n"));
    TForm1 form(folder.path());
    int lightest = 0;
    int samples = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, &form, [&] {
        if (form.WebBrowser1->isVisible()) {
            lightest = std::max(lightest, paneLightness(form));
            ++samples;
        }
    });
    // Started before the window is shown, so the earliest frames are sampled too.
    sampler.start(15);
    QVERIFY(showActive(form));
    QTRY_STORY_SHOWN(form, folder, 2);
    // Several switches in a row, each waited on, give many chances for a light flash between
    // stories.
    for (int row : {5, 6, 7, 8, 9}) {
        clickTitle(form, row);
        QTRY_STORY_SHOWN(form, folder, row);
    }
    sampler.stop();
    // More than ten samples proves the check actually saw the pane; the message prints the
    // brightest value if it fails.
    QVERIFY(samples > 10);
    QVERIFY2(lightest < 80, qPrintable(QString::number(lightest)));
    // Coming back to night from another theme settles dark.
    themeAction(form, QStringLiteral("eyecare"))->trigger();
    QTRY_VERIFY(paneLightness(form) > 150);
    themeAction(form, QStringLiteral("night"))->trigger();
    QTRY_VERIFY(paneLightness(form) < 80);
    // The day theme, for comparison, is light.
    themeAction(form, QStringLiteral("day"))->trigger();
    QTRY_VERIFY(paneLightness(form) > 180);
}

// The searched character occurs three times in the first paragraph and four in the second, hence
// seven matches in all.
void tst_Comforts::findStepsThroughMatches()
{
    ProgramFolder folder;
    QVERIFY(
        folder.writePage(ProgramFolder::stem(4), "<p>我的书，你的笔，他的纸。</p><p>好的坏的真的假的。</p>"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 4);
    QTRY_STORY_SHOWN(form, folder, 4);
    const auto windows = QApplication::topLevelWidgets().size();
    // Ctrl+F is sent to the title list, not the pane, and must still open the bar and put the
    // focus in its field.
    QTest::keyClick(form.ListBox_Name, Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = form.WebBrowser1->findBar();
    QVERIFY(bar->isVisible());
    // Over the bottom of the pane, inside it.
    QVERIFY(form.WebBrowser1->geometry().contains(bar->geometry()));
    auto *field = bar->findChild<QLineEdit *>(QStringLiteral("FindField"));
    QVERIFY(field->hasFocus());
    typeText(field, QStringLiteral("的"));
    QTRY_COMPARE(bar->countText(), QStringLiteral("1/7"));
    // Return and F3 each step forward, Shift+Return steps back: 1, 2, 3, then 2 again.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(bar->countText(), QStringLiteral("2/7"));
    QTest::keyClick(field, Qt::Key_F3);
    QTRY_COMPARE(bar->countText(), QStringLiteral("3/7"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(bar->countText(), QStringLiteral("2/7"));
    // Selecting all first makes the typed text replace the old query instead of adding to it.
    field->selectAll();
    typeText(field, QStringLiteral("猫"));
    QTRY_COMPARE(bar->countText(), QStringLiteral("无结果"));
    // Escape hides the bar.
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

// The record starts at the last row, so Ctrl+PageDown there must leave both the selection and the
// record unchanged.
void tst_Comforts::nextAndPreviousStopAtTheEnds()
{
    ProgramFolder folder;
    const int last = ProgramFolder::lastRow();
    QVERIFY(folder.writeRecord(QByteArray::number(last)));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    form.ListBox_Name->setFocus();
    QTest::keyClick(form.ListBox_Name, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(form.ListBox_Name->selectedRow(), last);
    QCOMPARE(folder.record(), QByteArray::number(last));
    // One step back moves to the row before the last and writes it to the record at once, before
    // the story has loaded.
    QTest::keyClick(form.ListBox_Name, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(form.ListBox_Name->selectedRow(), last - 1);
    QCOMPARE(folder.record(), QByteArray::number(last - 1));
    QTRY_STORY_SHOWN(form, folder, last - 1);
    // From the pane as well.
    form.WebBrowser1->setFocus();
    // Keys for the web view arrive through its focus proxy, so the key is sent there.
    QTest::keyClick(form.WebBrowser1->focusProxy(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(folder.record(), QByteArray::number(last));
    // At row 0, Ctrl+PageUp stays put and the record reads 0.
    form.pickRow(0);
    QTest::keyClick(form.ListBox_Name, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(form.ListBox_Name->selectedRow(), 0);
    QCOMPARE(folder.record(), QByteArray("0"));
}

// Navigation inside the pane, by Back or by a link, must move the list selection and the record
// just as a click on a title does.
void tst_Comforts::backInThePaneIsAPick()
{
    ProgramFolder folder;
    // Story 3 holds one link, with id on, to story 9's page file.
    QVERIFY(folder.writePage(ProgramFolder::stem(3),
                             "<a id=on href=\"" + ProgramFolder::stem(9).toUtf8() + ".html\">on</a>"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    clickTitle(form, 3);
    QTRY_STORY_SHOWN(form, folder, 3);
    clickTitle(form, 4);
    QTRY_STORY_SHOWN(form, folder, 4);
    // The page's own history Back, not a list click, returns to story 3.
    form.WebBrowser1->storyPage()->triggerAction(QWebEnginePage::Back);
    QTRY_STORY_SHOWN(form, folder, 3);
    QTRY_COMPARE(form.ListBox_Name->selectedRow(), 3);
    QCOMPARE(folder.record(), QByteArray("3"));
    // A link from one story to another is a pick too.
    evaluate(form, QStringLiteral("document.getElementById('on').click(); 0"));
    QTRY_STORY_SHOWN(form, folder, 9);
    QTRY_COMPARE(form.ListBox_Name->selectedRow(), 9);
    QCOMPARE(folder.record(), QByteArray("9"));
}

// The three ways the settings file is spoiled in the rows below.
enum class SettingsFault { Garbage, Directory, HugeFile };

void tst_Comforts::brokenSettingsMeanDefaults_data()
{
    QTest::addColumn<SettingsFault>("fault");
    QTest::newRow("garbage") << SettingsFault::Garbage;
    QTest::newRow("directory") << SettingsFault::Directory;
    QTest::newRow("too large") << SettingsFault::HugeFile;
}

// Whatever the fault, the window must open with default size and theme, keep taking changes, and
// never open an extra window.
void tst_Comforts::brokenSettingsMeanDefaults()
{
    QFETCH(SettingsFault, fault);
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("2"));
    switch (fault) {
    case SettingsFault::Garbage:
        // Unparseable zoom, bytes that are not UTF-8, a path-like theme, a key with nothing after
        // the dot and a line with no key.
        QVERIFY(
            folder.write(ReaderSettings::fileName(), "zoom=huge\n\xff\xfe\ntheme=../../x\nplace.=2\n=\n"));
        break;
    case SettingsFault::Directory:
        // A directory under the settings name can be neither read nor replaced by a file.
        QVERIFY(QDir(folder.path()).mkdir(ReaderSettings::fileName()));
        break;
    case SettingsFault::HugeFile:
        // A valid zoom line followed by maxBytes of filler, so the file is larger than the limit
        // and zoom=200 must not be applied.
        QVERIFY(folder.write(ReaderSettings::fileName(),
                             "zoom=200\n" + QByteArray(ReaderSettings::maxBytes, '#')));
        break;
    }
    TForm1 form(folder.path());
    // Counted after construction but before showing, so an error dialog shown on load or save
    // would raise the count.
    const auto windows = QApplication::topLevelWidgets().size();
    QVERIFY(showActive(form));
    QTRY_STORY_SHOWN(form, folder, 2);
    QCOMPARE(form.WebBrowser1->zoomPercent(), 100);
    form.ListBox_Name->setFocus();
    QVERIFY(themeAction(form, QStringLiteral("day"))->isChecked());
    // A change is taken, the save fails or mends the file silently, and the pick was never held up by it.
    QTest::keyClick(form.ListBox_Name, Qt::Key_Minus, Qt::ControlModifier);
    // One Ctrl+- step down from the default 100 gives 90.
    QCOMPARE(form.WebBrowser1->zoomPercent(), 90);
    // Ctrl with the wheel over the pane steps the size as the keys do.
    QWidget *inner = form.WebBrowser1->focusProxy() ? form.WebBrowser1->focusProxy() : form.WebBrowser1;
    // A vertical angle delta of 120 is one notch upward; with Ctrl held it steps the size up from
    // 90 back to 100.
    QWheelEvent wheel(QPointF(50, 50), inner->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(inner, &wheel);
    QCOMPARE(form.WebBrowser1->zoomPercent(), 100);
    QTest::keyClick(form.ListBox_Name, Qt::Key_Minus, Qt::ControlModifier);
    // The explicit save runs against the spoiled file; the pick just after must still reach the
    // record.
    form.saveSettings();
    clickTitle(form, 5);
    QCOMPARE(folder.record(), QByteArray("5"));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    // Only the directory fault leaves a directory at the settings path; in the other rows the path
    // must not be one.
    QCOMPARE(QFileInfo(settingsPath(folder)).isDir(), fault == SettingsFault::Directory);
}

void tst_Comforts::searchResultOpensItsStory()
{
    // Two stories far apart in the list, the one further down holding the word less often.
    const int twice = std::min(20, ProgramFolder::lastRow() - 1);
    // The row further down is always later than the other: when there are few rows they are the
    // last two, otherwise rows 20 and 40.
    const int once = std::min(40, ProgramFolder::lastRow());
    // Checks both the simplified and the traditional form of the word searched for.
    for (const QString &title : ProgramFolder::titles()) {
        if (title.contains(QStringLiteral("头发")) || title.contains(QStringLiteral("頭髮")))
            QSKIP("a title of the catalogue holds the word searched for, and would come first");
    }
    ProgramFolder folder;
    QVERIFY(folder.writePage(ProgramFolder::stem(twice), "<p>奶奶的头发白了。</p><p>她把头发盘起来。</p>"));
    QVERIFY(folder.writePage(ProgramFolder::stem(once), "<p>风吹乱了他的头发。</p>"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    // The search costs nothing until it is used: no texts are gathered for the story shown at start.
    QTRY_COMPARE(form.WebBrowser1->url(), form.WebBrowser1->wantedUrl());
    QTest::qWait(500);
    QVERIFY(!form.search());
    // Ctrl+Shift+F creates the search, switches to its tab and puts the focus in the query field.
    QTest::keyClick(form.ListBox_Name, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(form.search());
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet3);
    auto *query = form.SearchPage1->findChild<QLineEdit *>();
    QVERIFY(query->hasFocus());
    // The query is typed in the traditional form while both pages use the simplified one, and both
    // stories must still be found.
    typeText(query, QStringLiteral("頭髮"));
    auto *results = form.SearchPage1->findChild<QListWidget *>();
    QTRY_COMPARE(results->count(), 2);
    // The story with more occurrences first; Down moves into the list, Enter opens.
    QTest::keyClick(query, Qt::Key_Down);
    QTest::keyClick(results, Qt::Key_Return);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    QCOMPARE(form.ListBox_Name->selectedRow(), twice);
    QCOMPARE(folder.record(), QByteArray::number(twice));
    QTRY_STORY_SHOWN(form, folder, twice);
    // Opening a result also opens the find bar on the same word, at the first of its two matches.
    QVERIFY(form.WebBrowser1->findBar()->isVisible());
    QTRY_COMPARE(form.WebBrowser1->findBar()->countText(), QStringLiteral("1/2"));
    // Esc on the search page goes back to reading.
    QTest::keyClick(form.ListBox_Name, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(query, Qt::Key_Escape);
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
}

void tst_Comforts::paneMenuHasTheReadersEntries()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("2"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    QTRY_STORY_SHOWN(form, folder, 2);
    // Builds a fresh menu on each call, owned by the unique_ptr, and lists every entry that is not
    // a separator, submenu entries indented by two spaces.
    const auto entries = [&form] {
        std::unique_ptr<QMenu> menu(form.WebBrowser1->createMenu());
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            texts << action->text();
            if (action->menu()) {
                for (QAction *inner : action->menu()->actions())
                    texts << QStringLiteral("  ") + inner->text();
            }
        }
        return texts;
    };
    // The expected entries when nothing is selected: find, the three size entries, next, previous,
    // and the theme submenu with its three themes.
    const QStringList reading{QStringLiteral("查找…"),    QStringLiteral("放大"),   QStringLiteral("缩小"),
                              QStringLiteral("原始大小"), QStringLiteral("下一篇"), QStringLiteral("上一篇"),
                              QStringLiteral("主题"),     QStringLiteral("  日间"), QStringLiteral("  护眼"),
                              QStringLiteral("  夜间")};
    QCOMPARE(entries(), reading);
    // Copy joins them while text is selected.
    evaluate(form, QStringLiteral("document.execCommand('selectAll'); 0"));
    QTRY_VERIFY(form.WebBrowser1->storyPage()->hasSelection());
    QCOMPARE(entries(), QStringList{QStringLiteral("复制")} + reading);
}

// Each row names the widget that gets the focus before the keys are sent.
void tst_Comforts::readingKeysWorkWhereverTheFocusIs_data()
{
    // The control that holds the focus when the keys are pressed; empty for the one the window opens with.
    QTest::addColumn<QString>("holder");
    QTest::newRow("as the window opens") << QString();
    QTest::newRow("软件更新") << QStringLiteral("Button2");
    QTest::newRow("在线故事") << QStringLiteral("Button3");
    QTest::newRow("tab bar") << QStringLiteral("tabs");
    QTest::newRow("title list") << QStringLiteral("ListBox_Name");
}

void tst_Comforts::readingKeysWorkWhereverTheFocusIs()
{
    QFETCH(QString, holder);
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("2"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(2));
    if (holder.isEmpty()) {
        // With no holder the focus must already sit on Button1 when the window opens.
        QCOMPARE(QApplication::focusWidget(), form.Button1);
    } else {
        QWidget *control =
            holder == QLatin1String("tabs") ? form.PageControl1->tabBar() : form.findChild<QWidget *>(holder);
        control->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), control);
    }

    // Sent to whatever widget has the focus: Ctrl+= takes the size from 100 to 110, Ctrl+PageDown
    // moves from row 2 to 3, Ctrl+F opens the find bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(form.WebBrowser1->zoomPercent(), 110);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(form.ListBox_Name->selectedRow(), 3);
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    QCOMPARE(folder.record(), QByteArray("3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(form.WebBrowser1->findBar()->isVisible());

    // Off the reading page the keys are not the story's.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    form.Button1->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(form.Button1, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(form.WebBrowser1->zoomPercent(), 110);
}

QUORVEL_WINDOW_TEST_MAIN(tst_Comforts)
#include "tst_comforts.moc"
