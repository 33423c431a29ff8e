// Story sources become self-contained pages, and the collection check finds every kind of broken collection,
// retold stories and too many stated morals among them.
#include "MoralEnding.h"
#include "PagePunctuation.h"
#include "PremiseIndex.h"
#include "Similarity.h"
#include "StoryCollection.h"
#include "StoryShapes.h"

#include <QtTest>

namespace {
// Two paragraphs of 60 copies of one character, long enough to pass the length check; check_data
// renders it as page b.html.
const QString goodStory = QStringLiteral("气球\n\n%1\n\n%1\n").arg(QString(60, QChar(0x6545)));

// A failing QVERIFY returns only from this helper; the calling test records the failure and goes
// on.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A story source from its title and paragraphs.
QString source(const QString &title, const QStringList &paragraphs)
{
    // The title, a blank line, then paragraphs separated by blank lines, ending in a newline,
    // which is the layout parseStory reads.
    return title + QStringLiteral("\n\n") + paragraphs.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

// Small stories of a collection: two tell one plot in other words, the rest have nothing in common.
const QString fireflyStory = source(QStringLiteral("萤火虫的灯"),
                                    {QStringLiteral("夏天的夜里，小萤火虫提着一盏小灯在草丛里飞。"
                                                    "它看见天上的月亮又大又亮，心里很难过："
                                                    "“我的光这么小，能照亮什么呢？”"),
                                     QStringLiteral("这时，一只迷路的小蚂蚁在草叶下哭。"
                                                    "四周黑漆漆的，它找不到回家的路。"
                                                    "小萤火虫飞过去，把小灯举得低低的，"
                                                    "一步一步陪着小蚂蚁走回了洞口。"),
                                     QStringLiteral("小蚂蚁说：“谢谢你的灯。月亮太高了，照不到草底下。”")});
// The same plot as fireflyStory in other words. The similarity test expects this pair to rank
// first, and the collection check expects it to be reported.
const QString fireflyRetold = source(
    QStringLiteral("萤火虫不怕黑"), {QStringLiteral("夏夜里，一只小萤火虫提着小灯在草丛中飞来飞去。"
                                                    "抬头看见又大又亮的月亮，"
                                                    "它难过地想：我的光这么小，能照亮什么呢？"),
                                     QStringLiteral("草叶底下，一只小蚂蚁迷了路，正在哭。"
                                                    "四周黑漆漆的，它找不到回家的路。"
                                                    "小萤火虫飞下去，把小灯举得低低的，"
                                                    "陪着小蚂蚁一步一步走回了洞口。"),
                                     QStringLiteral("小蚂蚁说：“月亮太高了，照不到草底下，幸亏有你的灯。”")});
// The carpenter, mooncake and postman stories share no plot with each other or with the firefly
// stories. Only the postman story's last paragraph states a moral.
const QString carpenterStory =
    source(QStringLiteral("先弹墨线"), {QStringLiteral("老木匠带着徒弟做一张方桌。"
                                                       "徒弟拿起木板就要下锯，老木匠拦住他，拿出墨斗，"
                                                       "把墨线拉直，在木板上轻轻一弹，留下一道笔直的黑线。"),
                                        QStringLiteral("徒弟嫌麻烦，说凭眼睛也能锯直。老木匠让他试一试。"
                                                       "徒弟锯完一看，木板的边歪歪扭扭，桌面怎么也拼不严。"),
                                        QStringLiteral("后来，徒弟每次下锯之前，都先弹一道墨线。")});
const QString mooncakeStory = source(QStringLiteral("一块月饼"),
                                     {QStringLiteral("中秋节晚上，奶奶从柜子里拿出一块月饼，"
                                                     "用刀切成四小块，一家四口一人一块。"
                                                     "弟弟三口两口就吃完了，眼巴巴地看着姐姐手里的那一块。"),
                                      QStringLiteral("姐姐看了看弟弟，把自己的月饼掰下一半递给他。"
                                                     "弟弟接过来，想了想，又把它放到奶奶的碟子里。"
                                                     "奶奶笑着把月饼又切开，分给了每一个人。"),
                                      QStringLiteral("那天晚上，姐弟俩都说，那是他们吃过最甜的月饼。")});
const QString postmanStory = source(QStringLiteral("邮差的信"),
                                    {QStringLiteral("老吴在山里送了三十年信。"
                                                    "每天背着邮包翻两座山，把信送到散在山坳里的人家。"
                                                    "不识字的老人，他就坐在门槛上一个字一个字念给他们听。"),
                                     QStringLiteral("退休那天，他在邮包最底下发现一封信，"
                                                    "信封上写着“邮差老吴收”。"
                                                    "原来是山里的乡亲们凑在一起，请孩子代笔写的。"),
                                     QStringLiteral("替别人传递温暖的人，也值得被温暖一次。")});

// The story with its last paragraph replaced by a stated moral.
QString endingOnMoral(const QString &story)
{
    // Searching back from size() - 2 skips a blank line at the very end. The match found is
    // therefore the separator before the last paragraph.
    const qsizetype lastParagraph = story.lastIndexOf(QStringLiteral("\n\n"), story.size() - 2);
    // Everything before that separator is kept, and the moral replaces the last paragraph.
    return story.left(lastParagraph) + QStringLiteral("\n\n做事之前多想一步，往往能少走许多弯路。\n");
}

QString body(const QString &story)
{
    // The paragraphs joined by newlines, the form in which Similarity receives a story.
    return StoryCollection::parseStory(story).paragraphs.join(QLatin1Char('\n'));
}
} // namespace

// Each slot named X_data supplies the rows that slot X runs once per row.
class tst_Collection : public QObject
{
    Q_OBJECT
private slots:
    void parseStory();
    void badSources_data();
    void badSources();
    void pageIsSelfContained();
    void pageRoundTrip();
    void punctuation_data();
    void punctuation();
    void pageStyle_data();
    void pageStyle();
    void check_data();
    void check();
    void similarity_data();
    void similarity();
    void checkCollection_data();
    void checkCollection();
    void moralEnding_data();
    void moralEnding();
    void shapes_data();
    void shapes();
    void shapeGoals();
    void premiseIndex_data();
    void premiseIndex();
};

void tst_Collection::parseStory()
{
    // CRLF line ends are accepted. The lines inside a paragraph are joined with nothing between
    // them, and any run of blank lines is one break.
    const auto story = StoryCollection::parseStory(QStringLiteral("信 仰\r\n\r\n第一段\n接着\n\n\n第二段\n"));
    QCOMPARE(story.title, QStringLiteral("信 仰"));
    QCOMPARE(story.paragraphs, (QStringList{"第一段接着", "第二段"}));
}

// Each source must make parseStory throw a runtime_error.
void tst_Collection::badSources_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("empty") << "";
    QTest::newRow("no empty line after the title") << "标题\n正文";
    QTest::newRow("no text") << "标题\n\n\n";
}

