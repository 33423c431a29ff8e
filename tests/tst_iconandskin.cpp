// The window's icon in every size the desktop asks for, and the skin that gives the window its look in every
// theme.
#include "BrokenConnections.h"
#include "FormDriver.h"
#include "ProgramFolder.h"
#include "look/SkinData.h"
#include "look/Theme.h"
#include "pane/FindBar.h"
#include "pane/StoryPane.h"
#include "window/Unit1.h"

#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QtTest>

namespace {
// Writes a rectangle as "x,y WxH", so a rect at 4,8 sized 120 by 20 reads "4,8 120x20"; geometry
// lists then compare as plain strings, and a failure shows which item moved.
QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Where everything of the window is and how large, as a reader would measure it on the screen.
QStringList geometry(TForm1 &form)
{
    QStringList places;
    QListWidget *list = form.ListBox_Name;
    // Rows 0, 1 and the last one cover both ends of the list, so a theme that changed row heights
    // would shift the last row's rectangle.
    for (int row : {0, 1, list->count() - 1})
        places << QStringLiteral("row %1: ").arg(row) + describe(list->visualItemRect(list->item(row)));
    QTabBar *tabs = form.PageControl1->tabBar();
    for (int tab = 0; tab < tabs->count(); ++tab)
        places << QStringLiteral("tab %1: ").arg(tab) + describe(tabs->tabRect(tab));
    for (QWidget *control : std::initializer_list<QWidget *>{
             form.Label1, form.Label2, form.PageControl1, form.TabSheet1, form.ListBox_Name, form.WebBrowser1,
             form.StatusBar1, form.StatusPanel0, form.StatusPanel1, form.Button1, form.Button2, form.Button3})
        places << control->objectName() + QStringLiteral(": ") + describe(control->geometry());
    // Only the size hint is recorded, placed at the origin, so the find bar's preferred size is
    // compared wherever it sits.
    places << QStringLiteral("find bar: ") +
                  describe(QRect(QPoint(), form.WebBrowser1->findBar()->sizeHint()));
    return places;
}
} // namespace

class tst_IconAndSkin : public QObject
{
    Q_OBJECT
private slots:
    void init() { BrokenConnections::failTheTest(); }
    void iconAndSkin();
    void missingSkinKeepsPlainLook();
    void themesChangeColoursOnly();
};

void tst_IconAndSkin::iconAndSkin()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    const QList<QSize> sizes = form.windowIcon().availableSizes();
    // These six square sizes must each be present among the icon's sizes.
    for (int size : {16, 24, 32, 48, 128, 256})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
    QVERIFY(form.SkinData1.active());
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("QListWidget")));
}

void tst_IconAndSkin::missingSkinKeepsPlainLook()
{
    // The style sheet is cleared first, so the final comparison shows that a failed activate()
    // added nothing.
    qApp->setStyleSheet(QString());
    // The resource path names no file, so activate() must return false and leave the skin
    // inactive.
    SkinData missing(QStringLiteral(":/no-such-skin.qss"));
    QVERIFY(!missing.activate(Theme::byKey(QString())));
    QVERIFY(!missing.active());
    QCOMPARE(qApp->styleSheet(), QString());
}

void tst_IconAndSkin::themesChangeColoursOnly()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QVERIFY(FormDriver::showActive(form));
    // Taken before any theme is applied; since the loop ends with "day", the same reference is
    // checked again after the other themes.
    const QStringList day = geometry(form);
    for (const QString &key : {QStringLiteral("eyecare"), QStringLiteral("night"), QStringLiteral("day")}) {
        const Theme &theme = Theme::byKey(key);
        form.applyTheme(key);
        QCOMPARE(geometry(form), day);
        // The skin colours the window and the pane's menu alike.
        QCOMPARE(form.ListBox_Name->palette().color(QPalette::Base),
                 theme.skin.value(QStringLiteral("field")));
        // The unique_ptr owns the menu; ensurePolished() applies the style before the palette is
        // read, so the colours are the skin's.
        std::unique_ptr<QMenu> menu(form.WebBrowser1->createMenu());
        menu->ensurePolished();
        QCOMPARE(menu->palette().color(menu->backgroundRole()), theme.skin.value(QStringLiteral("field")));
        QCOMPARE(menu->palette().color(menu->foregroundRole()), theme.skin.value(QStringLiteral("text")));
    }
}

QUORVEL_WINDOW_TEST_MAIN(tst_IconAndSkin)
#include "tst_iconandskin.moc"
