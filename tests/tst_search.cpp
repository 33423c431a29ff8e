// Full-text search: queries over the real built collection, exact counts and order over small fixture
// collections, pages that cannot or must not be read, markup, traditional and simplified script, and
// gathering off-thread.
#include "Catalogue.h"
#include "ConfiguredCatalogue.h"
#include "OffsetMap.h"
#include "SearchLog.h"
#include "StorySearch.h"
#include "TextNormaliser.h"

#include <QtTest>

#include <opencc/opencc.h>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// Marks print as start+length when a comparison fails.
char *toString(const SearchMark &mark)
{
    return QTest::toString(QStringLiteral("%1+%2").arg(mark.start).arg(mark.length));
}

namespace {
struct Collection
{
    QStringList titles;
    QStringList paths;
};

// The catalogue the program is built with and the pages built from the story sources.
Collection builtCollection()
{
    QFile catalogue(QStringLiteral(QUORVEL_TEST_CATALOGUE));
    if (!catalogue.open(QIODevice::ReadOnly))
        qFatal("cannot read the catalogue %s", QUORVEL_TEST_CATALOGUE);
    Collection collection;
    QStringList stems;
    Catalogue::load(Catalogue::rowsFromText(QString::fromUtf8(catalogue.readAll())), collection.titles,
                    stems);
    for (const QString &stem : stems)
        collection.paths.append(QStringLiteral(QUORVEL_TEST_TXT "/") + stem + QStringLiteral(".html"));
    return collection;
}

QByteArray page(const QString &title, const QString &body)
{
    return ("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
            title.toHtmlEscaped() +
            "</title>\n<style>\nbody { margin: 0; }\n</style>\n</head>\n<body>\n<article>\n<h1>" +
            title.toHtmlEscaped() + "</h1>\n" + body + "</article>\n</body>\n</html>\n")
        .toUtf8();
}

QByteArray paragraphs(const QStringList &texts)
{
    QString body;
    for (const QString &text : texts)
        body += QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>\n");
    return body.toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A small collection in a temporary folder, the folder of its pages: one page per title, written as given.
class Fixture
{
public:
    // The path the next page takes.
    QString nextPath() const
    {
        return m_dir.filePath(QStringLiteral("page%1.html").arg(m_collection.titles.size()));
    }
    void add(const QString &title, const QByteArray &bytes)
    {
        const QString path = nextPath();
        writeFile(path, bytes);
        m_collection.titles.append(title);
        m_collection.paths.append(path);
    }
    void addStory(const QString &title, const QStringList &texts)
    {
        add(title, page(title, QString::fromUtf8(paragraphs(texts))));
    }
    // A title whose page path names nothing.
    void addMissing(const QString &title)
    {
        m_collection.titles.append(title);
        m_collection.paths.append(m_dir.filePath(QStringLiteral("missing.html")));
    }
    QString pathOf(qsizetype index) const { return m_collection.paths.at(index); }
    void addPath(const QString &title, const QString &path)
    {
        m_collection.titles.append(title);
        m_collection.paths.append(path);
    }
    QString dir() const { return m_dir.path(); }

    // A search over the fixture, not started.
    std::unique_ptr<StorySearch> search() const
    {
        return std::make_unique<StorySearch>(m_collection.titles, m_collection.paths, m_dir.path());
    }
    // A search over the fixture, its texts gathered.
    std::unique_ptr<StorySearch> gathered() const
    {
        auto search = this->search();
        QSignalSpy ready(search.get(), &StorySearch::ready);
        search->startGathering();
        if (!ready.wait(10000))
            qFatal("the fixture's texts were not gathered");
        return search;
    }

private:
    QTemporaryDir m_dir;
    Collection m_collection;
};

QString normalised(const QString &text, TextNormaliser::Spaces spaces = TextNormaliser::Spaces::Keep)
{
    static const TextNormaliser normaliser;
    return normaliser.normalise(text.trimmed(), spaces).text;
}

QString marked(const QString &text, const SearchMark &mark)
{
    return text.mid(mark.start, mark.length);
}

// What every result list must be, whatever the collection says: in order, and the query really at every mark.
void verifyResults(const SearchResults &found, const QString &query)
{
    const QString needle = normalised(query);
    QString titleNeedle = normalised(query, TextNormaliser::Spaces::Remove);
    for (qsizetype i = 0; i < found.results.size(); ++i) {
        const SearchResult &result = found.results.at(i);
        QVERIFY2(result.titleMatched || result.occurrences > 0, qPrintable(result.title));
        if (i > 0) {
            const SearchResult &before = found.results.at(i - 1);
            QVERIFY(before.titleMatched >= result.titleMatched);
            if (before.titleMatched == result.titleMatched) {
                QVERIFY(before.occurrences >= result.occurrences);
                if (before.occurrences == result.occurrences)
                    QVERIFY(before.titleIndex < result.titleIndex);
            }
        }
        QCOMPARE(result.titleMarks.size(), result.titleMatched ? 1 : 0);
        for (const SearchMark &mark : result.titleMarks)
            QCOMPARE(normalised(marked(result.title, mark), TextNormaliser::Spaces::Remove), titleNeedle);
        if (result.occurrences > 0) {
            QVERIFY2(!result.snippetMarks.isEmpty(), qPrintable(result.title));
            QVERIFY(result.snippetMarks.size() <= result.occurrences);
        }
        for (const SearchMark &mark : result.snippetMarks)
            QCOMPARE(normalised(marked(result.snippet, mark)), needle);
        // About 36 characters and the two cut marks.
        QVERIFY2(result.snippet.size() <= 40 + needle.size(), qPrintable(result.snippet));
    }
}

// The visible text of a built page, found without the search's own reader: what follows the heading, tags
// dropped, the five escapes the page generator writes undone.
QString strippedStory(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString html = QString::fromUtf8(file.readAll());
    html = html.mid(html.indexOf(QStringLiteral("</h1>")) + 5);
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return html;
}

// About size bytes of unit repeated.
QByteArray repeated(const QByteArray &unit, qsizetype size)
{
    return unit.repeated((size + unit.size() - 1) / unit.size());
}

// What OpenCC itself makes of the whole text at once, folded as the normaliser folds.
QString convertedWhole(const QString &text)
{
    static const opencc_t converter = opencc_open("t2s.json");
    if (converter == reinterpret_cast<opencc_t>(-1))
        qFatal("OpenCC cannot open t2s.json");
    const QByteArray utf8 = text.toUtf8();
    char *const converted = opencc_convert_utf8(converter, utf8.constData(), size_t(utf8.size()));
    QString folded = QString::fromUtf8(converted);
    opencc_convert_utf8_free(converted);
    for (QChar &c : folded)
        c = QChar(TextNormaliser::fold(c.unicode()));
    return folded;
}

QList<int> indicesOf(const SearchResults &found)
{
    QList<int> indices;
    for (const SearchResult &result : found.results)
        indices.append(result.titleIndex);
    return indices;
}
} // namespace

class tst_Search : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void realCollection_data();
    void realCollection();
    void everyStoryHoldingTheQueryIsFound_data();
    void everyStoryHoldingTheQueryIsFound();
    void traditionalQueryFindsWhatSimplifiedFinds_data();
    void traditionalQueryFindsWhatSimplifiedFinds();
    void sharedTitleIsTwoResults();