void tst_Collection::badSources()
{
    QFETCH(QString, source);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, StoryCollection::parseStory(source));
}

void tst_Collection::pageIsSelfContained()
{
    // The title and paragraph hold HTML metacharacters, which the page must escape.
    const auto story = StoryCollection::parseStory(QStringLiteral("A<b>&\"\n\n<script>x</script>\n"));
    const QString page = StoryCollection::renderPage(story, QStringLiteral("p { color: red; }"));
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(page.contains(QStringLiteral("<title>A&lt;b&gt;&amp;&quot;</title>")));
    QVERIFY(page.contains(QStringLiteral("<p>&lt;script&gt;x&lt;/script&gt;</p>")));
    QVERIFY(page.contains(QStringLiteral("p { color: red; }")));
}

void tst_Collection::pageRoundTrip()
{
    // The check and the figures read the story back from its page, through the punctuation markup and
    // escapes.
    const auto story = StoryCollection::parseStory(
        QStringLiteral("他说：“<好>”\n\n他说：“你好。”我问：“行吗？”\n\n“‘书’”——《书》，a&b。\n"));
    // storyFromPage must undo renderPage exactly, including the half-width spans and the entity
    // escapes.
    const auto read = StoryCollection::storyFromPage(StoryCollection::renderPage(story, {}));
    QCOMPARE(read.title, story.title);
    QCOMPARE(read.paragraphs, story.paragraphs);
}

