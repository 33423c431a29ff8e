// The settings file: what a save writes for what was read, a file grown past what is written, two instances
// sharing the file, and the state kept when the file cannot be written.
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

// Applies changes written as lines of the file: "zoom=125", "theme=night", "theme=" for the default,
// "place.a=0.5", "place.a=0" to move back to the top.
void change(ReaderSettings &settings, const QByteArray &lines)
{
    for (const QByteArray &line : lines.split('\n')) {
        const auto equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals));
        const QString value = QString::fromUtf8(line.mid(equals + 1));
        if (key == QLatin1String("zoom"))
            settings.setZoomPercent(value.toInt());
        else if (key == QLatin1String("theme"))
            settings.setTheme(value);
        else
            settings.setPlace(key.mid(6), value.toDouble());
    }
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
    void twoInstances_data();
    void twoInstances();
    void refusedUserFolderKeepsTheStateInMemory();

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

void tst_ReaderSettings::twoInstances_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("first");  // changes of the instance that saves first
    QTest::addColumn<QByteArray>("second"); // changes of the instance that saves next
    QTest::addColumn<QByteArray>("merged");

    QTest::newRow("size from one, place from the other")
        << QByteArray("zoom=100\n") << QByteArray("zoom=125") << QByteArray("place.a=0.5")
        << QByteArray("zoom=125\nplace.a=0.5\n");
    QTest::newRow("the same key: the later save wins")
        << QByteArray("zoom=100\n") << QByteArray("theme=night\nzoom=125") << QByteArray("theme=eyecare")
        << QByteArray("zoom=125\ntheme=eyecare\n");
    QTest::newRow("theme back to the default by one, a place by the other")
        << QByteArray("zoom=100\ntheme=night\nplace.a=0.5\n") << QByteArray("theme=")
        << QByteArray("place.b=0.25") << QByteArray("zoom=100\nplace.a=0.5\nplace.b=0.25\n");
    QTest::newRow("a place moved to the top by one stays gone")
        << QByteArray("place.a=0.5\nplace.b=0.6\n") << QByteArray("place.a=0") << QByteArray("place.c=0.7")
        << QByteArray("zoom=100\nplace.b=0.6\nplace.c=0.7\n");
    QTest::newRow("places changed by both: newest in the order of the saves")
        << QByteArray("place.a=0.1\nplace.b=0.2\nplace.c=0.3\n") << QByteArray("place.b=0.4\nplace.a=0.5")
        << QByteArray("place.b=0.6") << QByteArray("zoom=100\nplace.c=0.3\nplace.a=0.5\nplace.b=0.6\n");
    // A size stepped away and back is a change, though it ends where it was read.
    QTest::newRow("a change back to the value read still wins")
        << QByteArray("zoom=100\n") << QByteArray("zoom=125") << QByteArray("zoom=110\nzoom=100")
        << QByteArray("zoom=100\n");
    // Showing what was read, as the window does at start, changes nothing.
    QTest::newRow("setting what was read is no change")
        << QByteArray("zoom=100\nplace.a=0.5\n") << QByteArray("zoom=125\nplace.a=0.75")
        << QByteArray("zoom=100\ntheme=\nplace.a=0.5") << QByteArray("zoom=125\nplace.a=0.75\n");
    QTest::newRow("no file at first") << QByteArray("<none>") << QByteArray("zoom=125")
                                      << QByteArray("place.a=0.5") << QByteArray("zoom=125\nplace.a=0.5\n");
}

// Two instances on one file, each read before either saves: each save keeps what the other saved, and a later
// save of the first with nothing new undoes none of the second's changes.
void tst_ReaderSettings::twoInstances()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, merged);
    if (stored != "<none>")
        QVERIFY(putBytes(settingsPath(), stored));
    ReaderSettings one(m_dir->path());
    ReaderSettings other(m_dir->path());
    one.load();
    other.load();
    change(one, first);
    QVERIFY(one.save());
    change(other, second);
    QVERIFY(other.save());
    QCOMPARE(fileBytes(settingsPath()), merged);
    QVERIFY(one.save());
    QCOMPARE(fileBytes(settingsPath()), merged);
    // Each instance now holds what the file holds.
    QCOMPARE(one.encode(), merged);
    QCOMPARE(other.encode(), merged);
}

// A per-user folder that leads elsewhere is refused: the reader's changes live on in memory for the run, and
// each failure names the path it tried.
void tst_ReaderSettings::refusedUserFolderKeepsTheStateInMemory()
{
#ifdef Q_OS_UNIX
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(putBytes(elsewhere.filePath(ReaderSettings::fileName()), "zoom=200\n"));
    const QString userDir = home.filePath(QStringLiteral("quorvel"));
    QVERIFY(QFile::link(elsewhere.path(), userDir));
    const QString perUserPath = QDir(userDir).filePath(ReaderSettings::fileName());
    ReaderSettings settings(StateFile(m_dir->path(), ReaderSettings::fileName(), ReaderSettings::maxBytes,
                                      userDir, [](const QString &) { return false; }));
    QCOMPARE(settings.writePath(), perUserPath);
    QVERIFY(!settings.load());
    QVERIFY2(settings.errorString().startsWith(QStringLiteral("cannot read ") + perUserPath),
             qPrintable(settings.errorString()));
    QCOMPARE(settings.zoomPercent(), ReaderSettings::defaultZoomPercent);
    settings.setZoomPercent(125);
    settings.setPlace(QStringLiteral("chapter1965"), 0.5);
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!settings.save());
        QVERIFY2(settings.errorString().startsWith(QStringLiteral("cannot write ") + perUserPath +
                                                   QStringLiteral(": the folder ")),
                 qPrintable(settings.errorString()));
        QVERIFY2(settings.errorString().contains(QStringLiteral("symbolic link")),
                 qPrintable(settings.errorString()));
        QCOMPARE(settings.zoomPercent(), 125);
        QCOMPARE(settings.place(QStringLiteral("chapter1965")), 0.5);
    }
    QCOMPARE(fileBytes(elsewhere.filePath(ReaderSettings::fileName())), QByteArray("zoom=200\n"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ReaderSettings::fileName()});
#else
    QSKIP("needs symbolic links");
#endif
}

QTEST_APPLESS_MAIN(tst_ReaderSettings)
#include "tst_readersettings.moc"