    void countsAndOrder_data();
    void countsAndOrder();
    void scriptWidthAndCase_data();
    void scriptWidthAndCase();
    void snippetShowsTheOriginalAroundTheFirstPlace();
    void titleMarksSpanSpaces();
    void onlyVisibleTextIsSearched_data();
    void onlyVisibleTextIsSearched();
    void faultyPagesAreLeftOut_data();
    void faultyPagesAreLeftOut();
    void pathologicalPagesAreReadPromptly_data();
    void pathologicalPagesAreReadPromptly();
    void destructionStopsWithinAPage_data();
    void destructionStopsWithinAPage();
    void limitListsTheBestAndCountsAll();
    void offsetMapLeadsBackToTheOriginal();
    void longRunsConvertAsOneConversion_data();
    void longRunsConvertAsOneConversion();
    void textsAreGatheredOffTheUserInterfaceThread();

private:
    std::unique_ptr<StorySearch> m_real;
    Collection m_collection;
};

void tst_Search::initTestCase()
{
    m_collection = builtCollection();
    QCOMPARE(m_collection.titles.size(), ConfiguredCatalogue::read().titles.size());
    if (ConfiguredCatalogue::isShipped)
        QCOMPARE(m_collection.titles.size(), 916);
    m_real = std::make_unique<StorySearch>(m_collection.titles, m_collection.paths,
                                           QStringLiteral(QUORVEL_TEST_TXT));
    QSignalSpy ready(m_real.get(), &StorySearch::ready);
    m_real->startGathering();
    QVERIFY(ready.wait(60000));
    QVERIFY(m_real->isReady());
}