void tst_Collection::punctuation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    // The markup expected around a mark that is set at half width.
    const auto half = [](const QString &mark) {
        return QStringLiteral("<span class=\"half\">%1</span>").arg(mark);
    };
    QTest::newRow("single marks keep their width") << "好，你好。"
                                                   << "好，你好。";
    // Among adjacent marks, the first gives up its blank and is wrapped at half width.
    QTest::newRow("colon before an opening quote") << "说：“好"
                                                   << "说" + half("：") + "“好";
    QTest::newRow("stop before a closing quote") << "好。”"
                                                 << "好" + half("。") + "”";
    QTest::newRow("question mark before a closing quote") << "吗？”"
                                                          << "吗" + half("？") + "”";
    QTest::newRow("closing quote before a stop") << "”。" << half("”") + "。";
    QTest::newRow("closing before opening quote") << "”“" << half("”") + "“";
    // With two opening quotes in a row, the inner one is halved.
    QTest::newRow("two opening quotes give up the inner blank") << "“‘书"
                                                                << "“" + half("‘") + "书";
    // An opening quote followed by a closing one is left as it is.
    QTest::newRow("opening then closing keeps both") << "“”"
                                                     << "“”";
    // In a run of three marks, the first two are halved and the last keeps its width.
    QTest::newRow("three marks in a row") << "吗？”）"
                                          << "吗" + half("？") + half("”") + "）";
    QTest::newRow("stop before an ellipsis") << "。……" << half("。") + "……";
    // An ellipsis is never halved, even before a closing quote.
    QTest::newRow("an ellipsis before a closing quote") << "……”"
                                                        << "……”";
    // The dash pair is written as two concatenated pieces but equals "——"; only the quote after it
    // is halved.
    QTest::newRow("a dash before an opening quote") << "——“"
                                                    << "—" + QStringLiteral("—") + half("“");
    // Escaping applies outside the span as well: "<b>" and "&" become entities around the marked
    // pair.
    QTest::newRow("escaped around a marked pair") << "<b>：“&"
                                                  << "&lt;b&gt;" + half("：") + "“&amp;";
}

void tst_Collection::punctuation()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(PagePunctuation::markedHtml(text), html);
}

void tst_Collection::pageStyle_data()
{
    // One row per custom property or declaration that the :root block must contain, each followed
    // by ":".
    QTest::addColumn<QString>("declaration");
    // A theme restyles every page by overriding these on :root; renaming one would leave the pages unthemed.
    for (const char *name : {"--paper", "--ink", "--heading", "--accent", "--selection", "--scrollbar-track",
                             "--scrollbar-thumb", "color-scheme"})
        QTest::newRow(name) << QString::fromLatin1(name) + QLatin1Char(':');
}

