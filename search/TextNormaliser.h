// The form in which titles, texts and queries are compared: simplified script, half-width, case-folded.
#pragma once

#include "OffsetMap.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <stop_token>

// Traditional characters and phrases become simplified ones through OpenCC's t2s conversion (phrase-aware, so
// 乾燥 becomes 干燥 while 乾隆 stays), full-width Latin letters and digits become half-width, U+3000 and
// U+00A0 become U+0020, and letters are case-folded. Full-width punctuation stays: it is how Chinese text is
// written, and folding it would make almost every text differ from its original, which is then kept twice.
// Text and query go through the same steps, so 頭髮 and 头发, ＡＢＣ and abc meet in the middle.
//
// A normaliser is cheap to copy; copies share the loaded conversion, which any thread may use, but each copy
// keeps a cache of its own, so one copy must not be used by two threads at once.
class TextNormaliser
{
public:
    enum class Spaces { Keep, Remove };

    struct Result
    {
        QString text;
        OffsetMap map; // from positions in text back to the original
    };

    // Loads the conversion from OpenCC's data; without the data the script is left as it is (logged).
    TextNormaliser();

    // Whether traditional and simplified script meet; false only when OpenCC's data could not be loaded.
    bool convertsScript() const { return bool(m_conversion); }

    // Remove takes every space out (for titles, whose letters are often spaced apart: 生 存 游 戏). Once stop
    // is requested it ends within a few thousand characters, with part of the result.
    Result normalise(QStringView text, Spaces spaces = Spaces::Keep, std::stop_token stop = {}) const;

    // One UTF-16 unit folded: full-width letters and digits to half-width, case-folded; U+3000 and U+00A0 to
    // U+0020.
    static char16_t fold(char16_t unit);

private:
    class Conversion;
    struct Converted
    {
        QString text;
        // Segments whose length changed: start and end in text, start and end in the run.
        QList<std::array<qsizetype, 4>> pieces;
        qsizetype length = 0; // how much of the run was converted
    };
    // Converts the run, or the start of a long one.
    Converted convertRun(QStringView run) const;
    // Converts text's segments up to the first that ends after settled.
    Converted convertSegments(QStringView text, qsizetype settled) const;

    std::shared_ptr<const Conversion> m_conversion;
    // Short runs recur endlessly (后, 里, 着 ...): remembered per copy.
    mutable QHash<QString, Converted> m_cache;
};
