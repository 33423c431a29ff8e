// The search page, offscreen: typing shows the count and the results, the keyboard and the mouse open them,
// Esc leaves, and results follow the search as its texts become ready.
#include "BrokenConnections.h"
#include "BuiltInData.h"
#include "KeyTyping.h"
#include "StorySearch.h"
#include "look/Theme.h"
#include "searchpage/SearchPage.h"
#include "searchpage/SearchResultDelegate.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

#include <memory>

namespace {
// A few stories in a temporary folder.
class Stories
{
public:
    // Four stories whose titles and texts are chosen so that 猫 matches titles and text at once: 老猫
    // has it in its title and three times in its text, 猫和狗 only in its title, and 晚钟 only in its
    // text.
    Stories()
    {
        add(QStringLiteral("猫和狗"), QStringLiteral("狗追着尾巴转圈。"));
        add(QStringLiteral("老猫"), QStringLiteral("老猫在窗台上晒太阳，一只小猫跑过来，两只猫睡着了。"));
        add(QStringLiteral("晚钟"), QStringLiteral("寺里的钟响了，猫抬起头。"));
        add(QStringLiteral("<b>粗</b>"), QStringLiteral("没有什么。"));
    }
    std::unique_ptr<StorySearch> search() const
    {
        // The search gets the titles and paths in the same order, so a story's index is its place
        // in m_titles.
        return std::make_unique<StorySearch>(m_titles, m_paths, m_dir.path());
    }

private:
    void add(const QString &title, const QString &text)
    {
        // Files are named by index (0.html, 1.html, …), so 猫和狗 is index 0 and 晚钟 is index 2, the
        // numbers that openRequested is expected to carry.
        const QString path = m_dir.filePath(QStringLiteral("%1.html").arg(m_titles.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // Title and text are escaped, so the title <b>粗</b> is stored as literal text rather than
        // markup, which the markup row of the typing test relies on.
        file.write(("<html><head><meta charset=\"utf-8\"></head><body><h1>" + title.toHtmlEscaped() +
                    "</h1><p>" + text.toHtmlEscaped() + "</p></body></html>")
                       .toUtf8());
        m_titles.append(title);
        m_paths.append(path);
    }

    QTemporaryDir m_dir;
    QStringList m_titles;
    QStringList m_paths;
};

// Item texts in row order, so the expected order of results can be compared whole.
QStringList titlesIn(const QListWidget *list)
{
    QStringList titles;
    for (int row = 0; row < list->count(); ++row)
        titles.append(list->item(row)->text());
    return titles;
}

// Whether the image holds a pixel of exactly this colour.
bool holds(const QImage &image, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only the red, green and blue bytes are compared; the alpha byte of the grabbed pixel
            // is masked off on both sides.
            if ((image.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF))
                return true;
        }
    }
    return false;
}
} // namespace

class tst_SearchPage : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void typingShowsCountAndResults_data();
    void typingShowsCountAndResults();
    void downAndEnterOpenTheChosenResult();
    void enterInTheFieldOpensTheFirst();
    void clickOpens();
    void escapeLeaves_data();
    void escapeLeaves();
    void upFromTheFirstResultGoesBackAndTypingGoesOn();
    void marksArePainted();
    void titlesFirstThenTextsWhenReady();
    void longInputIsCut();

private:
    void type(const QString &text);

    // Declared before the search and the page, so the temporary folder is destroyed after both.
    Stories m_stories;
    std::unique_ptr<StorySearch> m_search;
    std::unique_ptr<SearchPage> m_page;
    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    QListWidget *m_list = nullptr;
};

void tst_SearchPage::init()
{
    BrokenConnections::failTheTest();
    // The application style sheet is set before the page is built, so the page is created under
    // it.
    qApp->setStyleSheet(Theme::byKey(QString()).colouredSkin(BuiltInData::text(BuiltInData::skinPath())));
    m_search = m_stories.search();
    // The spy is made before gathering starts so that a ready signal sent at once is not missed.
    // Every test that uses the shared page therefore starts with the texts gathered, up to ten
    // seconds in.
    QSignalSpy ready(m_search.get(), &StorySearch::ready);
    m_search->startGathering();
    QVERIFY(ready.wait(10000));
    m_page = std::make_unique<SearchPage>();
    m_page->setSearch(m_search.get());
    m_page->resize(798, 535);
    m_page->show();
    // Focus only lands once the window is shown and active, hence the wait for exposure, the
    // activation and then the polling for focus.
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->activateWindow();
    m_page->focusQuery();
    // The tests find the field, the count and the list by these object names, so renaming them in
    // the page breaks every test.
    m_field = m_page->findChild<QLineEdit *>(QStringLiteral("searchQuery"));
    m_count = m_page->findChild<QLabel *>(QStringLiteral("searchCount"));
    m_list = m_page->findChild<QListWidget *>(QStringLiteral("searchResults"));
    QVERIFY(m_field && m_count && m_list);
    QVERIFY(!m_field->placeholderText().isEmpty());
    QVERIFY(m_field->isClearButtonEnabled());
    QTRY_VERIFY(m_field->hasFocus());
}