void tst_Collection::pageStyle()
{
    QFETCH(QString, declaration);
    // QUORVEL_PAGE_CSS is the path of the page style sheet, defined at build time.
    QFile file(QStringLiteral(QUORVEL_PAGE_CSS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString css = QString::fromUtf8(file.readAll());
    // The capture is the body of the first :root block, up to the first closing brace.
    const QRegularExpression root(QStringLiteral(R"(:root\s*\{([^}]*)\})"));
    const QString rootBlock = root.match(css).captured(1);
    QVERIFY2(rootBlock.contains(declaration), qPrintable(rootBlock));
    // The generator's half-width marks need their rule, and text sizes follow the reader's font size.
    QVERIFY(css.contains(QStringLiteral(".%1 {").arg(QLatin1String(PagePunctuation::halfWidthClass))));
    // No font-size is given in px.
    QVERIFY(!QRegularExpression(QStringLiteral(R"(font-size:\s*[\d.]+px)")).match(css).hasMatch());
}

void tst_Collection::check_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("finding");

    // The page that passes every check. Each failing row swaps in a broken copy of it or changes
    // the rows.
    const QByteArray good = StoryCollection::renderPage(StoryCollection::parseStory(goodStory), {}).toUtf8();
    // Row 0 names a.html, which check() always writes for 橡树的使命, so only row 1 and page b.html
    // vary.
    const QStringList rows{"橡树的使命=a.html", "气球=b.html"};
    QTest::newRow("good") << rows << good << "";
    // Rows are numbered from 0 in the report, so the third row is "row 2".
    QTest::newRow("row without page")
        << QStringList{rows.at(0), rows.at(1), "新=c.html"} << good << "row 2 c.html 新: no page c.html";
    QTest::newRow("page without row")
        << QStringList{rows.at(0)} << good << "page b.html: no catalogue row names it";
    QTest::newRow("row without delimiter")
        << QStringList{rows.at(0), rows.at(1), "no delimiter"} << good << "a row needs exactly one \"=\"";
    QTest::newRow("row with two delimiters")
        << QStringList{rows.at(0), "气球=b.html=x"} << good << "a row needs exactly one \"=\"";
    QTest::newRow("row without title")
        << QStringList{rows.at(0), rows.at(1), "=b.html"} << good << "row 2 b.html : a row needs a title";
    // The reader drops every ".html" from the file name and opens stem.html: the check opens that page too.
    QTest::newRow("file name the reader shortens")
        << QStringList{rows.at(0), "气球=b.html.html"} << good << "the reader opens b.html, not b.html.html";
    // Because ".html" removal is case-sensitive, the check looks for b.HTML.html.
    QTest::newRow("extension in capitals")
        << QStringList{rows.at(0), "气球=b.HTML"} << good << "no page b.HTML.html";
    QTest::newRow("title differs") << QStringList{rows.at(0), "风筝=b.html"} << good
                                   << "title \"气球\" differs from the row's \"风筝\"";
    // Two invalid bytes replace the UTF-8 bytes of one character.
    QTest::newRow("not UTF-8") << rows << QByteArray(good).replace("气", "\xff\xfe") << "not valid UTF-8";
    QTest::newRow("no charset") << rows << QByteArray(good).replace("<meta charset=\"utf-8\">", "")
                                << "no <meta charset";
    QTest::newRow("external style sheet")
        << rows << QByteArray(good).replace("</head>", "<link rel=\"stylesheet\" href=\"x.css\"></head>")
        << "refers outside itself";
    QTest::newRow("image") << rows
                           << QByteArray(good).replace("</article>", "<img src=\"/etc/x.png\"></article>")
                           << "refers outside itself";
    QTest::newRow("font url") << rows
                              << QByteArray(good).replace("</style>", "@font-face{src:url(f.ttf)}</style>")
                              << "refers outside itself";
    // A single short sentence stays under the length limit.
    QTest::newRow("too short")
        << rows << StoryCollection::renderPage(StoryCollection::parseStory("气球\n\n短。\n"), {}).toUtf8()
        << "story too short";
}

void tst_Collection::check()
{
    QFETCH(QStringList, rows);
    QFETCH(QByteArray, page);
    QFETCH(QString, finding);
    QTemporaryDir dir;
    // A 120-character story for a.html gives row 0 a valid page in every row.
    put(dir.filePath(QStringLiteral("a.html")),
        StoryCollection::renderPage(
            StoryCollection::parseStory(
                QStringLiteral("橡树的使命\n\n%1\n").arg(QString(120, QChar(0x6728)))),
            {})
            .toUtf8());
    put(dir.filePath(QStringLiteral("b.html")), page);

    QString report;
    QTextStream out(&report);
    // check returns the number of problems and writes its findings to the report.
    const int problems = StoryCollection::check(rows, dir.path(), out);
    out.flush();
    if (finding.isEmpty()) {
        QCOMPARE(problems, 0);
        QVERIFY(report.contains(QStringLiteral("row 1 b.html 气球: ok")));
    } else {
        QVERIFY2(problems > 0, qPrintable(report));
        QVERIFY2(report.contains(finding), qPrintable(report));
    }
}

// First and second are the indices of the top-ranked pair, and least is a lower bound on its
// score.
void tst_Collection::similarity_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<double>("least");

    QTest::newRow("a retold plot ranks first")
        << QStringList{body(fireflyStory), body(carpenterStory), body(fireflyRetold), body(mooncakeStory),
                       body(postmanStory)}
        << 0 << 2 << Similarity::threshold;
    // The third text is the second with "，" and "。" removed and spaces and line breaks added
    // around "块". A score above 0.999 shows those characters are ignored.
    QTest::newRow("punctuation, spaces and line breaks do not count")
        << QStringList{body(carpenterStory), body(mooncakeStory),
                       body(mooncakeStory)
                           .remove(QRegularExpression(QStringLiteral("[，。]")))
                           .replace("块", " 块\n")}
        << 1 << 2 << 0.999;
    // Two characters outside the basic plane are all these texts share: each must count as one letter.
    QTest::newRow("a character outside the basic plane is one character")
        << QStringList{QStringLiteral("𠀀𠀁"), QStringLiteral("甲乙"), QStringLiteral("𠀀𠀁")} << 0 << 2
        << 0.999;
}

