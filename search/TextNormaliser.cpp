// The form in which titles, texts and queries are compared: simplified script, half-width, case-folded.
#include "TextNormaliser.h"

#include "SearchLog.h"

#include <opencc/Config.hpp>
#include <opencc/Conversion.hpp>
#include <opencc/ConversionChain.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Dict.hpp>
#include <opencc/DictEntry.hpp>
#include <opencc/DictGroup.hpp>
#include <opencc/Exception.hpp>
#include <opencc/Lexicon.hpp>
#include <opencc/MaxMatchSegmentation.hpp>
#include <opencc/Segmentation.hpp>
#include <opencc/Segments.hpp>

#include <QSet>

#include <bitset>

namespace {
constexpr qsizetype cachedRunLength = 8;
constexpr qsizetype cacheCapacity = 1 << 16;
// A run longer than this is converted a piece at a time, so that a stop is heard between pieces: OpenCC
// takes up to about a millisecond for a thousand characters of phrases, and a page may be one run.
constexpr qsizetype longestPiece = 4096;

bool isSpace(char16_t unit)
{
    return unit == u' ';
}
} // namespace

// OpenCC's t2s converter, with the set of characters its dictionaries mention. A character outside that set
// is never changed and never part of a phrase, so it splits the text into runs that convert on their own: the
// result is the same as converting the whole text, and most of a simplified text is never handed to OpenCC.
class TextNormaliser::Conversion
{
public:
    explicit Conversion(opencc::ConverterPtr converter) : m_converter(std::move(converter))
    {
        for (const auto &conversion : m_converter->GetConversionChain()->GetConversions())
            addKeys(conversion->GetDict());
        if (const auto longest =
                std::dynamic_pointer_cast<const opencc::MaxMatchSegmentation>(m_converter->GetSegmentation()))
            m_lookahead = qsizetype(longest->GetDict()->KeyMaxLength());
    }

    // How far the segmentation looks ahead of a place to decide the segment that starts there: its longest
    // key, in UTF-8 bytes, which is never fewer than its UTF-16 units. 0 when the segmentation is of an
    // unknown kind.
    qsizetype lookahead() const { return m_lookahead; }

    bool touches(char32_t c) const { return c < 0x10000 ? m_bmp.test(c) : m_astral.contains(c); }

    opencc::SegmentsPtr segment(const std::string &utf8) const
    {
        return m_converter->GetSegmentation()->Segment(utf8);
    }
    // Segments in and out correspond one for one, which keeps positions traceable.
    opencc::SegmentsPtr convert(const opencc::SegmentsPtr &segments) const
    {
        return m_converter->GetConversionChain()->Convert(segments);
    }

private:
    void addKeys(const opencc::DictPtr &dict)
    {
        if (const auto group = std::dynamic_pointer_cast<opencc::DictGroup>(dict)) {
            for (const auto &member : group->GetDicts())
                addKeys(member);
            return;
        }
        const auto lexicon = dict->GetLexicon();
        for (size_t i = 0; i < lexicon->Length(); ++i) {
            const std::string &key = lexicon->At(i)->Key();
            for (char32_t c : QString::fromUtf8(key.data(), qsizetype(key.size())).toUcs4()) {
                if (c < 0x10000)
                    m_bmp.set(c);
                else
                    m_astral.insert(c);
            }
        }
    }

    opencc::ConverterPtr m_converter;
    qsizetype m_lookahead = 0;
    std::bitset<0x10000> m_bmp;
    QSet<char32_t> m_astral;
};

TextNormaliser::TextNormaliser()
{
    try {
        opencc::Config config;
        m_conversion = std::make_shared<const Conversion>(config.NewFromFile("t2s.json"));
    } catch (const std::exception &error) {
        qCInfo(lcSearch) << "traditional and simplified script will not meet, OpenCC failed:" << error.what();
    }
}

char16_t TextNormaliser::fold(char16_t unit)
{
    // Full-width digits and Latin letters; full-width punctuation is the norm in Chinese text and stays.
    if ((unit >= 0xFF10 && unit <= 0xFF19) || (unit >= 0xFF21 && unit <= 0xFF3A) ||
        (unit >= 0xFF41 && unit <= 0xFF5A))
        unit = char16_t(unit - 0xFEE0);
    else if (unit == 0x3000 || unit == 0x00A0)
        unit = u' ';
    if (QChar::isSurrogate(unit))
        return unit;
    return QChar::toCaseFolded(unit);
}

