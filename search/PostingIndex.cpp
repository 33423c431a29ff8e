// Which texts hold each character and each pair of adjacent characters, and how often: one- and two-character
// queries are answered from it directly, longer ones read only the texts that hold all their pairs.
#include "PostingIndex.h"

#include "Corpus.h"

#include <algorithm>

namespace {
int numberLength(quint64 value)
{
    int length = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++length;
    }
    return length;
}

void putNumber(std::uint8_t *&p, quint64 value)
{
    while (value >= 0x80) {
        *p++ = std::uint8_t(value | 0x80);
        value >>= 7;
    }
    *p++ = std::uint8_t(value);
}

quint64 takeNumber(const std::uint8_t *&p)
{
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *p++;
        value |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// A line break never occurs in a query, so neither it nor a pair holding it is worth a list.
bool indexed(char16_t unit)
{
    return unit != u'\n';
}

// What is known of one list while the index is built.
struct Measure
{
    qsizetype lastEntry = 0;
    quint32 entries = 0;
    std::size_t bytes = 0;
    std::size_t cursor = 0;
};

// Key to measure, open addressing with linear probing: the build looks up every key of every text twice, and
// this is several times faster at it than a general-purpose hash. Key 0 (U+0000) never occurs and marks a
// free slot.
class MeasureTable
{
public:
    MeasureTable() { rehash(1 << 12); }

    Measure &operator[](quint32 key)
    {
        for (std::size_t slot = hash(key);; slot = (slot + 1) & (m_keys.size() - 1)) {
            if (m_keys[slot] == key)
                return m_values[slot];
            if (m_keys[slot] == 0) {
                if (2 * (m_size + 1) > m_keys.size()) {
                    rehash(2 * m_keys.size());
                    return (*this)[key];
                }
                ++m_size;
                m_keys[slot] = key;
                return m_values[slot];
            }
        }
    }

    std::vector<quint32> keys() const
    {
        std::vector<quint32> keys;
        keys.reserve(m_size);
        for (quint32 key : m_keys) {
            if (key != 0)
                keys.push_back(key);
        }
        return keys;
    }

private:
    std::size_t hash(quint32 key) const { return std::size_t((key * 0x9E3779B1u) >> m_shift); }

    void rehash(std::size_t capacity)
    {
        std::vector<quint32> keys(capacity, 0);
        std::vector<Measure> values(capacity);
        keys.swap(m_keys);
        values.swap(m_values);
        m_shift = 32;
        for (std::size_t c = capacity; c > 1; c >>= 1)
            --m_shift;
        m_size = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != 0)
                (*this)[keys[i]] = values[i];
        }
    }

    std::vector<quint32> m_keys;
    std::vector<Measure> m_values;
    std::size_t m_size = 0;
    int m_shift = 32;
};

struct KeyCount
{
    quint32 key;
    int count;
};

// The keys of one text, each once, with how often it occurs.
void keysOf(QStringView text, std::vector<quint32> &scratch, std::vector<KeyCount> &keys)
{
    scratch.clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (!indexed(unit))
            continue;
        scratch.push_back(unit);
        if (i + 1 < text.size() && indexed(text[i + 1].unicode()))
            scratch.push_back((quint32(unit) << 16) | text[i + 1].unicode());
    }
    std::sort(scratch.begin(), scratch.end());
    keys.clear();
    for (auto run = scratch.cbegin(); run != scratch.cend();) {
        const auto next = std::upper_bound(run, scratch.cend(), *run);
        keys.push_back({*run, int(next - run)});
        run = next;
    }
}
} // namespace

// One unit a is the key a; a pair a, b is (a << 16) | b, above every single unit because a is never U+0000.
quint32 PostingIndex::keyOf(QStringView key)
{
    return key.size() == 1 ? key[0].unicode() : (quint32(key[0].unicode()) << 16) | key[1].unicode();
}

PostingIndex::PostingIndex(const Corpus &corpus, std::stop_token stop)
{
    // Two passes over the texts: the first measures every list, the second writes it in place. The lists
    // never exist twice or with room to grow, which keeps the peak of a large collection near the final size.
    MeasureTable measures;
    std::vector<quint32> scratch;
    std::vector<KeyCount> keys;
    for (qsizetype entry = 0; entry < corpus.size() && !stop.stop_requested(); ++entry) {
        keysOf(corpus.normalised(entry), scratch, keys);
        for (const KeyCount &key : keys) {
            Measure &measure = measures[key.key];
            measure.bytes += std::size_t(numberLength(quint64(entry - measure.lastEntry)) +
                                         numberLength(quint64(key.count)));
            measure.lastEntry = entry;
            ++measure.entries;
        }
    }

    if (stop.stop_requested())
        return;
    m_keys = measures.keys();
    std::sort(m_keys.begin(), m_keys.end());
    m_entries.reserve(m_keys.size());
    m_offsets.reserve(m_keys.size() + 1);
    std::size_t total = 0;
    for (quint32 key : m_keys) {
        Measure &measure = measures[key];
        m_offsets.push_back(total);
        m_entries.push_back(measure.entries);
        measure.cursor = total;
        measure.lastEntry = 0;
        total += measure.bytes;
    }
    m_offsets.push_back(total);
    m_bytes.resize(total);

    for (qsizetype entry = 0; entry < corpus.size() && !stop.stop_requested(); ++entry) {
        keysOf(corpus.normalised(entry), scratch, keys);
        for (const KeyCount &key : keys) {
            Measure &measure = measures[key.key];
            std::uint8_t *p = m_bytes.data() + measure.cursor;
            putNumber(p, quint64(entry - measure.lastEntry));
            putNumber(p, quint64(key.count));
            measure.cursor = std::size_t(p - m_bytes.data());
            measure.lastEntry = entry;
        }
    }
}

qsizetype PostingIndex::slotOf(quint32 key) const
{
    const auto it = std::lower_bound(m_keys.cbegin(), m_keys.cend(), key);
    return it != m_keys.cend() && *it == key ? it - m_keys.cbegin() : -1;
}

std::vector<PostingIndex::Posting> PostingIndex::postings(QStringView key) const
{
    std::vector<Posting> found;
    const qsizetype slot = slotOf(keyOf(key));
    if (slot < 0)
        return found;
    found.reserve(m_entries[std::size_t(slot)]);
    const std::uint8_t *p = m_bytes.data() + m_offsets[std::size_t(slot)];
    const std::uint8_t *const end = m_bytes.data() + m_offsets[std::size_t(slot) + 1];
    qsizetype entry = 0;
    while (p < end) {
        entry += qsizetype(takeNumber(p));
        found.push_back({entry, int(takeNumber(p))});
    }
    return found;
}

qsizetype PostingIndex::entriesWith(QStringView key) const
{
    const qsizetype slot = slotOf(keyOf(key));
    return slot < 0 ? 0 : qsizetype(m_entries[std::size_t(slot)]);
}

qsizetype PostingIndex::bytes() const
{
    return qsizetype(m_bytes.capacity() + m_keys.capacity() * sizeof(quint32) +
                     m_entries.capacity() * sizeof(quint32) + m_offsets.capacity() * sizeof(std::size_t));
}
