// The link commands: the exact address each hands to the system, once per click, following the version text.
#include "AddressCatcher.h"
#include "BuildValues.h"
#include "ProgramFolder.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QDesktopServices>
#include <QtTest>

class tst_Links : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void exactAddresses_data();
    void exactAddresses();
    void versionTextFollows();

private:
    // Stands in for the system's browser: each http or https open is recorded in its addresses
    // list.
    AddressCatcher m_catcher;
};

void tst_Links::init()
{
    QUORVEL_WINDOW_TEST_INIT();
    // One test object runs every test function, so the list is cleared before each one.
    m_catcher.addresses.clear();
    // QDesktopServices::openUrl for these schemes now calls the catcher's "open" slot instead of
    // the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
}

void tst_Links::cleanup()
{
    // Unset after every test, so the handlers never outlive the catcher's test function.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void tst_Links::exactAddresses_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("address");
    // Each address joins a host with a qq query that ends in the version text Tamblix1.0.20131109.
    const QString maker = BuildValues::makerHost();
    QTest::newRow("software update") << "Button2"
                                     << "http://" + maker + "/?qq=Tamblix1.0.20131109";
    QTest::newRow("online stories") << "Button3"
                                    << "http://" + BuildValues::storyHost() + "/?qq=Tamblix1.0.20131109";
    QTest::newRow("sibling product") << "Label1"
                                     << "http://" + maker + "/Links/Go.asp?ID=Mw&qq=Tamblix1.0.20131109";
}

void tst_Links::exactAddresses()
{
    QFETCH(QString, control);
    QFETCH(QString, address);
    ProgramFolder folder;
    TForm1 form(folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *widget = form.findChild<QWidget *>(control);
    QVERIFY(widget);

    // Two clicks must give exactly two equal entries: one open per click, no more.
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(m_catcher.addresses, QStringList{address});
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(m_catcher.addresses, (QStringList{address, address}));
    // Nothing else changed: no story, no record.
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_Links::versionTextFollows()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    // The handlers are called directly on a form that is never shown; each of the three addresses
    // must end with qq=Tamblix2.0.1.
    form.Edit_SoftVer = QStringLiteral("2.0.1");
    form.Button2Click();
    form.Button3Click();
    form.Label1Click();
    QCOMPARE(m_catcher.addresses.size(), 3);
    for (const QString &address : std::as_const(m_catcher.addresses))
        QVERIFY2(address.endsWith(QStringLiteral("qq=Tamblix2.0.1")), qPrintable(address));
    // The caption follows the same one text.
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel") + BuildValues::versionString());
}

QUORVEL_WINDOW_TEST_MAIN(tst_Links)
#include "tst_links.moc"