void tst_SearchPage::cleanup()
{
    // The page was handed a raw pointer to the search, so it is destroyed first.
    m_page.reset();
    m_search.reset();
}

void tst_SearchPage::type(const QString &text)
{
    KeyTyping::typeText(m_field, text);
}

void tst_SearchPage::typingShowsCountAndResults_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("titles");

    // Title matches first, the one with more places in its text ahead.
    QTest::newRow("one character") << "猫"
                                   << "找到 3 篇" << QStringList{"老猫", "猫和狗", "晚钟"};
    // Only 老猫 holds the two characters together, so the count drops to one.
    QTest::newRow("two characters") << "老猫"
                                    << "找到 1 篇" << QStringList{"老猫"};
    // The traditional form of the character still finds the simplified title 晚钟.
    QTest::newRow("traditional") << "鐘"
                                 << "找到 1 篇" << QStringList{"晚钟"};
    QTest::newRow("markup is a title like any") << "<b>"
                                                << "找到 1 篇" << QStringList{"<b>粗</b>"};
    // A query that matches nothing still shows a count of zero, unlike the spaces-only row below,
    // where the count stays empty as if nothing had been typed.
    QTest::newRow("none") << "鸟"
                          << "找到 0 篇" << QStringList{};
    QTest::newRow("spaces only") << "  "
                                 << "" << QStringList{};
}

void tst_SearchPage::typingShowsCountAndResults()
{
    QFETCH(QString, typed);
    QFETCH(QString, count);
    QFETCH(QStringList, titles);
    type(typed);
    // Results may arrive on a later turn of the event loop, so the count is polled. Once the count
    // is right, the list is compared at once.
    QTRY_COMPARE(m_count->text(), count);
    QCOMPARE(titlesIn(m_list), titles);

    // Emptying the field empties the page.
    m_field->clear();
    QTRY_COMPARE(m_count->text(), QString());
    QCOMPARE(m_list->count(), 0);
}

void tst_SearchPage::downAndEnterOpenTheChosenResult()
{
    QSignalSpy opened(m_page.get(), &SearchPage::openRequested);
    type(QStringLiteral("猫"));
    QTRY_COMPARE(m_list->count(), 3);
    // Down in the field moves focus to the list, with the first row current.
    QTest::keyClick(m_field, Qt::Key_Down);
    QVERIFY(m_list->hasFocus());
    QCOMPARE(m_list->currentRow(), 0);
    QTest::keyClick(m_list, Qt::Key_Down);
    QCOMPARE(m_list->currentRow(), 1);
    QTest::keyClick(m_list, Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    // The second result is 猫和狗, the first title of the list.
    QCOMPARE(opened.first().at(0).toInt(), 0);
    // The second argument is the query as typed.
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("猫"));
}

void tst_SearchPage::enterInTheFieldOpensTheFirst()
{
    QSignalSpy opened(m_page.get(), &SearchPage::openRequested);
    // The spaces around the character are trimmed: the query sent with openRequested is 钟 alone,
    // and the index 2 is 晚钟.
    type(QStringLiteral(" 钟 "));
    QTRY_COMPARE(m_list->count(), 1);
    // The keypad Enter key is used here, while the other tests use Return, so both keys are
    // covered.
    QTest::keyClick(m_field, Qt::Key_Enter);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toInt(), 2);
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("钟"));
}

void tst_SearchPage::clickOpens()
{
    QSignalSpy opened(m_page.get(), &SearchPage::openRequested);
    type(QStringLiteral("猫"));
    QTRY_COMPARE(m_list->count(), 3);
    // The click goes to the viewport, where the list takes its mouse events, at the centre of the
    // third row, 晚钟.
    const QRect third = m_list->visualItemRect(m_list->item(2));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.first().at(0).toInt(), 2);
}

void tst_SearchPage::escapeLeaves_data()
{
    QTest::addColumn<bool>("fromResults");
    QTest::newRow("from the field") << false;
    QTest::newRow("from the results") << true;
}

