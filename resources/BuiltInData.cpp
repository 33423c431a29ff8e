// Where the program finds what the build compiled into it.
#include "BuiltInData.h"

#include <QFile>

#include <stdexcept>

QString BuiltInData::text(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}
