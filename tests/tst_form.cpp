// The main window as the reader first meets it: caption, controls, layout, focus, tab order and Exit.
#include "ConfiguredCatalogue.h"
#include "FormDriver.h"
#include "ProgramFolder.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "window/ErrorReport.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QWebEngineView>
#include <QtTest>

namespace {
// True when the focus is the control itself or a widget inside it, such as an inner widget of the
// web view. A null focus is false.
bool within(const QWidget *focus, const QWidget *control)
{
    return focus && (focus == control || control->isAncestorOf(focus));
}
} // namespace

// Each test builds its own form over a fresh ProgramFolder.
class tst_Form : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void captionAndTexts();
    void titleList();
    void storedLayout();
    void scaledToLine_data();
    void scaledToLine();
    void fixedCentredWindow();
    void focusAndTabOrder();
    void windowIsMadeOnce();
    void exitCloses_data();
    void exitCloses();
    void errorBoxText_data();
    void errorBoxText();
};

void tst_Form::init()
{
    QUORVEL_WINDOW_TEST_INIT();
}

// A form with no record and no pick: the first tab is current, and the second status panel is
// still empty.
void tst_Form::captionAndTexts()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QCOMPARE(form.windowTitle(), QStringLiteral("Quorvel1.0.20131109"));
    QCOMPARE(form.Edit_SoftVer, QStringLiteral("1.0.20131109"));
    QCOMPARE(ProductCode, QStringLiteral("Tamblix"));
    QCOMPARE(form.Button1->text(), QStringLiteral("退出"));
    QCOMPARE(form.Button2->text(), QStringLiteral("软件更新"));
    QCOMPARE(form.Button3->text(), QStringLiteral("在线故事"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Pellicora"));
    QCOMPARE(form.Label1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(form.Label1->palette().color(QPalette::WindowText), QColor(0xFF, 0x00, 0xFF));
    QCOMPARE(form.PageControl1->count(), 3);
    QCOMPARE(form.PageControl1->tabText(0), QStringLiteral("Lumatel"));
    QCOMPARE(form.PageControl1->tabText(1), QStringLiteral("搜索"));
    QCOMPARE(form.PageControl1->tabText(2), QStringLiteral("关于"));
    QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
    QVERIFY(form.Label2->text().contains(QStringLiteral(" ")));
    QVERIFY(!form.StatusPanel0->text().isEmpty());
    QCOMPARE(form.StatusPanel1->text(), QString());
}

// The list follows the configured catalogue in order. ListBox_List is compared with the
// catalogue's rows, not its titles. The fixed counts and titles hold only for the shipped
// collection.
void tst_Form::titleList()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    const ConfiguredCatalogue configured = ConfiguredCatalogue::read();
    const int last = int(configured.titles.size()) - 1;
    QCOMPARE(form.ListBox_Name->count(), configured.titles.size());
    QCOMPARE(form.ListBoxPath.size(), configured.titles.size());
    QCOMPARE(form.ListBox_List.size(), configured.rows.size());
    QCOMPARE(form.ListBox_Name->item(0)->text(), configured.titles.first());
    QCOMPARE(form.ListBoxPath.first(), configured.stems.first());
    QCOMPARE(form.ListBox_Name->item(last)->text(), configured.titles.last());
    QCOMPARE(form.ListBoxPath.last(), configured.stems.last());
    // The shipped collection's own first and last titles.
    if (ConfiguredCatalogue::isShipped) {
        QCOMPARE(form.ListBox_Name->count(), 916);
        QCOMPARE(form.ListBoxPath.size(), 916);
        QCOMPARE(form.ListBox_List.size(), 917);
        QCOMPARE(form.ListBox_Name->item(0)->text(), QStringLiteral("生命的感染"));
        QCOMPARE(form.ListBoxPath.first(), QStringLiteral("chapter1964"));
        QCOMPARE(form.ListBox_Name->item(915)->text(), QStringLiteral("让我们感恩吧，而不是乞求"));
        QCOMPARE(form.ListBoxPath.last(), QStringLiteral("chapter2879"));
    }
    // No row is selected before a pick, sorting is off so the catalogue order stays, and only one
    // row can be selected at a time.
    QCOMPARE(form.ListBox_Name->selectedRow(), -1);
    QVERIFY(!form.ListBox_Name->isSortingEnabled());
    QCOMPARE(form.ListBox_Name->selectionMode(), QAbstractItemView::SingleSelection);
}

void tst_Form::storedLayout()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    // The set-up installs the CJK face whose 13-pixel text line is the 19 pixels the layout was drawn for.
    QCOMPARE(QFontMetrics(form.font()).height(), 19);
    QCOMPARE(form.size(), QSize(798, 611));
    QCOMPARE(form.Button1->geometry(), QRect(715, 561, 75, 25));
    QCOMPARE(form.Button2->geometry(), QRect(625, 561, 75, 25));
    QCOMPARE(form.Button3->geometry(), QRect(536, 561, 75, 25));
    QCOMPARE(form.PageControl1->geometry(), QRect(0, 0, 798, 561));
    QCOMPARE(form.ListBox_Name->geometry(), QRect(0, 0, 193, 524));
    QCOMPARE(form.WebBrowser1->geometry(), QRect(199, 0, 588, 522));
    QCOMPARE(form.StatusBar1->geometry(), QRect(0, 592, 798, 19));
    QCOMPARE(form.Label1->pos(), QPoint(32, 565));
    // Rows are one text line high, so the list shows as many titles as it was drawn for.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Each probe sits mid-row: row 10 is tested at y = 10 × 19 + 9 = 199, inside its band of 190
    // to 208. Rows past a small catalogue's end are skipped.
    for (int row : {0, 1, 10, 20}) {
        if (row < ProgramFolder::titleCount())
            QCOMPARE(form.ListBox_Name->indexAt(QPoint(20, row * 19 + 9)).row(), row);
    }
}