TextNormaliser::Converted TextNormaliser::convertRun(QStringView run) const
{
    // The segmentation decides the segment that starts at a place from the lookahead units after it, so the
    // segments of a piece that end lookahead units before the piece's end are the whole run's: the piece is
    // converted up to there, and the next starts where a segment of the whole run starts too.
    const qsizetype lookahead = m_conversion->lookahead();
    if (run.size() > longestPiece && lookahead > 0 && lookahead < longestPiece / 2) {
        qsizetype end = longestPiece;
        if (QChar::isHighSurrogate(run[end - 1].unicode()))
            --end;
        const qsizetype settled = end - lookahead;
        Converted start = convertSegments(run.first(end), settled);
        if (start.length > 0)
            return start;
        // The first segment reaches past the settled part: a phrase is never that long, so it is a stretch
        // in which no phrase starts, and its settled part converts the same on its own.
        return convertRun(
            run.first(QChar::isHighSurrogate(run[settled - 1].unicode()) ? settled - 1 : settled));
    }

    const bool cacheable = run.size() <= cachedRunLength;
    QString key;
    if (cacheable) {
        key = run.toString();
        const auto cached = m_cache.constFind(key);
        if (cached != m_cache.cend())
            return *cached;
    }
    const Converted converted = convertSegments(run, run.size());
    if (cacheable) {
        if (m_cache.size() >= cacheCapacity)
            m_cache.clear();
        m_cache.insert(key, converted);
    }
    return converted;
}

TextNormaliser::Converted TextNormaliser::convertSegments(QStringView text, qsizetype settled) const
{
    Converted converted;
    try {
        const auto in = m_conversion->segment(text.toUtf8().toStdString());
        const auto out = m_conversion->convert(in);
        qsizetype originalPos = 0;
        for (size_t s = 0; s < in->Length(); ++s) {
            const QString from = QString::fromUtf8(in->At(s));
            if (originalPos + from.size() > settled)
                break;
            const QString to = QString::fromUtf8(out->At(s));
            if (to.size() != from.size())
                converted.pieces.append({converted.text.size(), converted.text.size() + to.size(),
                                         originalPos, originalPos + from.size()});
            converted.text += to;
            originalPos += from.size();
        }
        // Whole when asked whole, whatever OpenCC made of it, so that the caller always moves on.
        converted.length = settled == text.size() ? text.size() : originalPos;
    } catch (const std::exception &error) {
        qCInfo(lcSearch) << "OpenCC could not convert a run:" << error.what();
        converted = {text.toString(), {}, text.size()};
    }
    return converted;
}

TextNormaliser::Result TextNormaliser::normalise(QStringView text, Spaces spaces, std::stop_token stop) const
{
    Result result;
    result.text.reserve(text.size());
    auto append = [&](char16_t unit, qsizetype originalPos) {
        unit = fold(unit);
        if (spaces == Spaces::Remove && isSpace(unit)) {
            result.map.addPiece(result.text.size(), result.text.size(), originalPos, originalPos + 1);
            return;
        }
        result.text.append(QChar(unit));
    };

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && !stop.stop_requested()) {
        // A run of characters the conversion may change, or a single character it never touches.
        qsizetype end = i;
        if (m_conversion) {
            while (end < n) {
                const char32_t c = QChar::isHighSurrogate(text[end].unicode()) && end + 1 < n &&
                                           QChar::isLowSurrogate(text[end + 1].unicode())
                                       ? QChar::surrogateToUcs4(text[end], text[end + 1])
                                       : text[end].unicode();
                if (!m_conversion->touches(c))
                    break;
                end += c >= 0x10000 ? 2 : 1;
            }
        }
        if (end == i) {
            append(text[i].unicode(), i);
            ++i;
            continue;
        }
        // A long run converts a piece at a time, and a stop is heard between pieces.
        for (qsizetype start = i; start < end && !stop.stop_requested();) {
            const Converted converted = convertRun(text.sliced(start, end - start));
            const qsizetype base = result.text.size();
            // Spaces never reach OpenCC (they are outside its dictionaries), so the run maps over unchanged.
            for (QChar c : converted.text)
                result.text.append(QChar(fold(c.unicode())));
            for (const auto &[textStart, textEnd, runStart, runEnd] : converted.pieces)
                result.map.addPiece(base + textStart, base + textEnd, start + runStart, start + runEnd);
            start += converted.length;
        }
        i = end;
    }
    return result;
}
