// The window's icon in every size the desktop asks for, and the skin that gives the window its look.
#include "ProgramFolder.h"
#include "SkinData.h"
#include "Unit1.h"

#include <QApplication>
#include <QtTest>

class tst_IconAndSkin : public QObject
{
    Q_OBJECT
private slots:
    void iconAndSkin();
    void missingSkinKeepsPlainLook();
};

void tst_IconAndSkin::iconAndSkin()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    for (int size : {16, 24, 32, 48, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    QVERIFY(form.SkinData1.active());
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QListWidget")));
}

void tst_IconAndSkin::missingSkinKeepsPlainLook()
{
    qApp->setStyleSheet(QString());
    SkinData missing(QStringLiteral(":/no-such-skin.qss"));
    QVERIFY(!missing.activate());
    QVERIFY(!missing.active());
    QCOMPARE(qApp->styleSheet(), QString());
}

QUORVEL_WINDOW_TEST_MAIN(tst_IconAndSkin)
#include "tst_iconandskin.moc"