void tst_SearchPage::escapeLeaves()
{
    QFETCH(bool, fromResults);
    QSignalSpy left(m_page.get(), &SearchPage::leaveRequested);
    QSignalSpy opened(m_page.get(), &SearchPage::openRequested);
    type(QStringLiteral("猫"));
    QTRY_COMPARE(m_list->count(), 3);
    if (fromResults)
        QTest::keyClick(m_field, Qt::Key_Down);
    // The cast gives both branches of the conditional the same type.
    QTest::keyClick(fromResults ? static_cast<QWidget *>(m_list) : m_field, Qt::Key_Escape);
    QCOMPARE(left.count(), 1);
    QCOMPARE(opened.count(), 0);
}

void tst_SearchPage::upFromTheFirstResultGoesBackAndTypingGoesOn()
{
    type(QStringLiteral("猫"));
    QTRY_COMPARE(m_list->count(), 3);
    QTest::keyClick(m_field, Qt::Key_Down);
    QTest::keyClick(m_list, Qt::Key_Up);
    QVERIFY(m_field->hasFocus());

    // Typing while in the results adds to the query.
    QTest::keyClick(m_field, Qt::Key_Down);
    QVERIFY(m_list->hasFocus());
    // A key typed in the list sends focus back to the field and appends to it. 猫和 then matches
    // only 猫和狗.
    KeyTyping::typeText(m_list, QStringLiteral("和"));
    QVERIFY(m_field->hasFocus());
    QCOMPARE(m_field->text(), QStringLiteral("猫和"));
    QTRY_COMPARE(m_count->text(), QStringLiteral("找到 1 篇"));

    // focusQuery() selects the query, so typing replaces it.
    m_page->focusQuery();
    type(QStringLiteral("钟"));
    QCOMPARE(m_field->text(), QStringLiteral("钟"));
}

void tst_SearchPage::marksArePainted()
{
    type(QStringLiteral("晒太阳"));
    QTRY_COMPARE(m_list->count(), 1);
    // The list lays its items out on a later turn of the event loop, so the first grab may show none yet.
    QTRY_VERIFY(holds(m_list->viewport()->grab().toImage(), QColor(0xe6, 0xd5, 0xac)));
    m_list->setCurrentRow(0);
    // Making the row current must paint the mark in a second, different colour.
    QTRY_VERIFY(holds(m_list->viewport()->grab().toImage(), QColor(0xc9, 0xa9, 0x6b)));
    const auto result = m_list->item(0)->data(SearchResultDelegate::resultRole).value<SearchResult>();
    QCOMPARE(result.snippetMarks.size(), 1);
    // Mark starts are offsets into the snippet, and the three characters there are the query.
    QCOMPARE(result.snippet.mid(result.snippetMarks.first().start, 3), QStringLiteral("晒太阳"));
    // The title 老猫 does not hold the query, so only the one place in the text is reported.
    QCOMPARE(SearchResultDelegate::whereFound(result), QStringLiteral("1 处"));
}

void tst_SearchPage::titlesFirstThenTextsWhenReady()
{
    // A separate collection and page whose search has not gathered its texts yet, so only titles
    // can match at first. The search is declared before the page, so the page is destroyed first.
    Stories stories;
    const auto search = stories.search();
    SearchPage page;
    page.setSearch(search.get());
    page.show();
    auto *field = page.findChild<QLineEdit *>(QStringLiteral("searchQuery"));
    auto *list = page.findChild<QListWidget *>(QStringLiteral("searchResults"));
    auto *note = page.findChild<QLabel *>(QStringLiteral("searchNote"));
    KeyTyping::typeText(field, QStringLiteral("钟"));
    QTRY_COMPARE(list->count(), 1);
    // The note stays visible while the texts are not ready.
    QVERIFY(note->isVisible());
    QCOMPARE(SearchResultDelegate::whereFound(
                 list->item(0)->data(SearchResultDelegate::resultRole).value<SearchResult>()),
             QStringLiteral("标题"));

    // Once gathering finishes, the shown result is updated without typing again. 钟 is then found
    // in both the title 晚钟 and once in its text.
    search->startGathering();
    QTRY_VERIFY(!note->isVisible());
    QCOMPARE(SearchResultDelegate::whereFound(
                 list->item(0)->data(SearchResultDelegate::resultRole).value<SearchResult>()),
             QStringLiteral("标题 · 1 处"));
}

void tst_SearchPage::longInputIsCut()
{
    // Ten thousand characters are inserted in one call, as a paste would be, rather than typed.
    const QString pasted(10000, QChar(0x732B)); // 猫
    m_field->insert(pasted);
    QCOMPARE(m_field->text().size(), SearchPage::longestQuery);
    // A query cut to the longest length is still searched, and no story holds a run of 猫 that
    // long.
    QTRY_COMPARE(m_count->text(), QStringLiteral("找到 0 篇"));
}

QTEST_MAIN(tst_SearchPage)
#include "tst_searchpage.moc"