void tst_Collection::similarity()
{
    QFETCH(QStringList, texts);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(double, least);
    const QList<Similarity::Pair> ranked = Similarity::rankedPairs(texts);
    // Every unordered pair is ranked, so 5 texts give 10 pairs and 3 give 3.
    QCOMPARE(ranked.size(), texts.size() * (texts.size() - 1) / 2);
    QCOMPARE(ranked.first().first, first);
    QCOMPARE(ranked.first().second, second);
    QVERIFY2(ranked.first().score > least, qPrintable(QString::number(ranked.first().score)));
    // The small margin above 1 allows for floating-point rounding.
    QVERIFY(ranked.first().score <= 1.000001);
    // Every other pair shares nothing but a character here and there.
    QVERIFY2(ranked.at(1).score < 0.1, qPrintable(QString::number(ranked.at(1).score)));
}

void tst_Collection::checkCollection_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("findings");

    const QStringList distinct{fireflyStory, carpenterStory, mooncakeStory, postmanStory};
    QTest::newRow("distinct stories pass") << distinct << QStringList{};
    // The postman story also ends on a stated moral, making 2 of 4, and 50 % still passes.
    QTest::newRow("half of them on a stated moral pass")
        << QStringList{fireflyStory, endingOnMoral(carpenterStory), mooncakeStory, postmanStory}
        << QStringList{};
    // This adds the mooncake story for 3 of 4, which is 75 %, over the 50 % limit.
    QTest::newRow("more than half on a stated moral fail")
        << QStringList{fireflyStory, endingOnMoral(carpenterStory), endingOnMoral(mooncakeStory),
                       postmanStory}
        << QStringList{"stated morals: 3 of 4 stories (75.0 %) end on one, the limit is 50 %: too many"};
    // Files are lettered in source order, so the firefly story is a.html and its retelling c.html.
    QTest::newRow("a retold story fails")
        << QStringList{fireflyStory, carpenterStory, fireflyRetold, mooncakeStory, postmanStory}
        << QStringList{"above the similarity threshold " + QString::number(Similarity::threshold) + ": 1\n",
                       "a.html 萤火虫的灯 ~ c.html 萤火虫不怕黑\n"};
}

void tst_Collection::checkCollection()
{
    QFETCH(QStringList, sources);
    QFETCH(QStringList, findings);
    QTemporaryDir dir;
    QStringList rows;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const auto story = StoryCollection::parseStory(sources.at(i));
        // Index 0 gives a.html, 1 gives b.html, and so on. Each row then names the title parsed
        // from its source.
        const QString fileName = QChar(char16_t(u'a' + i)) + QStringLiteral(".html");
        put(dir.filePath(fileName), StoryCollection::renderPage(story, {}).toUtf8());
        rows << story.title + QLatin1Char('=') + fileName;
    }

    QString report;
    QTextStream out(&report);
    const int problems = StoryCollection::check(rows, dir.path(), out);
    out.flush();
    // Each failing row is expected to add exactly one problem.
    QCOMPARE(problems, findings.isEmpty() ? 0 : 1);
    for (const QString &finding : std::as_const(findings))
        QVERIFY2(report.contains(finding), qPrintable(report));
}

