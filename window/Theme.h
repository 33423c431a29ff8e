// The reader's three themes: paper and ink by day, a soft green for the eyes, and a dark one for the night.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

struct Theme
{
    QString key;  // as kept in the settings file
    QString name; // as the reader sees it
    QColor paper, ink, heading, accent, selection, scrollbarTrack, scrollbarThumb;
    QString skin; // rules laid over the window's skin; empty for the day theme, which is the skin itself

    static const QList<Theme> &all();
    // The theme of that key, or the day theme for a key it does not know.
    static const Theme &byKey(const QString &key);

    // A style rule that restyles a story page through the colour names its style sheet uses.
    QString pageRule() const;
};
