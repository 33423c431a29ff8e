// Types text into a widget one key event per character, as a keyboard or an input method delivers it.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace KeyTyping {
// QTest::keyClicks takes Latin-1 only; the reader's text is Chinese.
inline void typeText(QWidget *target, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
} // namespace KeyTyping
