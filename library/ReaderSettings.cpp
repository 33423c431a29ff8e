// The reader's comforts that outlive a run: text size, theme and the place inside each story read.
#include "ReaderSettings.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {
const QString zoomKey = QStringLiteral("zoom");
const QString themeKey = QStringLiteral("theme");
const QString placePrefix = QStringLiteral("place.");

constexpr int placeScale = 10000;

bool isStem(QStringView stem)
{
    return !stem.isEmpty() && stem.size() <= 64 &&
           std::all_of(stem.begin(), stem.end(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

// The shortest text of a place: "1", "0.5", "0.4321". It never takes more bytes than the "1.0000" of earlier
// versions, so rewriting a file never makes its lines longer.
QByteArray placeText(int tenThousandths)
{
    if (tenThousandths >= placeScale)
        return QByteArrayLiteral("1");
    QByteArray digits = QByteArray::number(tenThousandths).rightJustified(4, '0');
    while (digits.endsWith('0'))
        digits.chop(1);
    return "0." + digits;
}

void appendPlaceLine(QByteArray &text, const QString &stem, int tenThousandths)
{
    text += "place.";
    text += stem.toUtf8();
    text += '=';
    text += placeText(tenThousandths);
    text += '\n';
}

// The bytes appendPlaceLine() adds, counted without making them: a save reads the whole file again, so
// reading stays cheap.
qsizetype placeLineBytes(QStringView stem, int tenThousandths)
{
    qsizetype stemBytes = 0;
    for (const QChar c : stem)
        stemBytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    qsizetype textBytes = 1;
    if (tenThousandths < placeScale) {
        int digits = 4;
        for (int rest = tenThousandths; rest % 10 == 0 && digits > 0; rest /= 10)
            --digits;
        textBytes = 2 + digits;
    }
    return placePrefix.size() + stemBytes + 1 + textBytes + 1;
}

// A fraction of a story as kept: four decimals, 0 to 1; nothing for what is not a number.
std::optional<int> tenThousandthsOf(double fraction)
{
    if (!std::isfinite(fraction))
        return std::nullopt;
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * placeScale));
}
} // namespace

ReaderSettings::ReaderSettings(const QString &programDir) : m_file(programDir, fileName(), maxBytes) {}

ReaderSettings::ReaderSettings(StateFile file) : m_file(std::move(file)) {}

// Setting what is already held is no change: an instance that merely shows the size it read must not undo
// another instance's newer size at its next save.
void ReaderSettings::setZoomPercent(int percent)
{
    percent = std::clamp(percent, minZoomPercent, maxZoomPercent);
    if (percent == m_zoomPercent)
        return;
    m_zoomPercent = percent;
    m_zoomChanged = true;
}

void ReaderSettings::setTheme(const QString &theme)
{
    // The key becomes a line of the file, so only a key that reads back as itself is taken.
    if (theme == m_theme || (!theme.isEmpty() && !isStem(theme)))
        return;
    m_theme = theme;
    m_themeChanged = true;
    keepWithinBounds();
}

double ReaderSettings::place(const QString &stem) const
{
    const auto found = m_places.constFind(stem);
    return found == m_places.cend() ? 0.0 : double(found->tenThousandths) / placeScale;
}

void ReaderSettings::setPlace(const QString &stem, double fraction)
{
    const std::optional<int> kept = tenThousandthsOf(fraction);
    if (!isStem(stem) || !kept)
        return;
    // Only a change makes a place newer: a story reopened where it was left keeps its age.
    const auto found = m_places.constFind(stem);
    if (found == m_places.cend() ? *kept == 0 : found->tenThousandths == *kept)
        return;
    putPlace(stem, *kept);
    m_changedPlaces.insert(stem);
    keepWithinBounds();
}

QStringList ReaderSettings::placeStems() const
{
    QStringList stems;
    stems.reserve(qsizetype(m_byAge.size()));
    for (const auto &[age, stem] : m_byAge)
        stems << stem;
    return stems;
}

