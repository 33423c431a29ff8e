// The text-splitting helper, the catalogue loader, the UTF-8 file reader and the catalogue compiled into the
// program, which is the configured one; the shipped collection's own rows when it is the shipped one.
#include "BuiltInData.h"
#include "Catalogue.h"
#include "ConfiguredCatalogue.h"
#include "TextFile.h"
#include "Unit_Zorith_Function.h"

#include <QtTest>

class tst_Catalogue : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void readRow_data();
    void readRow();
    void load_data();
    void load();
    void readUtf8_data();
    void readUtf8();
    void builtInCatalogue();
    void shippedCatalogue();
    void storyPath_data();
    void storyPath();
};

// The expected pieces show that every piece but the last keeps its delimiter, that a trailing
// delimiter leaves an empty last piece, and that an empty text gives no pieces at all rather than
// one empty piece.
void tst_Catalogue::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QStringList>("pieces");

    QTest::newRow("empty text") << ""
                                << "=" << QStringList();
    QTest::newRow("no delimiter") << "abc"
                                  << "=" << QStringList{"abc"};
    QTest::newRow("pieces keep the delimiter") << "a=b=c"
                                               << "=" << QStringList{"a=", "b=", "c"};
    QTest::newRow("empty last piece") << "x="
                                      << "=" << QStringList{"x=", ""};
    QTest::newRow("leading delimiter") << "=x"
                                       << "=" << QStringList{"=", "x"};
    QTest::newRow("catalogue row") << "气球=chapter1965.html"
                                   << "=" << QStringList{"气球=", "chapter1965.html"};
    // An empty delimiter never matches, so the whole text comes back as a single piece.
    QTest::newRow("empty delimiter is never found") << "a=b"
                                                    << "" << QStringList{"a=b"};
    // Longer delimiters cut at position p - L + 1 and drop p + L - 1 characters.
    QTest::newRow("two-character delimiter") << "a==b"
                                             << "==" << QStringList{"a", "b"};
    // Beside the two-character row, where the delimiter is simply dropped, "ab---c" giving "a" and
    // "c" shows a three-character delimiter also loses the "b" before it.
    QTest::newRow("three-character delimiter") << "ab---c"
                                               << "---" << QStringList{"a", "c"};
}

void tst_Catalogue::split()
{
    QFETCH(QString, text);
    QFETCH(QString, delimiter);
    QFETCH(QStringList, pieces);
    QCOMPARE(SplitByDelimiter(text, delimiter), pieces);
}

// The delimiters column is the count of "=" in the row, and the stem is the file name with every
// ".html" removed.
void tst_Catalogue::readRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<int>("delimiters");

    QTest::newRow("catalogue row") << "气球=chapter1965.html" << true << "气球"
                                   << "chapter1965.html"
                                   << "chapter1965" << 1;
    // A row without "=" is not read at all, so readRow gives no value and the other columns go
    // unchecked.
    QTest::newRow("no delimiter") << "气球" << false << ""
                                  << ""
                                  << "" << 0;
    QTest::newRow("empty row") << "" << false << ""
                               << ""
                               << "" << 0;
    // The reader takes the second piece, which keeps the second "=", and the title loses every "=".
    QTest::newRow("two delimiters") << "a=b.html=c" << true << "a"
                                    << "b.html="
                                    << "b=" << 2;
    // The removal repeats and is case-sensitive: "x.html.html" becomes "x", while "y.HTML" keeps
    // its extension.
    QTest::newRow("every .html removed") << "a=x.html.html" << true << "a"
                                         << "x.html.html"
                                         << "x" << 1;
    QTest::newRow("extension case kept") << "a=y.HTML" << true << "a"
                                         << "y.HTML"
                                         << "y.HTML" << 1;
    // A row is read as soon as it has a "=", even when nothing stands before it.
    QTest::newRow("empty title") << "=z.html" << true << ""
                                 << "z.html"
                                 << "z" << 1;
}

void tst_Catalogue::readRow()
{
    QFETCH(QString, row);
    QFETCH(bool, read);
    QFETCH(QString, title);
    QFETCH(QString, fileName);
    QFETCH(QString, stem);
    QFETCH(int, delimiters);
    const std::optional<Catalogue::Row> got = Catalogue::readRow(row);
    // Presence must match the read column first, because the field comparisons below only mean
    // something for a row that was read.
    QCOMPARE(got.has_value(), read);
    if (!got)
        return;
    QCOMPARE(got->title, title);
    QCOMPARE(got->fileName, fileName);
    QCOMPARE(got->stem, stem);
    QCOMPARE(got->delimiters, delimiters);
}

