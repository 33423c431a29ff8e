// The shapes of a collection's stories: how long, who tells them, in what form, and how they close. An editor
// reads these to keep a collection from settling into one length and one template.
#pragma once

#include "StoryCollection.h"

#include <QList>

class QTextStream;

namespace StoryShapes {

// One story's shape.
struct Shape
{
    int characters = 0;       // of the paragraphs, punctuation included, white space and title left out
    bool firstPerson = false; // 我 at least three times outside quotation marks
    bool letter = false; // opens on a salutation: a first paragraph of at most 20 characters ending in "："
    bool diary = false;  // at least two paragraphs open with a date (三月五日, 9月12日, 星期三)
    bool mostlyDialogue = false; // at least half of the letters are inside quotation marks
    bool timeSkipCoda =
        false; // one of the last two paragraphs opens by jumping ahead (后来, 第二年, 三年后 ...)
    bool grewUpAlike = false; // one of the last two paragraphs has the learner grown up doing the same
};

Shape of(const StoryCollection::Story &story);

// An aim for the share of the stories with some shape.
struct Goal
{
    const char *name;
    bool (*has)(const Shape &);
    double share;
    bool atMost; // the share is a ceiling rather than a floor
};

// The third edition's aims: many lengths, several forms, few stories closing by a jump in time.
const QList<Goal> &goals();

// One line per goal with its count, share and whether it is met; returns true when all are.
bool report(const QList<StoryCollection::Story> &stories, QTextStream &out);

} // namespace StoryShapes