// Titles that stay as they are while the texts are being rewritten.
void tst_Search::realCollection_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title"); // a title among the title matches, or empty when nothing is found
    QTest::addColumn<bool>("first");    // whether that title must be the first result

    QTest::newRow("spaced title, typed without spaces") << "生存游戏"
                                                        << "生 存 游 戏" << true;
    QTest::newRow("spaced title, typed in part with a space") << "存 游"
                                                              << "生 存 游 戏" << false;
    QTest::newRow("ideographic space in the title") << "鹦鹉"
                                                    << "鹦　鹉" << false;
    QTest::newRow("ideographic space, two characters") << "金人"
                                                       << "金　人" << false;
    QTest::newRow("spaced two characters") << "信仰"
                                           << "信 仰" << false;
    QTest::newRow("query with an ideographic space") << "信　仰"
                                                     << "信 仰" << false;
    QTest::newRow("whole title") << "生命的感染"
                                 << "生命的感染" << true;
    QTest::newRow("two-character title") << "气球"
                                         << "气球" << false;
    QTest::newRow("duplicated title") << "富翁和狼"
                                      << "富翁和狼" << true;
    QTest::newRow("traditional query, simplified title") << "生命的感染"
                                                         << "生命的感染" << true;
    QTest::newRow("full-width spaces around") << "　气球　"
                                              << "气球" << false;
    QTest::newRow("nothing matches") << "qzxjv"
                                     << "" << false;
    QTest::newRow("one space") << " "
                               << "" << false;
    QTest::newRow("one ideographic space") << "　"
                                           << "" << false;
    QTest::newRow("spaces of both kinds") << " 　 \t"
                                          << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void tst_Search::realCollection()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    QFETCH(bool, first);
    if (!title.isEmpty() && !ConfiguredCatalogue::isShipped)
        QSKIP("the title is the shipped collection's");
    const SearchResults found = m_real->search(query);
    QVERIFY(found.textsSearched);
    QCOMPARE(found.query, query);
    QCOMPARE(found.total, found.results.size());
    verifyResults(found, query);
    if (title.isEmpty()) {
        QCOMPARE(found.total, 0);
        return;
    }
    QVERIFY(!found.results.isEmpty());
    if (first)
        QCOMPARE(found.results.first().title, title);
    const auto match = std::find_if(found.results.cbegin(), found.results.cend(),
                                    [&](const SearchResult &r) { return r.title == title; });
    QVERIFY(match != found.results.cend());
    QVERIFY(match->titleMatched);
}

// One and two characters find every story that holds them, and count each place.
void tst_Search::everyStoryHoldingTheQueryIsFound_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("one character") << "故";
    QTest::newRow("another character") << "光";
    QTest::newRow("two characters") << "老人";
    QTest::newRow("two characters, the same twice") << "哈哈";
    QTest::newRow("three characters") << "萤火虫";
    QTest::newRow("punctuation") << "？";
}

void tst_Search::everyStoryHoldingTheQueryIsFound()
{
    QFETCH(QString, query);
    QMap<int, int> expected; // title index -> places in the text
    for (qsizetype i = 0; i < m_collection.paths.size(); ++i) {
        const QString text = strippedStory(m_collection.paths.at(i));
        int places = 0;
        for (qsizetype p = text.indexOf(query); p >= 0; p = text.indexOf(query, p + query.size()))
            ++places;
        if (places > 0)
            expected.insert(int(i), places);
    }
    if (expected.isEmpty() && !ConfiguredCatalogue::isShipped)
        QSKIP("the collection the build was made with does not hold the query");
    QVERIFY2(!expected.isEmpty(), "the collection no longer holds the query; pick another");

    const SearchResults found = m_real->search(query);
    verifyResults(found, query);
    QMap<int, int> inText;
    for (const SearchResult &result : found.results) {
        if (result.occurrences > 0)
            inText.insert(result.titleIndex, result.occurrences);
        else
            QVERIFY(result.titleMatched);
    }
    QCOMPARE(inText, expected);
}

void tst_Search::traditionalQueryFindsWhatSimplifiedFinds_data()
{
    QTest::addColumn<QString>("traditional");
    QTest::addColumn<QString>("simplified");
    QTest::newRow("fireflies") << "螢火蟲"
                               << "萤火虫";
    QTest::newRow("hair") << "頭髮"
                          << "头发";
    QTest::newRow("old man") << "老人"
                             << "老人";
    QTest::newRow("one character") << "燈"
                                   << "灯";
    QTest::newRow("later") << "後來"
                           << "后来";
}

void tst_Search::traditionalQueryFindsWhatSimplifiedFinds()
{
    QFETCH(QString, traditional);
    QFETCH(QString, simplified);
    const SearchResults fromTraditional = m_real->search(traditional);
    const SearchResults fromSimplified = m_real->search(simplified);
    if (fromSimplified.total == 0 && !ConfiguredCatalogue::isShipped)
        QSKIP("the collection the build was made with does not hold the query");
    QVERIFY(fromSimplified.total > 0);
    QCOMPARE(indicesOf(fromTraditional), indicesOf(fromSimplified));
    for (qsizetype i = 0; i < fromSimplified.results.size(); ++i) {
        QCOMPARE(fromTraditional.results.at(i).occurrences, fromSimplified.results.at(i).occurrences);
        QCOMPARE(fromTraditional.results.at(i).snippetMarks, fromSimplified.results.at(i).snippetMarks);
    }
    verifyResults(fromTraditional, traditional);
}

