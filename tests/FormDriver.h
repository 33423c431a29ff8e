// Drives the main window as a reader does: shows it active, clicks titles in the list, and waits for stories.
#pragma once

#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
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

// A pick as the benchmark makes it: the list's selection from code, then the window's own pick handler.
// False, and nothing picked, for a row outside the list.
[[nodiscard]] inline bool pickFromCode(TForm1 &form, int row)
{
    if (!form.ListBox_Name->selectFromCode(row))
        return false;
    form.ListBox_NameClick();
    return true;
}
} // namespace FormDriver

// Waits, as QTRY_COMPARE does, until form's pane shows the story of row in the ProgramFolder folder: its
// page's address, the title the folder gave that page (its stem), and the page loaded whole. The title comes
// with the page's head, before its text is laid out and before the pane takes the story as arrived (it
// records the place read in a story only from then on).
#define QTRY_STORY_SHOWN_WITH_TIMEOUT(form, folder, row, timeout)                                            \
    do {                                                                                                     \
        QTRY_COMPARE_WITH_TIMEOUT((form).WebBrowser1->storyPage()->url(), (folder).storyUrl(row), timeout);  \
        QTRY_COMPARE_WITH_TIMEOUT((form).WebBrowser1->storyPage()->title(), (folder).stem(row), timeout);    \
        QTRY_VERIFY_WITH_TIMEOUT(!(form).WebBrowser1->storyPage()->isLoading(), timeout);                    \
    } while (false)
#define QTRY_STORY_SHOWN(form, folder, row) QTRY_STORY_SHOWN_WITH_TIMEOUT(form, folder, row, 5000)
