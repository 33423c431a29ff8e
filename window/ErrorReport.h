// The one error box: what the reader sees when a command fails outside the two reading handlers.
#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace ErrorReport {
// The message as the box shows it: a full stop is appended when the last character comes after "." in code
// order.
QString boxText(const QString &message);

// Shows the modal error box, captioned with the application title, and returns when the reader dismisses it.
void show(QWidget *owner, const QString &message);

// Runs a command; a failure that escapes it is shown in the error box and the program carries on.
template <typename Command> void run(QWidget *owner, Command &&command)
{
    try {
        std::forward<Command>(command)();
    } catch (const std::exception &error) {
        show(owner, QString::fromUtf8(error.what()));
    }
}
} // namespace ErrorReport
