// Where the program finds what the build compiled into it.
#pragma once

#include <QString>

namespace BuiltInData {
inline QString cataloguePath()
{
    return QStringLiteral(":/catalogue.txt");
}
inline QString skinPath()
{
    return QStringLiteral(":/skin.qss");
}
inline QString iconPath(int size)
{
    return QStringLiteral(":/icons/quorvel-%1.png").arg(size);
}
inline constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};
// Reads a compiled-in UTF-8 text; throws std::runtime_error when it is missing.
QString text(const QString &path);
} // namespace BuiltInData
