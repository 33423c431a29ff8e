// The window's skin: a style sheet compiled into the program, coloured by a theme and applied to every
// window.
#pragma once

#include <QString>

struct Theme;

class SkinData final
{
public:
    explicit SkinData(QString sheetPath);

    // Switches the skin on for the whole application, in theme's colours; applying the theme it already shows
    // costs nothing. When the sheet cannot be read the plain look stays and this returns false; nothing is
    // shown or logged.
    bool activate(const Theme &theme);
    bool active() const { return m_active; }
    // The key of the theme whose colours the skin shows.
    QString themeKey() const { return m_themeKey; }
    // The sheet as read, its colours named rather than given.
    QString sheet() const { return m_sheet; }

private:
    QString m_sheetPath;
    bool m_active = false;
    QString m_sheet;
    QString m_themeKey;
};