void tst_Search::sharedTitleIsTwoResults()
{
    // 富翁和狼 in the shipped collection, else the first title the collection lists twice.
    const QStringList &titles = m_collection.titles;
    QString shared = QStringLiteral("富翁和狼");
    if (!ConfiguredCatalogue::isShipped) {
        const auto repeated = std::find_if(titles.cbegin(), titles.cend(),
                                           [&titles](const QString &t) { return titles.count(t) > 1; });
        if (repeated == titles.cend())
            QSKIP("the collection the build was made with lists no title twice");
        shared = *repeated;
    }
    const SearchResults found = m_real->search(shared);
    QList<SearchResult> same;
    for (const SearchResult &result : found.results) {
        if (result.title == shared)
            same.append(result);
    }
    QCOMPARE(same.size(), titles.count(shared));
    QVERIFY(same.size() >= 2);
    const SearchResult &a = same.at(0);
    const SearchResult &b = same.at(1);
    if (ConfiguredCatalogue::isShipped) {
        QCOMPARE(found.results.at(0).title, shared);
        QCOMPARE(found.results.at(1).title, shared);
    }
    QVERIFY(a.titleMatched && b.titleMatched);
    QVERIFY(a.titleIndex != b.titleIndex);
    // Their snippets tell them apart.
    QVERIFY(!a.snippet.isEmpty());
    QVERIFY(a.snippet != b.snippet);
}

void tst_Search::countsAndOrder_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<QList<int>>("occurrences");

    // Title matches first, then more places, then list order.
    QTest::newRow("one character") << "猫" << QList<int>{2, 5, 0, 3, 1} << QList<int>{0, 4, 3, 3, 1};
    QTest::newRow("two characters") << "猫狗" << QList<int>{0, 1, 3} << QList<int>{1, 1, 1};
    // Places do not overlap: 猫猫猫 holds 猫猫 once, 猫猫猫猫 twice.
    QTest::newRow("repeated character") << "猫猫" << QList<int>{5, 0} << QList<int>{2, 1};
    QTest::newRow("longer") << "狗狗猫" << QList<int>{3} << QList<int>{1};
    QTest::newRow("title only") << "故事" << QList<int>{2} << QList<int>{0};
    QTest::newRow("across paragraphs") << "狗猫" << QList<int>{3} << QList<int>{1};
    QTest::newRow("none") << "鸟" << QList<int>{} << QList<int>{};
}

void tst_Search::countsAndOrder()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, indices);
    QFETCH(QList<int>, occurrences);
    Fixture fixture;
    fixture.addStory(QStringLiteral("甲"), {QStringLiteral("猫猫猫狗")});
    fixture.addStory(QStringLiteral("乙"), {QStringLiteral("猫狗")});
    fixture.addStory(QStringLiteral("猫的故事"), {QStringLiteral("狗")});
    fixture.addStory(QStringLiteral("丙"), {QStringLiteral("猫狗狗猫"), QStringLiteral("猫")});
    fixture.addStory(QStringLiteral("丁"), {QStringLiteral("狗狗")});
    fixture.addStory(QStringLiteral("戊"), {QStringLiteral("猫猫猫猫")});
    const auto search = fixture.gathered();
    const SearchResults found = search->search(query);
    QList<int> gotOccurrences;
    for (const SearchResult &result : found.results)
        gotOccurrences.append(result.occurrences);
    QCOMPARE(indicesOf(found), indices);
    QCOMPARE(gotOccurrences, occurrences);
    QCOMPARE(found.total, indices.size());
    verifyResults(found, query);
}

void tst_Search::scriptWidthAndCase_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("indices");

    QTest::newRow("traditional finds both") << "頭髮" << QList<int>{0, 1};
    QTest::newRow("simplified finds both") << "头发" << QList<int>{0, 1};
    QTest::newRow("three traditional characters") << "螢火蟲" << QList<int>{0, 1};
    QTest::newRow("one simplified character") << "飞" << QList<int>{0, 1};
    // Phrase-aware: 乾燥 is 干燥, but 乾隆 stays 乾隆.
    QTest::newRow("phrase converted") << "干燥" << QList<int>{2};
    QTest::newRow("phrase kept") << "乾隆" << QList<int>{3};
    QTest::newRow("character of a kept phrase") << "干" << QList<int>{2};
    QTest::newRow("half-width finds full-width") << "abc" << QList<int>{4};
    QTest::newRow("full-width finds half-width") << "ｘｙ１" << QList<int>{5};
    QTest::newRow("upper case finds mixed case") << "QUORVEL" << QList<int>{4};
    QTest::newRow("full-width upper case") << "ＱＵＯＲＶＥＬ" << QList<int>{4};
}

