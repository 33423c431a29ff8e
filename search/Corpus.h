// Normalised texts laid end to end for fast scanning, with what is needed to show their original form.
#pragma once

#include "OffsetMap.h"
#include "TextNormaliser.h"

#include <QList>
#include <QString>

#include <vector>

// Each entry is a normalised text followed by U+0000 (which no query holds, so no match crosses entries). A
// search looks for the query's rarest character with the processor's vector instructions and checks the query
// around each place found.
class Corpus
{
public:
    Corpus();

    // Adds an entry for key (a title index); the original is kept only where it differs from the normalised
    // text.
    void append(int key, QStringView original, TextNormaliser::Result normalised);

    qsizetype size() const { return m_keys.size(); }
    int key(qsizetype entry) const { return m_keys.at(entry); }
    QStringView normalised(qsizetype entry) const;
    QStringView original(qsizetype entry) const;
    const OffsetMap &map(qsizetype entry) const { return m_maps.at(entry); }

    // The entry of key, or -1; keys are appended in increasing order.
    qsizetype entryOf(int key) const;

    // Gives back the room kept for growth, once every entry is in.
    void finish();

    // How often needle occurs in one entry (places not overlapping) and where first, or -1.
    struct Occurrences
    {
        int count = 0;
        qsizetype first = -1;
    };
    Occurrences occurrences(qsizetype entry, QStringView needle) const;

    // Memory the texts take, in bytes.
    qsizetype bytes() const;

    // Calls found(entry, position) for each place the needle occurs, in order, places within an entry not
    // overlapping. The needle must be normalised and not empty.
    template <typename Found> void find(QStringView needle, Found found) const;

private:
    qsizetype anchorOf(QStringView needle) const;

    QString m_text;
    QList<qsizetype> m_starts; // entry i is m_text[m_starts[i], m_starts[i + 1] - 1); the last is the end
    QList<int> m_keys;
    QList<QString> m_originals; // null where the original equals the normalised text
    QList<OffsetMap> m_maps;
    std::vector<quint32> m_frequency; // how often each UTF-16 unit occurs
};

template <typename Found> void Corpus::find(QStringView needle, Found found) const
{
    const qsizetype m = needle.size();
    if (m == 0 || m_keys.isEmpty())
        return;
    const qsizetype anchor = anchorOf(needle);
    const QChar anchorChar = needle[anchor];
    const QStringView text(m_text);
    qsizetype entry = 0;
    qsizetype entryEnd = m_starts.at(1);
    qsizetype lastEnd = 0;
    for (qsizetype pos = text.indexOf(anchorChar, anchor); pos >= 0;
         pos = text.indexOf(anchorChar, pos + 1)) {
        const qsizetype start = pos - anchor;
        if (start < lastEnd || start + m > text.size() || text.sliced(start, m) != needle)
            continue;
        while (start >= entryEnd) {
            ++entry;
            entryEnd = m_starts.at(entry + 1);
        }
        lastEnd = start + m;
        found(entry, start - m_starts.at(entry));
    }
}
