// The settings file: what a save writes for what was read, a file grown past what is written, and the state
// kept when the file cannot be written.
#include "ReaderSettings.h"

#include <QtTest>

namespace {
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool putBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A stem distinct for each index below 36^digits.
QString stemOf(const QString &prefix, int index, int digits)
{
    return prefix + QString::number(index, 36).rightJustified(digits, u'0');
}
} // namespace

class tst_ReaderSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void writtenAsRead_data();
    void writtenAsRead();
    void oversizedFile_data();
    void oversizedFile();

private:
    QString settingsPath() const { return QDir(m_dir->path()).filePath(ReaderSettings::fileName()); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ReaderSettings::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_ReaderSettings::writtenAsRead_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("written"); // by a save that changed nothing

    QTest::newRow("missing file") << QByteArray("<none>") << QByteArray("zoom=100\n");
    // Earlier versions sorted the places by stem and wrote four decimals: that order is taken as their age.
    QTest::newRow("earlier version's file")
        << QByteArray("zoom=125\ntheme=night\nplace.chapter1965=0.4321\nplace.chapter1970=1.0000\n"
                      "place.chapter1999=0.5000\n")
        << QByteArray("zoom=125\ntheme=night\nplace.chapter1965=0.4321\nplace.chapter1970=1\n"
                      "place.chapter1999=0.5\n");
    QTest::newRow("places keep the order of their lines")
        << QByteArray("place.b=0.2\nzoom=90\nplace.a=0.1\nplace.c=0.3\n")
        << QByteArray("zoom=90\nplace.b=0.2\nplace.a=0.1\nplace.c=0.3\n");
    QTest::newRow("a place given twice stands where its last line stands")
        << QByteArray("place.a=0.1\nplace.b=0.2\nplace.a=0.3\n")
        << QByteArray("zoom=100\nplace.b=0.2\nplace.a=0.3\n");
    QTest::newRow("a later top of the story removes the place")
        << QByteArray("place.a=0.1\nplace.b=0.2\nplace.a=0\n") << QByteArray("zoom=100\nplace.b=0.2\n");
    QTest::newRow("values to four decimals, within 0 to 1")
        << QByteArray("place.a=0.43216\nplace.b=.5\nplace.c=1e-1\nplace.d=7\nplace.e=-1\nplace.f=0.00004\n"
                      "place.g=nan\nplace.h=inf\nplace.i=0.0001\n")
        << QByteArray("zoom=100\nplace.a=0.4322\nplace.b=0.5\nplace.c=0.1\nplace.d=1\nplace.i=0.0001\n");
    QTest::newRow("zoom within its range, the last line wins")
        << QByteArray("zoom=20\nzoom=400\n") << QByteArray("zoom=300\n");
    QTest::newRow("line breaks and blanks of an editor")
        << QByteArray("zoom = 125\r\n\r\n  place.a = 0.5 \r\ntheme=night\r\n")
        << QByteArray("zoom=125\ntheme=night\nplace.a=0.5\n");
    QTest::newRow("stems and themes in Chinese") << QByteArray("theme=夜间\nplace.第一篇=0.25\n")
                                                 << QByteArray("zoom=100\ntheme=夜间\nplace.第一篇=0.25\n");
    QTest::newRow("what cannot be taken is dropped")
        << QByteArray("zoom=huge\n\xff\xfe\ntheme=../../x\nplace.=2\n=\nplace.a b=0.5\nplace.a/b=0.5\n"
                      "place.x=half\nwindow=big\n" +
                      QByteArray("place.") + QByteArray(65, 'a') + "=0.5\n")
        << QByteArray("zoom=100\n");
}

// What a save writes for a file it read and did not change: every line it could take, in its order, each
// value in its shortest form, so that rewriting never makes the file longer.
void tst_ReaderSettings::writtenAsRead()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, written);
    if (stored != "<none>")
        QVERIFY(putBytes(settingsPath(), stored));
    ReaderSettings settings(m_dir->path());
    QCOMPARE(settings.load(), stored != "<none>");
    QVERIFY(settings.save());
    QCOMPARE(fileBytes(settingsPath()), written);
}