void tst_Search::scriptWidthAndCase()
{
    QFETCH(QString, query);
    QFETCH(QList<int>, indices);
    Fixture fixture;
    fixture.addStory(QStringLiteral("一"), {QStringLiteral("她的头发很长，萤火虫在飞。")});
    fixture.addStory(QStringLiteral("二"), {QStringLiteral("他的頭髮很短，螢火蟲在飛。")});
    fixture.addStory(QStringLiteral("三"), {QStringLiteral("秋天的空气很乾燥。")});
    fixture.addStory(QStringLiteral("四"), {QStringLiteral("乾隆皇帝下江南。")});
    fixture.addStory(QStringLiteral("五"), {QStringLiteral("ＡＢＣ书店卖Ｑｕｏｒｖｅｌ。")});
    fixture.addStory(QStringLiteral("六"), {QStringLiteral("门牌是xy1号。")});
    const auto search = fixture.gathered();
    const SearchResults found = search->search(query);
    QCOMPARE(indicesOf(found), indices);
    verifyResults(found, query);
}

void tst_Search::snippetShowsTheOriginalAroundTheFirstPlace()
{
    Fixture fixture;
    const QString opening =
        QStringLiteral("山上有座庙。庙里住着一个老和尚和一个小和尚，每天挑水念经，日子过得很清静。");
    const QString middle = QStringLiteral("有一天，小和尚问：“師父，螢火蟲為什麼會發光？”");
    const QString ending =
        QStringLiteral("老和尚笑而不答，只是把灯吹灭了。屋里一片漆黑，窗外却亮起了点点萤火。");
    fixture.addStory(QStringLiteral("庙"), {opening, middle, ending});
    fixture.addStory(QStringLiteral("晚钟"), {QStringLiteral("太阳落山了，鸟儿都回巢了。")});
    const auto search = fixture.gathered();

    const SearchResults found = search->search(QStringLiteral("萤火虫"));
    QCOMPARE(found.results.size(), 1);
    const SearchResult &result = found.results.first();
    QCOMPARE(result.occurrences, 1);
    // The text as written, traditional characters and all, cut with "…"; the paragraph break shows as a
    // space.
    QVERIFY2(result.snippet.startsWith(QChar(0x2026)), qPrintable(result.snippet));
    QVERIFY2(result.snippet.contains(QStringLiteral("小和尚问：“師父，螢火蟲為什麼會發光？” 老和尚")),
             qPrintable(result.snippet));
    QVERIFY(result.snippet.endsWith(QChar(0x2026)));
    QVERIFY(result.snippet.size() >= 30 && result.snippet.size() <= 40);
    QCOMPARE(result.snippetMarks.size(), 1);
    QCOMPARE(marked(result.snippet, result.snippetMarks.first()), QStringLiteral("螢火蟲"));

    // From the start of the sentence when it is near, every place inside the snippet marked.
    const SearchResult both = search->search(QStringLiteral("和尚")).results.first();
    QCOMPARE(both.occurrences, 4);
    QVERIFY2(both.snippet.startsWith(QStringLiteral("…庙里住着一个老和尚和一个小和尚")),
             qPrintable(both.snippet));
    QCOMPARE(both.snippetMarks, (QList<SearchMark>{SearchMark{8, 2}, SearchMark{14, 2}}));

    // Found at the very start: nothing cut before.
    QVERIFY(search->search(QStringLiteral("山上"))
                .results.first()
                .snippet.startsWith(QStringLiteral("山上有座庙")));
    const SearchResult title = search->search(QStringLiteral("廟")).results.first();
    QVERIFY(title.titleMatched);
    QCOMPARE(title.occurrences, 2); // 廟 is 庙
    // A title match without the query in the text shows the story's opening, unmarked.
    const SearchResult titleOnly = search->search(QStringLiteral("晚钟")).results.first();
    QCOMPARE(titleOnly.occurrences, 0);
    QCOMPARE(titleOnly.snippet, QStringLiteral("太阳落山了，鸟儿都回巢了。"));
    QVERIFY(titleOnly.snippetMarks.isEmpty());
}

void tst_Search::titleMarksSpanSpaces()
{
    const StorySearch search(
        {QStringLiteral("生 存 游 戏"), QStringLiteral("鹦　鹉"), QStringLiteral("頭髮")},
        {QString(), QString(), QString()}, QString());
    const SearchResults found = search.search(QStringLiteral("存游"));
    QCOMPARE(found.results.size(), 1);
    QCOMPARE(found.results.first().titleMarks, (QList<SearchMark>{SearchMark{2, 3}}));
    QCOMPARE(search.search(QStringLiteral("鹦鹉")).results.first().titleMarks,
             (QList<SearchMark>{SearchMark{0, 3}}));
    QCOMPARE(search.search(QStringLiteral("戏")).results.first().titleMarks,
             (QList<SearchMark>{SearchMark{6, 1}}));
    QCOMPARE(search.search(QStringLiteral("头发")).results.first().titleMarks,
             (QList<SearchMark>{SearchMark{0, 2}}));
}

