// Accessible interfaces for the reader's own widget kinds, which Qt would otherwise describe as plain panes.
#include "accessibility/AccessibleWidgets.h"

#include <QLabel>

namespace {
// The class names of the reader's window and of its link labels, as the window gives them.
QStringList &windowClasses()
{
    static QStringList classes;
    return classes;
}
QStringList &linkClasses()
{
    static QStringList classes;
    return classes;
}
} // namespace

void AccessibleWidgets::answerFor(const QString &windowClass, const QString &linkClass)
{
    if (!windowClasses().contains(windowClass))
        windowClasses() << windowClass;
    if (!linkClasses().contains(linkClass))
        linkClasses() << linkClass;
}

QAccessibleInterface *AccessibleWidgets::create(const QString &className, QObject *object)
{
    // Qt asks about every object that assistive technology may reach, the web engine's own among them, whose
    // types the program cannot look into: only the class name is read until it names one of ours.
    if (windowClasses().contains(className))
        return new WindowAccessible(static_cast<QWidget *>(object));
    if (linkClasses().contains(className))
        return new LinkLabelAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

// The name stays Qt's own for a window: its caption, followed as it changes.
WindowAccessible::WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

LinkLabelAccessible::LinkLabelAccessible(QLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

QLabel *LinkLabelAccessible::label() const
{
    return static_cast<QLabel *>(widget());
}

QString LinkLabelAccessible::text(QAccessible::Text kind) const
{
    // A plain widget's interface has no name without an accessible name; a link is named by what it shows.
    if (kind == QAccessible::Name && label()->accessibleName().isEmpty())
        return label()->text();
    return QAccessibleWidget::text(kind);
}

QAccessible::State LinkLabelAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
}

QStringList LinkLabelAccessible::actionNames() const
{
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void LinkLabelAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        QMetaObject::invokeMethod(label(), "clicked");
    else
        QAccessibleWidget::doAction(actionName);
}