void ReaderSettings::putPlace(const QString &stem, int tenThousandths)
{
    removePlace(stem);
    if (tenThousandths <= 0)
        return;
    const Place place{tenThousandths, ++m_clock, placeLineBytes(stem, tenThousandths)};
    m_places.insert(stem, place);
    m_byAge.emplace(place.age, stem);
    m_placeBytes += place.lineBytes;
}

void ReaderSettings::removePlace(const QString &stem)
{
    const auto found = m_places.constFind(stem);
    if (found == m_places.cend())
        return;
    m_byAge.erase(found->age);
    m_placeBytes -= found->lineBytes;
    m_places.erase(found);
}

void ReaderSettings::keepWithinBounds()
{
    // The zoom and theme lines take at most some 200 bytes, so dropping places always brings the file within.
    const qsizetype room = maxWrittenBytes - headLines().size();
    while (!m_byAge.empty() && (m_places.size() > maxPlaces || m_placeBytes > room)) {
        // Dropped for want of room, not removed by the reader: another instance may keep it.
        const QString oldest = m_byAge.begin()->second;
        m_changedPlaces.remove(oldest);
        removePlace(oldest);
    }
}

void ReaderSettings::forgetChanges()
{
    m_zoomChanged = false;
    m_themeChanged = false;
    m_changedPlaces.clear();
}

bool ReaderSettings::load()
{
    m_file.sweepStaleTemporaries();
    try {
        decode(m_file.read());
    } catch (const StateFileError &error) {
        m_errorString = QString::fromStdString(error.what());
        return false;
    }
    m_errorString.clear();
    return true;
}

bool ReaderSettings::save()
{
    ReaderSettings merged(m_file);
    try {
        merged.decode(m_file.read());
    } catch (const StateFileError &) {
        // A file that is missing or cannot be read tells nothing newer: this instance's own state is the
        // base.
        merged = *this;
    }
    if (m_zoomChanged)
        merged.m_zoomPercent = m_zoomPercent;
    if (m_themeChanged)
        merged.m_theme = m_theme;
    // This instance's changed places become the newest of the file, in the order they were changed; a
    // changed place that is gone was moved to the top of its story.
    for (const auto &[age, stem] : m_byAge)
        if (m_changedPlaces.contains(stem))
            merged.putPlace(stem, m_places.value(stem).tenThousandths);
    for (const QString &stem : m_changedPlaces)
        if (!m_places.contains(stem))
            merged.removePlace(stem);
    merged.keepWithinBounds();

    try {
        m_file.write(merged.encode());
    } catch (const StateFileError &error) {
        m_errorString = QString::fromStdString(error.what());
        return false;
    }
    *this = std::move(merged);
    forgetChanges();
    m_errorString.clear();
    return true;
}

QByteArray ReaderSettings::headLines() const
{
    QByteArray head = zoomKey.toLatin1() + '=' + QByteArray::number(m_zoomPercent) + '\n';
    if (!m_theme.isEmpty())
        head += themeKey.toLatin1() + '=' + m_theme.toUtf8() + '\n';
    return head;
}

QByteArray ReaderSettings::encode() const
{
    QByteArray text = headLines();
    text.reserve(text.size() + m_placeBytes);
    // Oldest first, so the order of the lines is their age.
    for (const auto &[age, stem] : m_byAge)
        appendPlaceLine(text, stem, m_places.value(stem).tenThousandths);
    Q_ASSERT(text.size() == headLines().size() + m_placeBytes);
    return text;
}

void ReaderSettings::decode(const QByteArray &bytes)
{
    m_zoomPercent = defaultZoomPercent;
    m_theme.clear();
    m_places.clear();
    m_byAge.clear();
    m_placeBytes = 0;
    forgetChanges();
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
                m_zoomPercent = std::clamp(percent, minZoomPercent, maxZoomPercent);
        } else if (key == themeKey) {
            if (isStem(value))
                m_theme = value.toString();
        } else if (key.startsWith(placePrefix)) {
            const QStringView stem = key.mid(placePrefix.size());
            const std::optional<int> kept = tenThousandthsOf(value.toDouble(&ok));
            // A later line for the same story is its newer place, whatever its value.
            if (ok && kept && isStem(stem))
                putPlace(stem.toString(), *kept);
        }
    }
    keepWithinBounds();
}
