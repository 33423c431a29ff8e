// Whether a story ends on a stated moral: a short general statement as its last paragraph.
#pragma once

#include <QString>
#include <QStringList>

namespace MoralEnding {

// The longest last paragraph, in letters and digits, that still reads as a one-line moral.
inline constexpr int maximumLength = 60;

enum class Ending {
    Moral,    // short, no quoted speech, no sign of narration: a general statement
    Long,     // more than maximumLength letters: a closing scene or a summary, not a one-line moral
    Dialogue, // quoted speech: a colon before an opening quote, or a quote opening the paragraph
    Narration, // the story goes on: a time or sequence word opens it ("后来", "第二天", "三年以后，"), or a
               // clause opens on a character: he, she or I ("他拿起…"), a kinship or role word ("爸爸…",
               // "老师…"), or a 小/老/阿 name that the story's earlier paragraphs use three times or more
};

// Judges the last of the story's paragraphs; the ones before it tell the story's names. No paragraphs:
// Narration.
Ending ending(const QStringList &paragraphs);

} // namespace MoralEnding
