// The engine's start-up switches: ours join the user's, and the user's own choice of the mode stands.
#include "startup/WebEngineSetup.h"

#include <QtTest>

class tst_EngineSetup : public QObject
{
    Q_OBJECT
private slots:
    void switches_data();
    void switches();
};

void tst_EngineSetup::switches_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("none given") << QByteArray() << QByteArray("--enable-low-end-device-mode");
    QTest::newRow("only spaces") << QByteArray("  ") << QByteArray("--enable-low-end-device-mode");
    QTest::newRow("others kept") << QByteArray("--disable-gpu --disable-logging")
                                 << QByteArray(
                                        "--disable-gpu --disable-logging --enable-low-end-device-mode");
    // The engine lets the enabling switch win whatever the order, so ours must stay out.
    QTest::newRow("user switches the mode off") << QByteArray("--disable-gpu --disable-low-end-device-mode")
                                                << QByteArray("--disable-gpu --disable-low-end-device-mode");
    QTest::newRow("user switches it on, once")
        << QByteArray(" --enable-low-end-device-mode ") << QByteArray("--enable-low-end-device-mode");
}

void tst_EngineSetup::switches()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, expected);
    QCOMPARE(WebEngineSetup::withEngineSwitches(user), expected);
}

QTEST_GUILESS_MAIN(tst_EngineSetup)
#include "tst_enginesetup.moc"
