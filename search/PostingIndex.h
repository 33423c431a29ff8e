// Which texts hold each character and each pair of adjacent characters, and how often: one- and two-character
// queries are answered from it directly, longer ones read only the texts that hold all their pairs.
#pragma once

#include <QStringView>

#include <cstdint>
#include <stop_token>
#include <vector>

class Corpus;

class PostingIndex
{
public:
    struct Posting
    {
        qsizetype entry;
        int count; // places the key occurs; for a pair of equal characters overlapping places count too
    };

    PostingIndex() = default;
    // Indexes every entry of the corpus; once stop is requested it ends after the entry at hand, incomplete.
    explicit PostingIndex(const Corpus &corpus, std::stop_token stop = {});

    // The postings of a key of one or two UTF-16 units, in entry order.
    std::vector<Posting> postings(QStringView key) const;
    // How many texts hold the key.
    qsizetype entriesWith(QStringView key) const;

    // Memory the packed lists take, in bytes.
    qsizetype bytes() const;

private:
    static quint32 keyOf(QStringView key);
    qsizetype slotOf(quint32 key) const;

    std::vector<quint32> m_keys; // sorted
    std::vector<quint32> m_entries;
    std::vector<std::size_t> m_offsets; // list i is m_bytes[m_offsets[i], m_offsets[i + 1])
    std::vector<std::uint8_t> m_bytes;  // per list: (entry - previous entry, count), each a base-128 number
};
