// Normalised texts laid end to end for fast scanning, with what is needed to show their original form.
#include "Corpus.h"

#include <algorithm>

// The frequency table holds one counter for each of the 65536 UTF-16 units, so any unit indexes it
// directly.
Corpus::Corpus() : m_frequency(0x10000, 0)
{
    // With a leading 0, entry i always spans m_starts[i] up to the next start minus its
    // terminator.
    m_starts.append(0);
}

void Corpus::append(int key, QStringView original, TextNormaliser::Result normalised)
{
    // U+0000 ends every entry; one inside a text would only split it.
    normalised.text.replace(QChar(0), QChar(u' '));
    for (QChar c : normalised.text)
        ++m_frequency[c.unicode()];
    m_text += normalised.text;
    m_text += QChar(0);
    m_starts.append(m_text.size());
    m_keys.append(key);
    m_originals.append(original == normalised.text ? QString() : original.toString());
    m_maps.append(std::move(normalised.map));
}

QStringView Corpus::normalised(qsizetype entry) const
{
    const qsizetype start = m_starts.at(entry);
    // The length drops the U+0000 terminator: starts 0 and 4 give three units, "abc".
    return QStringView(m_text).sliced(start, m_starts.at(entry + 1) - 1 - start);
}

QStringView Corpus::original(qsizetype entry) const
{
    const QString &original = m_originals.at(entry);
    return original.isNull() ? normalised(entry) : QStringView(original);
}

qsizetype Corpus::anchorOf(QStringView needle) const
{
    qsizetype best = 0;
    // Only a strictly rarer unit replaces best, so ties keep the earliest position; in "aba" with
    // b rarer, it returns 1.
    for (qsizetype i = 1; i < needle.size(); ++i) {
        if (m_frequency[needle[i].unicode()] < m_frequency[needle[best].unicode()])
            best = i;
    }
    return best;
}

qsizetype Corpus::entryOf(int key) const
{
    // The binary search depends on keys having been appended in increasing order.
    const auto it = std::lower_bound(m_keys.cbegin(), m_keys.cend(), key);
    return it != m_keys.cend() && *it == key ? it - m_keys.cbegin() : -1;
}

void Corpus::finish()
{
    m_text.squeeze();
    m_starts.squeeze();
    m_keys.squeeze();
    m_originals.squeeze();
    m_maps.squeeze();
}

Corpus::Occurrences Corpus::occurrences(qsizetype entry, QStringView needle) const
{
    Occurrences found;
    const QStringView text = normalised(entry);
    // Each search resumes past the previous match, so matches never overlap: "aa" in "aaaa" counts
    // 2, not 3.
    for (qsizetype p = text.indexOf(needle); p >= 0; p = text.indexOf(needle, p + needle.size())) {
        if (found.first < 0)
            found.first = p;
        ++found.count;
    }
    return found;
}

qsizetype Corpus::bytes() const
{
    // QString capacity is in UTF-16 units, hence two bytes each.
    qsizetype total =
        m_text.capacity() * 2 + m_starts.capacity() * qsizetype(sizeof(qsizetype)) +
        m_keys.capacity() * qsizetype(sizeof(int)) + m_originals.capacity() * qsizetype(sizeof(QString)) +
        m_maps.capacity() * qsizetype(sizeof(OffsetMap)) + qsizetype(m_frequency.size() * sizeof(quint32));
    // Null originals have no capacity and add nothing.
    for (const QString &original : m_originals)
        total += original.capacity() * 2;
    return total;
}