void tst_Collection::moralEnding_data()
{
    using MoralEnding::Ending;
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<Ending>("ending");

    const QString story =
        QStringLiteral("小林每天放学都去河边。小林在那里认识了一位钓鱼的老人，小林总爱问他问题。");
    const QString plain = QStringLiteral("有个孩子每天放学都去河边，在那里认识了一位钓鱼的老人。");
    // Each row is a story paragraph and a last paragraph. The expected ending is the
    // classification of that last paragraph.
    const auto row = [&](const char *name, const QString &before, const QString &last, Ending ending) {
        QTest::newRow(name) << QStringList{before, last} << ending;
    };
    row("general statement", story, "急着要答案的时候，越要先让自己安静下来。", Ending::Moral);
    row("he inside a clause is anyone", story, "帮助别人，最好的时机是在他快要撑不住的时候。", Ending::Moral);
    row("we are the reader", story, "我们每天走过的路，都有人在底下当桥。", Ending::Moral);
    row("a quoted word is not speech", story, "敢问一句“为什么”，学问才真正属于自己。", Ending::Moral);
    // Sixty repeated characters and a stop still count as one line, a moral; the 61-character row
    // below is Long.
    row("sixty letters still one line", story, QString(60, QChar(u'善')) + "。", Ending::Moral);
    row("longer than a line", story, QString(61, QChar(u'善')) + "。", Ending::Long);
    row("speech after a colon", story, "老人笑着说：“慢慢来，路还长。”", Ending::Dialogue);
    row("a quote opens it", story, "“前人种树，后人乘凉。”", Ending::Dialogue);
    row("the next day", story, "第二天，他又早早地来到了河边。", Ending::Narration);
    row("years later", story, "三年以后，那棵小树长成了大树。", Ending::Narration);
    row("he acts", story, "他想了想，把鱼竿收了起来。", Ending::Narration);
    row("a kinship word acts", story, "爸爸站在门口，笑得像个孩子。", Ending::Narration);
    // A name counts as a character acting only when the earlier paragraphs use it. With plain,
    // which never says 小林, the same line is a moral.
    row("the story's own name acts", story, "小林记住了这一课。", Ending::Narration);
    row("a name the story does not use", plain, "小林记住了这一课。", Ending::Moral);
    // No paragraphs at all gives Narration.
    QTest::newRow("no paragraphs") << QStringList{} << Ending::Narration;
}

void tst_Collection::moralEnding()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(MoralEnding::Ending, ending);
    QCOMPARE(MoralEnding::ending(paragraphs), ending);
}

