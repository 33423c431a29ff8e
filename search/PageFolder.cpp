// Reading a story page for the search by the rules that confine the story pane and read the reading record.
#include "PageFolder.h"

#include "StateFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

QString withSeparator(const QString &folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

PageFolder::PageFolder(const QString &folder)
    : m_folder(folder), m_prefix(withSeparator(QFileInfo(folder).canonicalFilePath()))
{
}

PageFolder::Page PageFolder::read(const QString &path) const
{
    // The page's own folder with every link resolved; the page itself stays as it is, so that a link in its
    // place is refused as a link below rather than followed here.
    const QFileInfo page(QDir::cleanPath(path));
    const QString folder = page.absoluteDir().canonicalPath();
    if (folder.isEmpty())
        return {QByteArray(), QStringLiteral("its folder does not exist")};
    const QString real = withSeparator(folder) + page.fileName();
    if (m_prefix.isEmpty() || !real.startsWith(m_prefix, pathCase))
        return {QByteArray(), QStringLiteral("it lies outside the story folder %1 (at %2)")
                                  .arg(QDir::toNativeSeparators(m_folder), QDir::toNativeSeparators(real))};
    try {
        // The path looked at is the path read.
        return {StateFile::readRegularFile(real, largestPage), QString()};
    } catch (const StateFileError &error) {
        return {QByteArray(), QString::fromLocal8Bit(error.what())};
    }
}
