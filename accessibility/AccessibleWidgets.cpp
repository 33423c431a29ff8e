// Accessible interfaces for the reader's own widget kinds, which Qt would otherwise describe as plain panes.
#include "accessibility/AccessibleWidgets.h"

#include <QLabel>

QAccessibleInterface *AccessibleWidgets::create(const QString &className, QObject *object)
{
    // Qt asks with each class name of the object's hierarchy in turn, most derived first, and its own factory
    // answers before this one for its own classes: only the reader's classes are ours to answer.
    const QMetaObject *kind = object->metaObject();
    if (!object->isWidgetType() || className != QLatin1String(kind->className()))
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (kind->superClass() == &QWidget::staticMetaObject && widget->isWindow())
        return new WindowAccessible(widget);
    if (auto *label = qobject_cast<QLabel *>(widget); label && kind->indexOfSignal("clicked()") >= 0)
        return new LinkLabelAccessible(label);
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