// Load skips the first row of its input, which is why every row list here begins with a row that
// never appears in the results.
void tst_Catalogue::load_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("stems");

    QTest::newRow("no rows") << QStringList() << QStringList() << QStringList();
    QTest::newRow("one row is never listed")
        << QStringList{"橡树的使命=chapter1963.html"} << QStringList() << QStringList();
    QTest::newRow("two rows list the second")
        << QStringList{"橡树的使命=chapter1963.html", "生命的感染=chapter1964.html"}
        << QStringList{"生命的感染"} << QStringList{"chapter1964"};
    QTest::newRow("inner spaces kept")
        << QStringList{"r0=chapter0.html", "生 存 游 戏=chapter2080.html", "鹦　鹉=chapter2044.html"}
        << QStringList{"生 存 游 戏", "鹦　鹉"} << QStringList{"chapter2080", "chapter2044"};
    // Duplicate titles are all kept, each beside its own stem, so the two output lists stay
    // index-parallel.
    QTest::newRow("same title, own stems")
        << QStringList{"r0=c.html", "富翁和狼=chapter1980.html", "气球=chapter1965.html",
                       "富翁和狼=chapter2033.html"}
        << QStringList{"富翁和狼", "气球", "富翁和狼"}
        << QStringList{"chapter1980", "chapter1965", "chapter2033"};
    QTest::newRow("every .html removed, case-sensitive")
        << QStringList{"r0=c.html", "a=x.html.html", "b=y.HTML"} << QStringList{"a", "b"}
        << QStringList{"x", "y.HTML"};
    // A row without "=" has no file: it is left out of both lists so they stay parallel.
    QTest::newRow("row without delimiter skipped")
        << QStringList{"r0=c.html", "no delimiter here", "气球=chapter1965.html", ""} << QStringList{"气球"}
        << QStringList{"chapter1965"};
}

void tst_Catalogue::load()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, stems);
    QStringList gotTitles;
    QStringList gotStems;
    // Load writes its results into the two lists it is given; they start empty here.
    Catalogue::load(rows, gotTitles, gotStems);
    QCOMPARE(gotTitles, titles);
    QCOMPARE(gotStems, stems);
}

// The refuse column chooses InvalidBytes::Refuse over InvalidBytes::Replace; an error row names
// text the thrown message must contain.
void tst_Catalogue::readUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("text") << QByteArray("气球=a.html\r\n") << true << "气球=a.html\r\n"
                          << "";
    // The three leading bytes are the UTF-8 byte-order mark, which the reader drops.
    QTest::newRow("byte-order mark dropped") << QByteArray("\xef\xbb\xbf气球") << true << "气球"
                                             << "";
    QTest::newRow("empty file") << QByteArray() << true << ""
                                << "";
    // Under Replace, each of the two invalid bytes becomes one U+FFFD and reading succeeds.
    QTest::newRow("invalid bytes replaced") << QByteArray("a\xff\xfe") << false << "a\uFFFD\uFFFD"
                                            << "";
    QTest::newRow("invalid bytes refused") << QByteArray("a\xff\xfe") << true << ""
                                           << "is not valid UTF-8";
    // A multi-byte character cut short at the end of the file counts as invalid too.
    QTest::newRow("cut in the middle of a character refused") << QByteArray("\xe6\xb0") << true << ""
                                                              << "is not valid UTF-8";
}

void tst_Catalogue::readUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, refuse);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rows.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const auto invalid = refuse ? TextFile::InvalidBytes::Refuse : TextFile::InvalidBytes::Replace;
    // A throw passes only when the row expects an error whose text is in the message; returning
    // normally passes only when no error is expected.
    try {
        QCOMPARE(TextFile::readUtf8(path, invalid), text);
        QVERIFY2(error.isEmpty(), "no error thrown");
    } catch (const std::runtime_error &thrown) {
        QVERIFY2(!error.isEmpty() && QString::fromStdString(thrown.what()).contains(error), thrown.what());
    }
    // A missing file throws whichever invalid-bytes mode is used, here the default argument.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             TextFile::readUtf8(dir.filePath(QStringLiteral("missing.txt"))));
}

