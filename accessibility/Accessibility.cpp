// What screen readers need of the reader: the story's page readable, the window a frame, every control named.
#include "accessibility/Accessibility.h"

#include "accessibility/AccessibleWidgets.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

namespace {
void installInterfaces()
{
    // Installing it again is harmless: the window and the link are answered the same either way.
    QAccessible::installFactory(AccessibleWidgets::create);
}
} // namespace

void Accessibility::prepare()
{
    installInterfaces();
#ifdef Q_OS_LINUX
    // Measured: with no assistive technology on, the switch costs nothing at start, on a pick or in memory.
    constexpr char engineSwitch[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    if (!qEnvironmentVariableIsSet(engineSwitch))
        qputenv(engineSwitch, "1");
#endif
}

void Accessibility::nameInnerControls(QWidget *window)
{
    // Also here, for windows made without prepare(): the window's own interface is made the first time
    // assistive technology asks for it, after this.
    installInterfaces();
    // The tab bars' scroll buttons, which Qt names in English unless its own translations are loaded.
    for (QTabBar *tabs : window->findChildren<QTabBar *>()) {
        for (QToolButton *button : tabs->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->accessibleName() == QTabBar::tr("Scroll Left"))
                button->setAccessibleName(QStringLiteral("向左滚动标签"));
            else if (button->accessibleName() == QTabBar::tr("Scroll Right"))
                button->setAccessibleName(QStringLiteral("向右滚动标签"));
        }
    }
    // The clear buttons of the find and search fields show an icon only.
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        for (QToolButton *button :
             field->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->accessibleName().isEmpty())
                button->setAccessibleName(QStringLiteral("清除"));
        }
    }
}