void tst_ReaderSettings::oversizedFile_data()
{
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("stemPrefix");
    QTest::addColumn<int>("stemDigits");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("change"); // "zoom", "old place" or "new place"

    // The collection as earlier versions wrote it: nothing is lost.
    QTest::newRow("every story of the collection")
        << 916 << "chapter" << 4 << QByteArray("0.4321") << "new place";
    // 19,500 short lines fill 253 KB, just under the read limit; earlier versions rewrote each "1" as
    // "1.0000" and wrote a file the next start could not read.
    for (const QString &change :
         {QStringLiteral("zoom"), QStringLiteral("old place"), QStringLiteral("new place")})
        QTest::addRow("19,500 short places, %s changed", qPrintable(change))
            << 19500 << "x" << 3 << QByteArray("1") << change;
    // Stems of 64 Chinese characters: the byte bound, not the number of places, decides what is kept.
    QTest::newRow("long stems in Chinese")
        << 1200 << QString(60, u'篇') << 4 << QByteArray("0.4321") << "old place";
}

// A file grown past what the reader writes: read, one change, save, read back. Everything is kept that fits;
// the file is well under the read limit; what is kept is the newest, the change among it.
void tst_ReaderSettings::oversizedFile()
{
    QFETCH(int, places);
    QFETCH(QString, stemPrefix);
    QFETCH(int, stemDigits);
    QFETCH(QByteArray, value);
    QFETCH(QString, change);

    QStringList stems;
    QByteArray stored = "zoom=125\ntheme=night\n";
    for (int i = 0; i < places; ++i) {
        stems << stemOf(stemPrefix, i, stemDigits);
        stored += "place." + stems.last().toUtf8() + '=' + value + '\n';
    }
    QVERIFY(stored.size() <= ReaderSettings::maxBytes);
    QVERIFY(putBytes(settingsPath(), stored));

    ReaderSettings settings(m_dir->path());
    QVERIFY(settings.load());
    QString changed;
    if (change == QLatin1String("zoom")) {
        settings.setZoomPercent(90);
    } else {
        changed = change == QLatin1String("old place") ? stems.first() : QStringLiteral("new");
        settings.setPlace(changed, 0.25);
        stems.removeOne(changed);
        stems << changed;
    }
    QVERIFY(settings.save());

    const QByteArray written = fileBytes(settingsPath());
    QVERIFY2(written.size() <= ReaderSettings::maxWrittenBytes, QByteArray::number(written.size()));
    ReaderSettings again(m_dir->path());
    QVERIFY(again.load());
    QCOMPARE(again.zoomPercent(), change == QLatin1String("zoom") ? 90 : 125);
    QCOMPARE(again.theme(), QStringLiteral("night"));
    const QStringList kept = again.placeStems();
    QVERIFY(!kept.isEmpty());
    QCOMPARE(kept, stems.mid(stems.size() - kept.size()));
    if (kept.size() < stems.size()) {
        // Dropped only for want of room: one more line would pass a bound.
        const QByteArray next =
            "place." + stems.at(stems.size() - kept.size() - 1).toUtf8() + '=' + value + '\n';
        QVERIFY(kept.size() == ReaderSettings::maxPlaces ||
                written.size() + next.size() > ReaderSettings::maxWrittenBytes);
    }
    for (const QString &stem : kept)
        QCOMPARE(again.place(stem), stem == changed ? 0.25 : value.toDouble());
    // What was read back is what is written again.
    QVERIFY(again.save());
    QCOMPARE(fileBytes(settingsPath()), written);
}

QTEST_APPLESS_MAIN(tst_ReaderSettings)
#include "tst_readersettings.moc"
