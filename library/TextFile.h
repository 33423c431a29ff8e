// Reading UTF-8 text files: the one way the reader, its built-in data and the collection tool read text.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace TextFile {

// Bytes decoded as UTF-8; std::nullopt when they are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

// What readUtf8 does with bytes that are not UTF-8.
enum class InvalidBytes {
    Replace, // each becomes U+FFFD: the reader shows what it can of its own compiled-in data
    Refuse,  // throw: the collection tool must not turn a broken source into a page
};

// The whole file decoded as UTF-8. Throws std::runtime_error naming the file when it cannot be read, or when
// it is not valid UTF-8 and invalid is Refuse.
QString readUtf8(const QString &path, InvalidBytes invalid = InvalidBytes::Replace);

} // namespace TextFile
