// The window's skin: a style sheet compiled into the program, coloured by a theme and applied to every
// window.
#include "look/SkinData.h"

#include "look/Theme.h"

#include <QApplication>
#include <QFile>

SkinData::SkinData(QString sheetPath) : m_sheetPath(std::move(sheetPath)) {}

bool SkinData::activate(const Theme &theme)
{
    if (m_sheet.isEmpty()) {
        QFile file(m_sheetPath);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString sheet = QString::fromUtf8(file.readAll());
        if (sheet.trimmed().isEmpty())
            return false;
        m_sheet = sheet;
    }
    if (!m_active || theme.key != m_themeKey) {
        qApp->setStyleSheet(theme.colouredSkin(m_sheet));
        m_themeKey = theme.key;
        m_active = true;
    }
    return true;
}
