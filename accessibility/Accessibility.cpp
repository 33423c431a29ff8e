// What screen readers need of the reader: the story's page readable, the window a frame, every control named.
#include "accessibility/Accessibility.h"

#include "accessibility/AccessibilityLog.h"
#include "accessibility/AccessibleWidgets.h"
#include "accessibility/SessionBusCheck.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTabBar>
#include <QToolButton>

#include <optional>

namespace {
constexpr char busVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// The session bus address to give back once Qt's bridge has been made without it; set only while the bus is
// kept from the bridge.
std::optional<QByteArray> heldBusAddress;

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
    // Qt's bridge asks the session bus as the window is made and waits for its answers without a limit of
    // ours; a bus that takes connections and never answers (a stopped daemon, say) would keep the window from
    // ever showing. No assistive technology can reach the reader through such a bus, so the bridge is then
    // made without one.
    if (SessionBusCheck::check() == SessionBusCheck::Result::Silent) {
        heldBusAddress = qgetenv(busVariable);
        qCInfo(lcAccessibility)
            << "the session bus did not answer in time; accessibility is off for this run:"
            << *heldBusAddress;
        qputenv(busVariable, "disabled:");
    }
#endif
}

void Accessibility::settle()
{
    if (!heldBusAddress)
        return;
    // The bridge is made now, while the bus is hidden from it, and what the reader starts later (the system's
    // browser for a link) gets the session's bus as it was.
    QAccessible::isActive();
    if (heldBusAddress->isEmpty())
        qunsetenv(busVariable);
    else
        qputenv(busVariable, *heldBusAddress);
    heldBusAddress.reset();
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