void tst_Search::onlyVisibleTextIsSearched_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("occurrences"); // in the story's text; 0 when it is not found there

    QTest::newRow("character reference, decimal and hex") << "故事" << 1;
    QTest::newRow("named references") << "A&B<C>" << 1;
    QTest::newRow("no-break space is a space") << "D E" << 1;
    QTest::newRow("escape is not text") << "amp" << 0;
    QTest::newRow("head, style, script, comments, noscript") << "藏" << 0;
    QTest::newRow("markup is not text") << "class" << 0;
    QTest::newRow("heading repeats the title") << "标题" << 0;
    QTest::newRow("list items") << "甲乙" << 0;
    QTest::newRow("inline element") << "粗体字" << 1;
}

void tst_Search::onlyVisibleTextIsSearched()
{
    QFETCH(QString, query);
    QFETCH(int, occurrences);
    Fixture fixture;
    fixture.add(QStringLiteral("标题"),
                "<!DOCTYPE html><html><HEAD><meta charset=\"utf-8\"><title>藏</title>"
                "<style>p::after { content: \"藏\"; }</style><script>var a = \"藏\";</script></HEAD>"
                "<BODY><h1>标题</h1><!-- 藏 --><noscript>藏</noscript><SCRIPT type=\"x\">藏</SCRIPT>"
                "<p class=\"x\">&#25925;&#x4E8B; A&amp;B&lt;C&gt; D&nbsp;E</p>"
                "<ul><li>甲</li><li>乙</li></ul><p>这是<b>粗体</b>字</p></BODY></html>");
    const auto search = fixture.gathered();
    const SearchResults found = search->search(query);
    const int got = found.results.isEmpty() ? 0 : found.results.first().occurrences;
    QCOMPARE(got, occurrences);
}

// A page that is not a readable story page in the folder, or whose reading is refused: the entry in its place
// is a file holding bytes, nothing, or a fifo, a directory or a link, which the reader must neither block on
// nor follow.
void tst_Search::faultyPagesAreLeftOut_data()
{
    QTest::addColumn<QString>("entry");    // what stands in the page's place
    QTest::addColumn<QByteArray>("bytes"); // the file's content, or for a link, its target's
    QTest::addColumn<QString>("reason");

    // A story a reader must never find through the search: its word 暗号 is in no other page.
    const QByteArray secret = page(QStringLiteral("坏"), QStringLiteral("<p>一个故事，暗号是蓝鲸。</p>"));
    QTest::newRow("missing") << "missing" << QByteArray() << "No such file";
    QTest::newRow("empty") << "file" << QByteArray() << "empty page";
    QTest::newRow("invalid UTF-8") << "file" << QByteArray("<p>\xe6\x95\x85 \xff\xfe</p>")
                                   << "not valid UTF-8";
    QTest::newRow("cut in a character")
        << "file" << QByteArray("<p>\xe6\x95\x85\xe6\x95</p>") << "not valid UTF-8";
    QTest::newRow("no visible text") << "file"
                                     << QByteArray(
                                            "<html><head><title>故</title></head><body> </body></html>")
                                     << "no visible text";
    QTest::newRow("over the limit") << "file" << secret.leftJustified(PageFolder::largestPage + 1, ' ')
                                    << QStringLiteral("longer than %1 bytes").arg(PageFolder::largestPage);
#ifdef Q_OS_UNIX
    // Read as a page, /dev/zero grew the reader by 150 MB a second and a fifo held the search and the
    // window's close for ever.
    QTest::newRow("link to /dev/zero") << "link to /dev/zero" << QByteArray() << "a symbolic link";
    QTest::newRow("fifo") << "fifo" << QByteArray() << "a fifo";
    QTest::newRow("directory") << "directory" << QByteArray() << "a directory";
    // The pane refuses these pages; the search showed their text in its snippets.
    QTest::newRow("link out of the folder") << "link out" << secret << "a symbolic link";
    QTest::newRow("link to a file in the folder") << "link within" << secret << "a symbolic link";
    QTest::newRow("in a folder link that leads out")
        << "folder link out" << secret << "outside the story folder";
#endif
}

void tst_Search::faultyPagesAreLeftOut()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Fixture fixture;
    fixture.addStory(QStringLiteral("好"), {QStringLiteral("一个故事。")});
    const QTemporaryDir outside;
    QString place = fixture.nextPath();
    if (entry == "file") {
        fixture.add(QStringLiteral("坏"), bytes);
    } else if (entry == "missing") {
        fixture.addMissing(QStringLiteral("坏"));
    } else {
#ifdef Q_OS_UNIX
        if (entry == "link to /dev/zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), place));
        } else if (entry == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(place).constData(), 0600), 0);
        } else if (entry == "directory") {
            QVERIFY(QDir().mkdir(place));
        } else if (entry == "link out" || entry == "link within") {
            const QString target = entry == "link out"
                                       ? outside.filePath(QStringLiteral("secret.html"))
                                       : QDir(fixture.dir()).filePath(QStringLiteral("secret.html"));
            writeFile(target, bytes);
            QVERIFY(QFile::link(target, place));
        } else if (entry == "folder link out") {
            writeFile(outside.filePath(QStringLiteral("secret.html")), bytes);
            const QString link = QDir(fixture.dir()).filePath(QStringLiteral("more"));
            QVERIFY(QFile::link(outside.path(), link));
            place = QDir(link).filePath(QStringLiteral("secret.html"));
        }
