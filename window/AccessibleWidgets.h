// Accessible interfaces for the reader's own widget kinds, which Qt would otherwise describe as plain panes.
#pragma once

#include <QAccessibleWidget>

class ClickableLabel;
class TForm1;

namespace AccessibleWidgets {
// The interface factory for QAccessible::installFactory: the reader's window and its link label; null for
// everything else, which keeps Qt's own interfaces.
QAccessibleInterface *create(const QString &className, QObject *object);
} // namespace AccessibleWidgets

// The main window as a window ("frame" to AT-SPI), so a screen reader announces it by its caption; Qt gives a
// plain top-level QWidget the role of an unnamed pane ("filler").
class FormAccessible final : public QAccessibleWidget
{
public:
    explicit FormAccessible(TForm1 *form);
};

// A label that works as a link is a link to assistive technology, named by its text, with a press action that
// does what a click does.
class LinkLabelAccessible final : public QAccessibleWidget
{
public:
    explicit LinkLabelAccessible(ClickableLabel *label);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    ClickableLabel *label() const;
};