// Shapes lists the detected shapes by name, space-separated, in the order the table in shapes()
// fixes.
void tst_Collection::shapes_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<int>("characters");
    // Which of first person, letter, diary, mostly dialogue, time-skip coda, grown up alike.
    QTest::addColumn<QString>("shapes");

    const QString plain = QStringLiteral("小林每天放学都去河边，在那里认识了一位钓鱼的老人。");
    // Plain has 25 characters including its two marks, so two copies give 50. The title passed in
    // shapes() is not counted.
    QTest::newRow("plain narration") << QStringList{plain, plain} << 50 << "";
    // Spaces and line breaks do not count, punctuation does.
    QTest::newRow("spaces are not characters") << QStringList{QStringLiteral("一 二，\t三。")} << 5 << "";
    QTest::newRow("first person") << QStringList{QStringLiteral("我家门口有棵树。我每天看它，我也画它。")}
                                  << 19 << "first";
    // 我 inside quotation marks is a character speaking, not the narrator.
    QTest::newRow("我 only in speech")
        << QStringList{QStringLiteral("他说：“我来，我去，我看。”")} << 14 << "dialogue";
    // Six characters of salutation plus the 25 of plain give 31.
    QTest::newRow("letter") << QStringList{QStringLiteral("亲爱的小满："), plain} << 31 << "letter";
    QTest::newRow("a colon deep in a long first paragraph is no salutation")
        << QStringList{plain + QStringLiteral("老人说："), plain} << 54 << "";
    // The two date lines count 7 and 8 characters, and with plain twice that makes 65. Only dates
    // opening two paragraphs make a diary.
    QTest::newRow("diary") << QStringList{QStringLiteral("三月五日，晴。") + plain,
                                          QStringLiteral("9月12日，雨。") + plain}
                           << 65 << "diary";
    QTest::newRow("one dated paragraph is no diary")
        << QStringList{QStringLiteral("三月五日，晴。") + plain, plain} << 57 << "";
    QTest::newRow("mostly dialogue") << QStringList{QStringLiteral(
                                            "“你去哪儿？”“河边。”“钓鱼吗？”“看老人钓鱼。”他笑了。")}
                                     << 30 << "dialogue";
    // 25, 11 and 25 give 61. The time skip opens the middle paragraph here, yet it counts as a
    // coda, unlike the opening jump in the next row.
    QTest::newRow("time-skip coda") << QStringList{plain, QStringLiteral("三年后，那棵树开花了。"), plain}
                                    << 61 << "skip";
    QTest::newRow("a jump in time earlier is no coda")
        << QStringList{QStringLiteral("后来，他搬走了。"), plain, plain} << 58 << "";
    // The grown-up paragraph repeats what the first paragraph does at the riverside. The next row,
    // going elsewhere, finds nothing.
    QTest::newRow("grown up, doing the same")
        << QStringList{plain, QStringLiteral("小林长大后也当了老师，每天带着学生去河边。")} << 46 << "alike";
    QTest::newRow("grown up, doing otherwise")
        << QStringList{plain, QStringLiteral("小林长大后去了海边的城市。")} << 38 << "";
}

void tst_Collection::shapes()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(int, characters);
    QFETCH(QString, shapes);
    const StoryShapes::Shape shape = StoryShapes::of({QStringLiteral("题"), paragraphs});
    QCOMPARE(shape.characters, characters);
    QStringList found;
    // The pairs fix the order in which detected shapes are named.
    const std::pair<bool, const char *> named[] = {
        {shape.firstPerson, "first"},       {shape.letter, "letter"},     {shape.diary, "diary"},
        {shape.mostlyDialogue, "dialogue"}, {shape.timeSkipCoda, "skip"}, {shape.grewUpAlike, "alike"}};
    for (const auto &[has, name] : named) {
        if (has)
            found << QLatin1String(name);
    }
    QCOMPARE(found.join(QLatin1Char(' ')), shapes);
}

// An aim holds on its very bound and fails one story past it.
void tst_Collection::shapeGoals()
{
    // A one-paragraph story of the given number of identical characters.
    const auto story = [](int characters) {
        return StoryCollection::Story{QStringLiteral("题"), {QString(characters, QChar(u'字'))}};
    };
    // Twenty stories: 12 of 400 characters (60 %), 2 of 1,300 (10 %), 1 of 150 (5 %), 5 of 600.
    QList<StoryCollection::Story> stories(12, story(400));
    stories << story(1300) << story(1300) << story(150);
    while (stories.size() < 20)
        stories << story(600);
    const auto reportOf = [](const QList<StoryCollection::Story> &collection) {
        QString report;
        QTextStream out(&report);
        StoryShapes::report(collection, out);
        out.flush();
        return report;
    };
    // Every share sits exactly on its bound here: 12/20 = 60 %, 2/20 = 10 %, 1/20 = 5 %. No story
    // is in the first person, so that aim is not met.
    const QString onBounds = reportOf(stories);
    for (const char *line : {"shape: 300 to 499 characters: 12 of 20 (60.0 %), at most 60 %\n",
                             "shape: more than 800 characters: 2 of 20 (10.0 %), at least 10 %\n",
                             "shape: under 200 characters: 1 of 20 (5.0 %), at least 5 %\n",
                             "shape: told in the first person: 0 of 20 (0.0 %), at least 10 %: not met\n"})
        QVERIFY2(onBounds.contains(QLatin1String(line)), qPrintable(onBounds));

    // One more 400-range story gives 13/21 = 61.9 %, over the limit. It also dilutes the short
    // share to 1/21 = 4.8 %.
    stories << story(450);
    const QString past = reportOf(stories);
    QVERIFY2(past.contains(
                 QStringLiteral("shape: 300 to 499 characters: 13 of 21 (61.9 %), at most 60 %: not met")),
             qPrintable(past));
    QVERIFY2(
        past.contains(QStringLiteral("shape: under 200 characters: 1 of 21 (4.8 %), at least 5 %: not met")),
        qPrintable(past));
}