// In these rows each coordinate and size is scaled by lineHeight / 19 and rounded to nearest. For
// a 23-pixel line, 611 × 23 / 19 = 739.6 becomes 740, and 199 × 23 / 19 = 240.9 becomes 241.
void tst_Form::scaledToLine_data()
{
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("pane");
    QTest::newRow("as drawn") << 19 << QRect(0, 0, 798, 611) << QRect(199, 0, 588, 522);
    QTest::newRow("larger face") << 23 << QRect(0, 0, 966, 740) << QRect(241, 0, 712, 632);
    QTest::newRow("150 % screen") << 28 << QRect(0, 0, 1176, 900) << QRect(293, 0, 867, 769);
    QTest::newRow("smaller face") << 17 << QRect(0, 0, 714, 547) << QRect(178, 0, 526, 467);
}

// Both the whole window and the story pane's rectangle are checked against the same line height.
void tst_Form::scaledToLine()
{
    QFETCH(int, lineHeight);
    QFETCH(QRect, window);
    QFETCH(QRect, pane);
    QCOMPARE(TForm1::scaledToLine(QRect(0, 0, 798, 611), lineHeight), window);
    QCOMPARE(TForm1::scaledToLine(QRect(199, 0, 588, 522), lineHeight), pane);
}

// Equal minimum and maximum sizes fix the window's size; it can be minimised but not maximised.
void tst_Form::fixedCentredWindow()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QVERIFY(form.x() >= desktop.left());
    QVERIFY(form.y() >= desktop.top());
    // Centring is checked only when the desktop is wide enough. One pixel of slack allows for an
    // odd difference in widths.
    if (desktop.width() >= form.width())
        QVERIFY(qAbs(form.geometry().center().x() - desktop.center().x()) <= 1);
}

void tst_Form::focusAndTabOrder()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(FormDriver::showActive(form));
    // Exit holds the focus first, so six Tab presses go around to it again.
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    // The pane joins once the window has painted and the engine has started.
    QTRY_VERIFY(form.WebBrowser1->isVisible());

    // Tab visits the visible controls in the stored order, and only those.
    const QList<QWidget *> order{form.Button2,     form.PageControl1, form.ListBox_Name,
                                 form.WebBrowser1, form.Button3,      form.Button1};
    // within() is used because focus can land in a child of the expected control. The failure
    // message names the expected control and the widget that actually holds the focus.
    for (QWidget *expected : order) {
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY2(within(QApplication::focusWidget(), expected),
                     qPrintable(expected->objectName() + " / " +
                                (QApplication::focusWidget()
                                     ? QApplication::focusWidget()->metaObject()->className() + QString(" ") +
                                           QApplication::focusWidget()->parentWidget()->objectName()
                                     : QString("none"))));
    }
    // Shift+Tab goes back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTRY_VERIFY(within(QApplication::focusWidget(), form.Button3));
    // Gaining focus by Tab picks nothing and records nothing.
    QCOMPARE(form.ListBox_Name->selectedRow(), -1);
    // Tabbing through writes no record.
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_Form::windowIsMadeOnce()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("3"));
    TForm1 form(folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The native id and the QWindow are captured once the window is first exposed.
    const WId shown = form.winId();
    const QWindow *handle = form.windowHandle();
    // Through the engine's start and the story's first paint, the reader sees one window that stays.
    QTRY_STORY_SHOWN(form, folder, 3);
    QTRY_VERIFY(form.WebBrowser1->isVisible());
    QTest::qWait(500);
    // After the pane has joined and a further 500 ms, both must be the same, so the window was
    // never recreated.
    QCOMPARE(form.windowHandle(), handle);
    QCOMPARE(form.winId(), shown);
}

void tst_Form::exitCloses_data()
{
    QTest::addColumn<int>("key");
    // 0 stands for a mouse click; the other rows press that key on the focused Exit button.
    QTest::newRow("click") << 0;
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("enter") << int(Qt::Key_Return);
}

void tst_Form::exitCloses()
{
    QFETCH(int, key);
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(FormDriver::showActive(form));
    QTRY_COMPARE(QApplication::focusWidget(), form.Button1);
    if (key == 0)
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    else
        QTest::keyClick(form.Button1, Qt::Key(key));
    QTRY_VERIFY(!form.isVisible());
    // Closing by Exit writes no record.
    QCOMPARE(folder.record(), QByteArray("<no record>"));
}

void tst_Form::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Rows compare the message's last character with the full stop. '!' (0x21) sits below '.'
    // (0x2E) and is left alone, while '7' (0x37), letters and Chinese sit above it and get a full
    // stop. An empty message stays empty.
    QTest::newRow("letter gets a full stop") << "cannot open"
                                             << "cannot open.";
    QTest::newRow("full stop kept") << "done."
                                    << "done.";
    QTest::newRow("below the full stop") << "really!"
                                         << "really!";
    QTest::newRow("digit is above it") << "error 7"
                                       << "error 7.";
    QTest::newRow("Chinese is above it") << "失败"
                                         << "失败.";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_Form::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // boxText is static and is checked without a window.
    QCOMPARE(ErrorReport::boxText(message), shown);
}

QUORVEL_WINDOW_TEST_MAIN(tst_Form)
#include "tst_form.moc"
