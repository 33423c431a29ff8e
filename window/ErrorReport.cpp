// The one error box: what the reader sees when a command fails outside the two reading handlers.
#include "window/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

QString ErrorReport::boxText(const QString &message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void ErrorReport::show(QWidget *owner, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvel"), boxText(message), QMessageBox::Ok,
                    owner);
    box.exec();
}