void tst_Collection::premiseIndex_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("findings");

    // A line is an id and four fields, separated by "|": premise, turn, form and ending.
    const QString a = QStringLiteral("a|两家相邻的店铺争抢顾客|诚实的一家反而赢得了人心|叙述|一个动作\n");
    const QString b = QStringLiteral("b|孩子在河边学钓鱼|鱼竿断了才学会等待|第一人称|一句对话\n");
    const QString c = QStringLiteral("c|老船夫逆风行船|船走之字形才能前进|史话|一幅景象\n");
    QTest::newRow("one line a story passes") << a + b + c << QStringList{};
    QTest::newRow("comments and blank lines are skipped")
        << QStringLiteral("# premise index\n\n") + a + b + c << QStringList{};
    QTest::newRow("a story without a line") << a + b << QStringList{"no line for c"};
    // Lines are numbered from 1, so the fourth line here is d.
    QTest::newRow("a line without a story")
        << a + b + c + QStringLiteral("d|一只猫|猫跑了|寓言|留白\n") << QStringList{"line 4: no story d"};
    QTest::newRow("two lines for a story") << a + b + c + b << QStringList{"line 4: b has a line already"};
    // A line with only four fields is reported, and it also leaves story c without a line.
    QTest::newRow("a missing field") << a + b + QStringLiteral("c|老船夫逆风行船|船走之字形|史话\n")
                                     << QStringList{"line 3: 4 fields", "no line for c"};
    // A field that is only a space counts as empty.
    QTest::newRow("an empty field") << a + b + QStringLiteral("c|老船夫逆风行船| |史话|一幅景象\n")
                                    << QStringList{"line 3: an empty field"};
    QTest::newRow("an unknown form") << a + b + QStringLiteral("c|老船夫逆风行船|船走之字形|小说|一幅景象\n")
                                     << QStringList{"line 3: the form \"小说\" is none of"};
    // One plot told in other words, on either side of the index: the premise and the turn both match.
    QTest::newRow("one plot twice")
        << a + b + QStringLiteral("c|两家相邻的店铺争抢生意|诚实的那一家最终赢得了人心|对话|一句对话\n")
        << QStringList{"one plot: a (", "1 pairs on the same premise and turn"};
    // One premise with another turn is another story.
    QTest::newRow("same premise, another turn")
        << a + b + QStringLiteral("c|两家相邻的店铺争抢顾客|两家合伙开了一家更大的店|叙述|一个动作\n")
        << QStringList{};
}

void tst_Collection::premiseIndex()
{
    QFETCH(QString, index);
    QFETCH(QStringList, findings);
    QString report;
    QTextStream out(&report);
    // The stories the index must cover are a, b and c.
    const int problems = PremiseIndex::check(PremiseIndex::parse(index), {"a", "b", "c"}, out);
    out.flush();
    // A row passes only if problems are found exactly when findings are expected.
    QCOMPARE(problems > 0, !findings.isEmpty());
    for (const QString &finding : std::as_const(findings))
        QVERIFY2(report.contains(finding), qPrintable(report));
}

QTEST_APPLESS_MAIN(tst_Collection)
#include "tst_collection.moc"
