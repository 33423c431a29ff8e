// Text-splitting helper used by the catalogue loader.
#pragma once

#include <QString>
#include <QStringList>

// Splits text at every occurrence of delimiter. With a one-character delimiter every piece but the last keeps
// the delimiter at its end ("a=b" gives "a=" and "b"); an empty text gives no pieces at all.
QStringList SplitByDelimiter(const QString &text, const QString &delimiter);
