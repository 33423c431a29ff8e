// The reader's three themes: paper and ink by day, a soft green for the eyes, and a dark one for the night.
#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// Every colour the reader shows comes from here: the story pages', the pane's, the search results' and the
// skin's. A theme gives colours only; the skin's rules, and so every size and position, are the same in all.
struct Theme
{
    QString key;  // as kept in the settings file
    QString name; // as the reader sees it
    // The story page, through the custom properties of its style sheet.
    QColor paper, ink, heading, accent, selection, scrollbarTrack, scrollbarThumb;
    // Quieter text beside a search result's title (where the query was found).
    QColor quiet;
    // The skin's colours by the name the skin gives each (@name@ in its sheet).
    QHash<QString, QColor> skin;

    static const QList<Theme> &all();
    // The theme of that key, or the day theme for a key it does not know.
    static const Theme &byKey(const QString &key);

    // What restyles a story page: the custom properties its style sheet takes its colours from (--paper,
    // --ink, ...) and its color-scheme, as CSS property names and values.
    QList<std::pair<QString, QString>> pageProperties() const;
    // The skin's sheet with this theme's colours put in for their names; a name the theme does not give is
    // left as it stands.
    QString colouredSkin(const QString &sheet) const;
};