#endif
        fixture.addPath(QStringLiteral("坏"), place);
    }
    fixture.addStory(QStringLiteral("也好"), {QStringLiteral("又一个故事。")});

    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.search.info=true"));
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression(QRegularExpression::escape(fixture.pathOf(1)) + ".*" + reason));
    const auto search = fixture.gathered();
    QLoggingCategory::setFilterRules(QString());

    // Left out of the text search, silently; the other stories and the title stay searchable.
    QCOMPARE(indicesOf(search->search(QStringLiteral("故"))), (QList<int>{0, 2}));
    QCOMPARE(search->search(QStringLiteral("暗号")).total, 0);
    const SearchResults title = search->search(QStringLiteral("坏"));
    QCOMPARE(indicesOf(title), QList<int>{1});
    QCOMPARE(title.results.first().occurrences, 0);
    QVERIFY(title.results.first().snippet.isEmpty());
}

// Pages of a megabyte in the shapes that once made reading a page's text take minutes: every '&' looked for
// its ';' to the end of the page, and every <head> for <body> or </head>.
void tst_Search::pathologicalPagesAreReadPromptly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const qsizetype megabyte = 1 << 20;
    QTest::newRow("& repeated") << "<p>" + repeated("&", megabyte);
    QTest::newRow("& and a letter repeated") << "<p>" + repeated("&a", megabyte);
    QTest::newRow("<head></head> repeated") << repeated("<head></head>", megabyte) + "<p>字";
    QTest::newRow("<head><body> repeated") << repeated("<head><body>", megabyte) + "<p>字";
}

void tst_Search::pathologicalPagesAreReadPromptly()
{
    QFETCH(QByteArray, bytes);
    Fixture fixture;
    fixture.add(QStringLiteral("怪"), bytes);
    fixture.addStory(QStringLiteral("好"), {QStringLiteral("一个故事。")});
    const auto search = fixture.search();
    search->startGathering();
    // Well under a second now; the deadline only tells "done" from "minutes", sanitizer builds included.
    QTRY_VERIFY_WITH_TIMEOUT(search->isReady(), 30000);
    QCOMPARE(indicesOf(search->search(QStringLiteral("故事"))), QList<int>{1});
}

// Closing the window destroys the search, which may be gathering: the stop must be heard inside the page at
// hand, whose reading, normalisation and indexing each take up to a second at the largest page size.
void tst_Search::destructionStopsWithinAPage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const qsizetype size = PageFolder::largestPage - 64;
    QTest::newRow("& repeated") << "<p>" + repeated("&", size);
    QTest::newRow("<head></head> repeated") << repeated("<head></head>", size) + "<p>字";
    // Traditional characters only, one run for OpenCC.
    QTest::newRow("traditional characters")
        << "<p>" + repeated(QStringLiteral("憂鬱頭髮螢蟲飛機場龍鳳").toUtf8(), size);
    QTest::newRow("a story, scaled") << page(
        QStringLiteral("大"),
        QString::fromUtf8(repeated(paragraphs({QStringLiteral("山上有座庙。庙里住着一个老和尚和一个"
                                                              "小和尚，每天挑水念经，日子过得很清静。")}),
                                   size - 1024)));
}

