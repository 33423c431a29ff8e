// Stands in for the system's browser in tests of the link commands: records every address it is handed.
// Installed with QDesktopServices::setUrlHandler for the schemes a test clicks.
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class AddressCatcher : public QObject
{
    Q_OBJECT
public:
    QStringList addresses;
public slots:
    void open(const QUrl &url) { addresses << url.toString(QUrl::FullyEncoded); }
};
