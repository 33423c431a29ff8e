// Accessible interfaces for the reader's own widget kinds, which Qt would otherwise describe as plain panes.
#pragma once

#include <QAccessibleWidget>

class QLabel;

namespace AccessibleWidgets {
// The classes the factory answers for: windowClass, a top-level widget made straight from QWidget, and
// linkClass, a QLabel with a clicked() signal.
void answerFor(const QString &windowClass, const QString &linkClass);
// The interface factory for QAccessible::installFactory: the classes given to answerFor(); null for
// everything else, which keeps Qt's own interfaces.
QAccessibleInterface *create(const QString &className, QObject *object);
} // namespace AccessibleWidgets

// A top-level plain widget as a window ("frame" to AT-SPI), so a screen reader announces it by its caption;
// Qt gives a plain top-level QWidget the role of an unnamed pane ("filler").
class WindowAccessible final : public QAccessibleWidget
{
public:
    explicit WindowAccessible(QWidget *window);
};

// A label with a clicked() signal (the reader's link label) is a link to assistive technology, named by its
// text, with a press action that does what a click does.
class LinkLabelAccessible final : public QAccessibleWidget
{
public:
    explicit LinkLabelAccessible(QLabel *label);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QLabel *label() const;
};
