// Accessible interfaces for the reader's own widget kinds, which Qt would otherwise describe as plain panes.
#include "AccessibleWidgets.h"

#include "ClickableLabel.h"
#include "Unit1.h"

QAccessibleInterface *AccessibleWidgets::create(const QString &className, QObject *object)
{
    // Qt asks with each class name of the object's hierarchy in turn, most derived first.
    if (className == QLatin1String("TForm1"))
        return new FormAccessible(static_cast<TForm1 *>(object));
    if (className == QLatin1String("ClickableLabel"))
        return new LinkLabelAccessible(static_cast<ClickableLabel *>(object));
    return nullptr;
}

// The name stays Qt's own for a window: its caption, followed as it changes.
FormAccessible::FormAccessible(TForm1 *form) : QAccessibleWidget(form, QAccessible::Window) {}

LinkLabelAccessible::LinkLabelAccessible(ClickableLabel *label) : QAccessibleWidget(label, QAccessible::Link)
{
}

ClickableLabel *LinkLabelAccessible::label() const
{
    return static_cast<ClickableLabel *>(widget());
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
        emit label()->clicked();
    else
        QAccessibleWidget::doAction(actionName);
}
