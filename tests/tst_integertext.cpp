// The string-to-integer rule that the reading record's text must satisfy.
#include "IntegerText.h"

#include <QtTest>

class tst_IntegerText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void toInt32Throws();
};

// Valid rows carry the expected value; invalid rows carry 0 as filler, and the test never reads
// it.
void tst_IntegerText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("digit") << "7" << true << 7;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("last title") << "915" << true << 915;
    QTest::newRow("leading spaces") << "  7" << true << 7;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus") << "-1" << true << -1;
    QTest::newRow("leading zeros") << "007" << true << 7;
    // Hex is accepted after $, 0x, 0X, x or X, with digits in either case.
    QTest::newRow("dollar hex") << "$A" << true << 10;
    QTest::newRow("0x") << "0x7" << true << 7;
    QTest::newRow("0X") << "0X1f" << true << 31;
    QTest::newRow("x") << "x10" << true << 16;
    QTest::newRow("X") << "XfF" << true << 255;
    // Hex is read as a 32-bit pattern, so FFFFFFFF gives -1 and 80000000 gives the lowest int.
    QTest::newRow("eight F is -1") << "$FFFFFFFF" << true << -1;
    QTest::newRow("hex high bit") << "$80000000" << true << int(0x80000000u);
    // Leading zeros do not count toward the eight hex digits, while $100000000, with nine
    // significant digits, is rejected.
    QTest::newRow("hex leading zeros do not count") << "$000000000000000A" << true << 10;
    QTest::newRow("minus hex negates the pattern") << "-$A" << true << -10;
    // The pattern 0x80000000 is already the lowest int, and negating it wraps back to the same
    // value.
    QTest::newRow("minus hex wraps") << "-$80000000" << true << int(0x80000000u);
    QTest::newRow("spaces then sign then hex") << "  -0x1" << true << -1;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    // Written as -2147483647 - 1 because 2147483648 does not fit in an int before the minus is
    // applied.
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("long zeros then max") << "0000000002147483647" << true << 2147483647;

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("spaces alone") << "   " << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("prefix alone") << "$" << false << 0;
    QTest::newRow("0x alone") << "0x" << false << 0;
    QTest::newRow("sign and prefix alone") << "+0X" << false << 0;
    // Nothing may follow the digits; only leading ASCII spaces are allowed, so tabs, no-break and
    // ideographic spaces fail.
    QTest::newRow("line break after") << "7\r\n" << false << 0;
    QTest::newRow("space after") << "7 " << false << 0;
    QTest::newRow("space after sign") << "- 7" << false << 0;
    QTest::newRow("two signs") << "+-7" << false << 0;
    QTest::newRow("tab before") << "\t7" << false << 0;
    QTest::newRow("ideographic space before") << QString::fromUtf8("\u30007") << false << 0;
    QTest::newRow("no-break space before") << QString::fromUtf8("\u00a07") << false << 0;
    QTest::newRow("full-width digit") << QString::fromUtf8("\uff17") << false << 0;
    QTest::newRow("over int max") << "2147483648" << false << 0;
    QTest::newRow("under int min") << "-2147483649" << false << 0;
    QTest::newRow("far over") << "99999999999999999999" << false << 0;
    QTest::newRow("nine hex digits") << "$100000000" << false << 0;
    QTest::newRow("bad hex digit") << "$G" << false << 0;
    QTest::newRow("decimal with hex digit") << "7a" << false << 0;
    QTest::newRow("decimal point") << "7.0" << false << 0;
    QTest::newRow("hash prefix") << "#7" << false << 0;
    // A leading zero does not switch to octal: "010" reads as ten.
    QTest::newRow("octal-looking is decimal") << "010" << true << 10;
}

void tst_IntegerText::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // parseInt32 signals rejection with an empty optional, so the value is compared only when the
    // row is valid.
    const std::optional<qint32> parsed = parseInt32(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid)
        QCOMPARE(*parsed, value);
}

void tst_IntegerText::toInt32Throws()
{
    // toInt32 allows the same leading spaces, but it throws ConversionError where parseInt32 would
    // return nothing.
    QCOMPARE(toInt32(u"  12"), 12);
    QVERIFY_THROWS_EXCEPTION(ConversionError, toInt32(u"12\r\n"));
}

QTEST_APPLESS_MAIN(tst_IntegerText)
#include "tst_integertext.moc"