void tst_Search::destructionStopsWithinAPage()
{
    QFETCH(QByteArray, bytes);
    Fixture fixture;
    for (int i = 0; i < 4; ++i)
        fixture.add(QStringLiteral("大%1").arg(i), bytes);
    auto search = fixture.search();
    search->startGathering();
    QTest::qWait(100);
    QVERIFY2(!search->isReady(), "the pages were gathered before the stop: make them larger");

    QElapsedTimer stopping;
    stopping.start();
    search.reset();
    const double ms = double(stopping.nsecsElapsed()) / 1e6;
    qInfo("the search was destroyed while gathering in %.1f ms", ms);
    // A few milliseconds; heard between pages only, the stop waited for the page at hand, up to two seconds
    // for OpenCC's conversion of one here (and minutes while reading a page's text was quadratic). The bound
    // leaves room for a loaded machine and the sanitizer build.
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

void tst_Search::limitListsTheBestAndCountsAll()
{
    const SearchResults all = m_real->search(QStringLiteral("的"));
    if (all.total <= 10 && !ConfiguredCatalogue::isShipped)
        QSKIP("the collection the build was made with has too few stories holding the query to cut");
    QVERIFY(all.total > (ConfiguredCatalogue::isShipped ? 100 : 10));
    const SearchResults best = m_real->search(QStringLiteral("的"), 10);
    QCOMPARE(best.total, all.total);
    QCOMPARE(best.results.size(), 10);
    QCOMPARE(indicesOf(best), indicesOf(all).mid(0, 10));
}

void tst_Search::offsetMapLeadsBackToTheOriginal()
{
    // Original "a bcd  e" -> normalised "abXe": spaces taken out, "cd" became "X".
    OffsetMap map;
    map.addPiece(1, 1, 1, 2);
    map.addPiece(2, 3, 3, 5);
    map.addPiece(3, 3, 5, 6);
    map.addPiece(3, 3, 6, 7);
    QCOMPARE(map.startOf(0), 0);
    QCOMPARE(map.startOf(1), 2); // b, after the space
    QCOMPARE(map.endOf(1), 1);   // a ends before the space
    QCOMPARE(map.startOf(2), 3);
    QCOMPARE(map.endOf(3), 5); // X ends where cd ended
    QCOMPARE(map.startOf(3), 7);
    QCOMPARE(map.endOf(4), 8);
    QVERIFY(OffsetMap().isIdentity());
    QCOMPARE(OffsetMap().endOf(5), 5);
}

// A text of characters the conversion may change is one run, which is converted a piece at a time so that a
// stop is heard within it; its phrases must convert as they do in one conversion of the whole, wherever a
// piece ends.
void tst_Search::longRunsConvertAsOneConversion_data()
{
    // Repeated to well past a piece; of a length that does not divide a piece's, so that phrases fall across
    // the ends of pieces.
    QTest::addColumn<QString>("unit");
    // 乾坤 and 瞭望 stay as they are, though 乾 and 瞭 alone change; 瞭解 is 了解, 反覆 is 反复.
    QTest::newRow("phrases") << "瞭望乾坤瞭解覆盆反覆思量藉手沈默書";
    // No phrase starts in a stretch of these, so a piece cannot end between segments.
    QTest::newRow("characters without phrases") << "頭髮螢蟲飛機龍鳳";
    // 鮿 and 綝 become characters outside the BMP: two UTF-16 units for one.
    QTest::newRow("characters that grow") << "鮿綝頭髮乾坤";
}

void tst_Search::longRunsConvertAsOneConversion()
{
    QFETCH(QString, unit);
    const QString text = unit.repeated(20000 / unit.size() + 1);
    const TextNormaliser normaliser;
    QVERIFY(normaliser.convertsScript());
    QCOMPARE(normaliser.normalise(text).text, convertedWhole(text));
}

// The reading of one page waits until the test has written it: meanwhile this thread goes on and searches
// cover the titles only.
void tst_Search::textsAreGatheredOffTheUserInterfaceThread()
{
    Fixture fixture;
    fixture.addStory(QStringLiteral("灯塔"), {QStringLiteral("守塔人老吴点亮了灯。")});
    const QString slow = QDir(fixture.dir()).filePath(QStringLiteral("slow.html"));
    QSemaphore written;
    const PageFolder folder(fixture.dir());
    StorySearch search(QStringList{QStringLiteral("灯塔"), QStringLiteral("慢")},
                       QStringList{fixture.pathOf(0), slow}, [&](const QString &path) {
                           if (path == slow)
                               written.acquire();
                           return folder.read(path);
                       });
    // Let go whatever happens, before the search's destruction waits for the page.
    const auto release = qScopeGuard([&] { written.release(); });
    QThread *readyThread = nullptr;
    connect(&search, &StorySearch::ready, this, [&] { readyThread = QThread::currentThread(); });
    QSignalSpy ready(&search, &StorySearch::ready);

    search.startGathering();
    QTest::qWait(100);
    QVERIFY(!search.isReady());
    QCOMPARE(ready.count(), 0);
    const SearchResults early = search.search(QStringLiteral("灯"));
    QVERIFY(!early.textsSearched);
    QCOMPARE(indicesOf(early), QList<int>{0}); // the title 灯塔 only
    QCOMPARE(early.results.first().occurrences, 0);

    writeFile(slow, page(QStringLiteral("慢"), QStringLiteral("<p>一盏灯。</p>")));
    written.release();
    QVERIFY(ready.wait(10000));
    QCOMPARE(readyThread, QThread::currentThread());
    const SearchResults late = search.search(QStringLiteral("灯"));
    QVERIFY(late.textsSearched);
    QCOMPARE(indicesOf(late), (QList<int>{0, 1}));
    QCOMPARE(late.results.at(0).occurrences, 1);
}

QTEST_GUILESS_MAIN(tst_Search)
#include "tst_search.moc"
