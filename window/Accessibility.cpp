// What screen readers need of the reader: the story's page readable, the window a frame, each control named.
#include "Accessibility.h"

#include "AccessibleWidgets.h"
#include "AssistiveTechnology.h"
#include "StoryPane.h"
#include "Unit1.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

namespace {
constexpr char engineSwitch[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";

void installInterfaces()
{
    // Installing it again is harmless: the window and the link are answered the same either way.
    QAccessible::installFactory(AccessibleWidgets::create);
}

// The page control's tabs by the page each one shows: the reading page's tab shows a product name only, which
// says nothing of what the page is for.
void describeTabs(TForm1 &form)
{
    QTabWidget *pages = form.PageControl1;
    pages->setAccessibleName(QStringLiteral("页面"));
    form.TabSheet1->setAccessibleName(QStringLiteral("阅读"));
    form.TabSheet2->setAccessibleName(QStringLiteral("关于"));
    form.TabSheet3->setAccessibleName(QStringLiteral("搜索全部故事"));
    auto *tabs = pages->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!tabs)
        return;
    const int reading = pages->indexOf(form.TabSheet1);
    if (reading >= 0)
        tabs->setAccessibleTabName(reading, pages->tabText(reading) + QStringLiteral(" 阅读"));
    // The tab bar's scroll buttons, which Qt names in English unless its own translations are loaded.
    for (QToolButton *button : tabs->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->accessibleName() == QTabBar::tr("Scroll Left"))
            button->setAccessibleName(QStringLiteral("向左滚动标签"));
        else if (button->accessibleName() == QTabBar::tr("Scroll Right"))
            button->setAccessibleName(QStringLiteral("向右滚动标签"));
    }
}
// The clear buttons of the find and search fields show an icon only.
void describeClearButtons(TForm1 &form)
{
    for (QLineEdit *field : form.findChildren<QLineEdit *>()) {
        for (QToolButton *button :
             field->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->accessibleName().isEmpty())
                button->setAccessibleName(QStringLiteral("清除"));
        }
    }
}
} // namespace

void Accessibility::prepare()
{
    installInterfaces();
    if (!qEnvironmentVariableIsSet(engineSwitch) && AssistiveTechnology::isOn())
        qputenv(engineSwitch, "1");
}

void Accessibility::describe(TForm1 &form)
{
    // Also here, for windows made without prepare(): the window's own interface is made the first time
    // assistive technology asks for it, after this.
    installInterfaces();

    form.ListBox_Name->setAccessibleName(QStringLiteral("标题列表"));
    form.ListBox_Name->setAccessibleDescription(QStringLiteral("选择标题，右侧显示这篇故事"));
    form.WebBrowser1->setAccessibleName(QStringLiteral("故事"));
    // Buttons and the link are named by their text; what they open is said in their description.
    form.Button1->setAccessibleDescription(QStringLiteral("关闭阅读器"));
    form.Button2->setAccessibleDescription(QStringLiteral("在浏览器中打开软件更新的网页"));
    form.Button3->setAccessibleDescription(QStringLiteral("在浏览器中打开在线故事的网站"));
    form.Label1->setAccessibleDescription(QStringLiteral("在浏览器中打开 ") + form.Label1->text() +
                                          QStringLiteral(" 的网页"));
    form.Label2->setAccessibleDescription(QStringLiteral("制作者和网站"));
    describeTabs(form);
    describeClearButtons(form);

    // The status panels keep their text as their name, so a change of notice is announced; their
    // descriptions say which panel is which.
    form.StatusBar1->setAccessibleName(QStringLiteral("状态栏"));
    form.StatusPanel0->setAccessibleDescription(QStringLiteral("提示"));
    form.StatusPanel1->setAccessibleDescription(QStringLiteral("故事篇数"));
}
