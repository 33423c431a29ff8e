// The window's skin: a style sheet compiled into the program and applied to every window it opens.
#include "SkinData.h"

#include <QApplication>
#include <QFile>

SkinData::SkinData(QString sheetPath) : m_sheetPath(std::move(sheetPath)) {}

bool SkinData::activate()
{
    QFile file(m_sheetPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString sheet = QString::fromUtf8(file.readAll());
    if (sheet.trimmed().isEmpty())
        return false;
    qApp->setStyleSheet(sheet);
    m_sheet = sheet;
    m_active = true;
    return true;
}