void tst_Catalogue::builtInCatalogue()
{
    // The program holds the configured catalogue's rows as they are, and lists its titles in their order.
    const ConfiguredCatalogue configured = ConfiguredCatalogue::read();
    // The rows come from the text compiled into the program, not from any file beside it.
    const QStringList rows = Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath()));
    QVERIFY(!configured.rows.isEmpty());
    // The size and first-row checks fail before the whole-list comparison, so a mismatch reports a
    // count or a single row first.
    QCOMPARE(rows.size(), configured.rows.size());
    QCOMPARE(rows.at(0), configured.rows.at(0));
    QCOMPARE(rows, configured.rows);

    QStringList titles;
    QStringList stems;
    Catalogue::load(rows, titles, stems);
    QCOMPARE(titles.size(), configured.titles.size());
    QCOMPARE(stems.size(), configured.titles.size());
    QCOMPARE(titles, configured.titles);
    QCOMPARE(stems, configured.stems);
}

void tst_Catalogue::shippedCatalogue()
{
    // The counts below hold only for the shipped collection, so any other configured catalogue
    // skips this test.
    if (!ConfiguredCatalogue::isShipped)
        QSKIP("built with another catalogue");
    const QStringList rows = Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath()));
    QCOMPARE(rows.size(), 917);
    QCOMPARE(rows.at(0), QStringLiteral("橡树的使命=chapter1963.html"));

    QStringList titles;
    QStringList stems;
    Catalogue::load(rows, titles, stems);
    // The 917 rows give 916 titles because load never lists the first row, which the check on
    // 橡树的使命 confirms.
    QCOMPARE(titles.size(), 916);
    QCOMPARE(stems.size(), 916);
    QCOMPARE(titles.first(), QStringLiteral("生命的感染"));
    QCOMPARE(titles.last(), QStringLiteral("让我们感恩吧，而不是乞求"));
    QVERIFY(!titles.contains(QStringLiteral("橡树的使命")));
    QCOMPARE(titles.at(11), QStringLiteral("信 仰"));
    QCOMPARE(titles.at(80), QStringLiteral("鹦　鹉"));
    QCOMPARE(titles.at(116), QStringLiteral("生 存 游 戏"));
    QCOMPARE(titles.at(183), QStringLiteral("猴子的经典实验之一道德的起源"));
    // This title occurs more than once; indexOf and lastIndexOf pick its first and last rows, each
    // with its own stem.
    QCOMPARE(stems.at(titles.indexOf(QStringLiteral("富翁和狼"))), QStringLiteral("chapter1980"));
    QCOMPARE(stems.at(titles.lastIndexOf(QStringLiteral("富翁和狼"))), QStringLiteral("chapter2033"));

    // Rows run without a gap from chapter1963 to chapter2879; titles are 1 to 14 characters, never padded.
    QHash<QString, int> occurrences;
    for (int i = 0; i < titles.size(); ++i) {
        // Stems follow titles one to one: index 0 is chapter1964 and index 915 is chapter2879.
        QCOMPARE(stems.at(i), QStringLiteral("chapter%1").arg(1964 + i));
        const QString &title = titles.at(i);
        QVERIFY2(title.size() >= 1 && title.size() <= 14, qPrintable(title));
        QVERIFY2(title.trimmed() == title, qPrintable(title));
        ++occurrences[title];
    }
    int repeated = 0;
    int thrice = 0;
    // A bool adds as 0 or 1, so repeated counts titles seen more than once and thrice counts those
    // seen exactly three times.
    for (int n : std::as_const(occurrences)) {
        repeated += n > 1;
        thrice += n == 3;
    }
    QCOMPARE(repeated, 15);
    QCOMPARE(thrice, 2);
}

void tst_Catalogue::storyPath_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << "/opt/reader"
                            << "/opt/reader/txt/chapter1964.html";
    // Joining a root that already ends in "/" must not double the separator.
    QTest::newRow("drive root keeps one separator") << "C:/"
                                                    << "C:/txt/chapter1964.html";
}

void tst_Catalogue::storyPath()
{
    QFETCH(QString, programDir);
    QFETCH(QString, path);
    QCOMPARE(Catalogue::storyPath(programDir, QStringLiteral("chapter1964")), path);
}

QTEST_APPLESS_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
