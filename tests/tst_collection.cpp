// Story sources become self-contained pages, and the collection check finds every kind of broken collection.
#include "PagePunctuation.h"
#include "StoryCollection.h"

#include <QtTest>

namespace {
const QString goodStory = QStringLiteral("气球\n\n%1\n\n%1\n").arg(QString(60, QChar(0x6545)));

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class tst_Collection : public QObject
{
    Q_OBJECT
private slots:
    void parseStory();
    void badSources_data();
    void badSources();
    void pageIsSelfContained();
    void punctuation_data();
    void punctuation();
    void pageStyle_data();
    void pageStyle();
    void check_data();
    void check();
};

void tst_Collection::parseStory()
{
    const auto story = StoryCollection::parseStory(QStringLiteral("信 仰\r\n\r\n第一段\n接着\n\n\n第二段\n"));
    QCOMPARE(story.title, QStringLiteral("信 仰"));
    QCOMPARE(story.paragraphs, (QStringList{"第一段接着", "第二段"}));
}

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
    const auto story = StoryCollection::parseStory(QStringLiteral("A<b>&\"\n\n<script>x</script>\n"));
    const QString page = StoryCollection::renderPage(story, QStringLiteral("p { color: red; }"));
    QVERIFY(page.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(page.contains(QStringLiteral("<title>A&lt;b&gt;&amp;&quot;</title>")));
    QVERIFY(page.contains(QStringLiteral("<p>&lt;script&gt;x&lt;/script&gt;</p>")));
    QVERIFY(page.contains(QStringLiteral("p { color: red; }")));
}

void tst_Collection::punctuation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    const auto half = [](const QString &mark) {
        return QStringLiteral("<span class=\"half\">%1</span>").arg(mark);
    };
    QTest::newRow("single marks keep their width") << "好，你好。"
                                                   << "好，你好。";
    QTest::newRow("colon before an opening quote") << "说：“好"
                                                   << "说" + half("：") + "“好";
    QTest::newRow("stop before a closing quote") << "好。”"
                                                 << "好" + half("。") + "”";
    QTest::newRow("question mark before a closing quote") << "吗？”"
                                                          << "吗" + half("？") + "”";
    QTest::newRow("closing quote before a stop") << "”。" << half("”") + "。";
    QTest::newRow("closing before opening quote") << "”“" << half("”") + "“";
    QTest::newRow("two opening quotes give up the inner blank") << "“‘书"
                                                                << "“" + half("‘") + "书";
    QTest::newRow("opening then closing keeps both") << "“”"
                                                     << "“”";
    QTest::newRow("three marks in a row") << "吗？”）"
                                          << "吗" + half("？") + half("”") + "）";
    QTest::newRow("stop before an ellipsis") << "。……" << half("。") + "……";
    QTest::newRow("an ellipsis before a closing quote") << "……”"
                                                        << "……”";
    QTest::newRow("a dash before an opening quote") << "——“"
                                                    << "—" + QStringLiteral("—") + half("“");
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
    QTest::addColumn<QString>("declaration");
    // A theme restyles every page by overriding these on :root; renaming one would leave the pages unthemed.
    for (const char *name : {"--paper", "--ink", "--heading", "--accent", "--selection", "--scrollbar-track",
                             "--scrollbar-thumb", "color-scheme"})
        QTest::newRow(name) << QString::fromLatin1(name) + QLatin1Char(':');
}

void tst_Collection::pageStyle()
{
    QFETCH(QString, declaration);
    QFile file(QStringLiteral(QUORVEL_PAGE_CSS));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString css = QString::fromUtf8(file.readAll());
    const QRegularExpression root(QStringLiteral(R"(:root\s*\{([^}]*)\})"));
    const QString rootBlock = root.match(css).captured(1);
    QVERIFY2(rootBlock.contains(declaration), qPrintable(rootBlock));
    // The generator's half-width marks need their rule, and text sizes follow the reader's font size.
    QVERIFY(css.contains(QStringLiteral(".%1 {").arg(QLatin1String(PagePunctuation::halfWidthClass))));
    QVERIFY(!QRegularExpression(QStringLiteral(R"(font-size:\s*[\d.]+px)")).match(css).hasMatch());
}

void tst_Collection::check_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("finding");

    const QByteArray good = StoryCollection::renderPage(StoryCollection::parseStory(goodStory), {}).toUtf8();
    const QStringList rows{"橡树的使命=a.html", "气球=b.html"};
    QTest::newRow("good") << rows << good << "";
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
    QTest::newRow("extension in capitals")
        << QStringList{rows.at(0), "气球=b.HTML"} << good << "no page b.HTML.html";
    QTest::newRow("title differs") << QStringList{rows.at(0), "风筝=b.html"} << good
                                   << "title \"气球\" differs from the row's \"风筝\"";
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
    put(dir.filePath(QStringLiteral("a.html")),
        StoryCollection::renderPage(
            StoryCollection::parseStory(
                QStringLiteral("橡树的使命\n\n%1\n").arg(QString(120, QChar(0x6728)))),
            {})
            .toUtf8());
    put(dir.filePath(QStringLiteral("b.html")), page);

    QString report;
    QTextStream out(&report);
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

QTEST_APPLESS_MAIN(tst_Collection)
#include "tst_collection.moc"
