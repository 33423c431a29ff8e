// Reading UTF-8 text files: the one way the reader, its built-in data and the collection tool read text.
#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>

#include <stdexcept>

namespace TextFile {

namespace {
// Stateless, so that a character cut off at the end is an error rather than bytes held back for more.
QString decoded(const QByteArray &bytes, bool &valid)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    valid = !decoder.hasError();
    return text;
}
} // namespace

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    bool valid = false;
    QString text = decoded(bytes, valid);
    if (!valid)
        return std::nullopt;
    return text;
}

QString readUtf8(const QString &path, InvalidBytes invalid)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    bool valid = false;
    QString text = decoded(file.readAll(), valid);
    if (!valid && invalid == InvalidBytes::Refuse)
        throw std::runtime_error(path.toStdString() + " is not valid UTF-8");
    return text;
}

} // namespace TextFile
