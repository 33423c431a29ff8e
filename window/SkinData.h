// The window's skin: a style sheet compiled into the program and applied to every window it opens.
#pragma once

#include <QString>

class SkinData final
{
public:
    explicit SkinData(QString sheetPath);

    // Switches the skin on for the whole application. When the sheet cannot be read the plain look stays and
    // this returns false; nothing is shown or logged.
    bool activate();
    bool active() const { return m_active; }
    // The sheet as read, for rules laid over it.
    QString sheet() const { return m_sheet; }

private:
    QString m_sheetPath;
    bool m_active = false;
    QString m_sheet;
};
