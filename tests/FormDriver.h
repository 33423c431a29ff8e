// Drives the main window as a reader does: shows it active and clicks titles in the list.
#pragma once

#include "window/Unit1.h"

#include <QApplication>
#include <QTest>

namespace FormDriver {
// False when the window never became active; callers check it, so a failed setup stops their test.
[[nodiscard]] inline bool showActive(TForm1 &form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    return QTest::qWaitForWindowActive(&form);
}

inline void clickTitle(TForm1 &form, int row)
{
    TypeAheadList *list = form.ListBox_Name;
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}
} // namespace FormDriver
