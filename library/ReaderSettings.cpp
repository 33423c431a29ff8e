// The reader's comforts that outlive a run: text size, theme and the place inside each story read.
#include "ReaderSettings.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {
const QString zoomKey = QStringLiteral("zoom");
const QString themeKey = QStringLiteral("theme");
const QString placePrefix = QStringLiteral("place.");

bool isStem(QStringView stem)
{
    return !stem.isEmpty() && stem.size() <= 64 &&
           std::all_of(stem.begin(), stem.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}
} // namespace

ReaderSettings::ReaderSettings(const QString &programDir) : m_file(programDir, fileName(), maxBytes) {}

ReaderSettings::ReaderSettings(StateFile file) : m_file(std::move(file)) {}

void ReaderSettings::setZoomPercent(int percent)
{
    m_zoomPercent = std::clamp(percent, minZoomPercent, maxZoomPercent);
}

void ReaderSettings::setPlace(const QString &stem, double fraction)
{
    if (!isStem(stem) || !std::isfinite(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= 0.0)
        m_places.remove(stem);
    else
        m_places.insert(stem, fraction);
}

bool ReaderSettings::load()
{
    m_file.sweepStaleTemporaries();
    try {
        decode(m_file.read());
        return true;
    } catch (const StateFileError &) {
        return false;
    }
}

bool ReaderSettings::save() const
{
    try {
        m_file.write(encode());
        return true;
    } catch (const StateFileError &) {
        return false;
    }
}

QByteArray ReaderSettings::encode() const
{
    QString text = zoomKey + u'=' + QString::number(m_zoomPercent) + u'\n';
    if (!m_theme.isEmpty())
        text += themeKey + u'=' + m_theme + u'\n';
    // Sorted, so the same state always writes the same file.
    QStringList stems = m_places.keys();
    stems.sort();
    for (const QString &stem : std::as_const(stems))
        text += placePrefix + stem + u'=' + QString::number(m_places.value(stem), 'f', 4) + u'\n';
    return text.toUtf8();
}

void ReaderSettings::decode(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        const auto equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        bool ok = false;
        if (key == zoomKey) {
            const int percent = value.toInt(&ok);
            if (ok)
                setZoomPercent(percent);
        } else if (key == themeKey) {
            if (isStem(value))
                m_theme = value.toString();
        } else if (key.startsWith(placePrefix)) {
            const double fraction = value.toDouble(&ok);
            if (ok)
                setPlace(key.mid(placePrefix.size()).toString(), fraction);
        }
    }
}
