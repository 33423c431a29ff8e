// Where the program finds what the build compiled into it.
#include "BuiltInData.h"

#include "TextFile.h"

QString BuiltInData::text(const QString &path)
{
    return TextFile::readUtf8(path);
}
