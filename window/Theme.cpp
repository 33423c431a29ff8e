// The reader's three themes: paper and ink by day, a soft green for the eyes, and a dark one for the night.
#include "Theme.h"

namespace {
// The window's skin in each theme: the same rules as the day skin, in the theme's colours.
QString skinRules(const char *window, const char *line, const char *tab, const char *tabText,
                  const char *list, const char *text, const char *hover, const char *chosen,
                  const char *chosenText, const char *bar, const char *handle)
{
    // Placeholders run from %1 to %11; the first arg() call takes nine values for %1 to %9, and
    // the second fills what is then lowest, %10 with bar and %11 with handle. Several rules share
    // one value, for example %2 colours every border and %9 both the chosen text and the focused
    // button's border.
    return QString::fromLatin1(R"(
TForm1, QTabWidget::pane, #TabSheet1, #TabSheet2, #TabSheet3, #FindBar, QMessageBox { background: %1; }
QTabWidget::pane { border-color: %2; }
QTabBar::tab { border-color: %2; background: %3; color: %4; }
QTabBar::tab:selected { border-color: %9; background: %8; color: %9; }
QTabBar::tab:hover:!selected { background: %7; }
QListWidget, QLineEdit { border-color: %2; background: %5; color: %6; }
QListWidget::item:hover:!selected { background: %7; }
QListWidget::item:selected { background: %8; color: %9; }
QPushButton { border-color: %2; background: %5; color: %6; }
QPushButton:hover, QPushButton:pressed { background: %7; }
QPushButton:focus { border-color: %9; }
QStatusBar { border-color: %2; background: %10; }
QStatusBar QLabel, QLabel { color: %4; }
QScrollBar:vertical { background: %10; }
QScrollBar::handle:vertical { background: %11; }
QMenu { background: %5; color: %6; border: 1px solid %2; }
QMenu::item:selected { background: %8; color: %9; }
)")
        .arg(QLatin1String(window), QLatin1String(line), QLatin1String(tab), QLatin1String(tabText),
             QLatin1String(list), QLatin1String(text), QLatin1String(hover), QLatin1String(chosen),
             QLatin1String(chosenText))
        .arg(QLatin1String(bar), QLatin1String(handle));
}
} // namespace

const QList<Theme> &Theme::all()
{
    // Built on the first call and kept for the program's life. Each entry lists key, name, then
    // paper, ink, heading, accent, selection, scrollbar track and thumb, then skin rules; the day
    // entry comes first since byKey falls back to it, and it has no skin rules.
    static const QList<Theme> themes{
        {QStringLiteral("day"), QStringLiteral("日间"), QColor(0xf8f4ea), QColor(0x2e2b26), QColor(0x34495e),
         QColor(0xc9a96b), QColor(0xe6d5ac), QColor(0xf1ece0), QColor(0xcfc4ad), QString()},
        {QStringLiteral("eyecare"), QStringLiteral("护眼"), QColor(0xcce8cf), QColor(0x2b3a2e),
         QColor(0x2f5d3a), QColor(0x7fa88a), QColor(0xa9d3b0), QColor(0xc2e2c6), QColor(0x9cc4a3),
         skinRules("#c7e3ca", "#a8c9ad", "#bcdcc0", "#2f4a35", "#d6eed8", "#24352a", "#c0e0c4", "#3f6b4a",
                   "#f4fbf5", "#bad9be", "#94bb9b")},
        {QStringLiteral("night"), QStringLiteral("夜间"), QColor(0x1c1c1f), QColor(0xb8b3a8),
         QColor(0x9fb3c8), QColor(0x6d5f45), QColor(0x3d4a5c), QColor(0x232327), QColor(0x44444c),
         skinRules("#1f1f22", "#3a3a40", "#2a2a2f", "#a9a49a", "#252529", "#c2bdb2", "#303036", "#3d5066",
                   "#e8e4dc", "#26262a", "#44444c")},
    };
    return themes;
}

const Theme &Theme::byKey(const QString &key)
{
    for (const Theme &theme : all()) {
        if (theme.key == key)
            return theme;
    }
    // The key must match exactly, case included; "Night" or an empty key finds no entry and gets
    // the day theme.
    return all().first();
}

QString Theme::pageRule() const
{
    // name() writes each colour as "#rrggbb". The colour scheme follows the paper's lightness,
    // half of the largest plus smallest channel on 0 to 255: night paper 0x1c1c1f gives (31+28)/2
    // = 29, below 128, so dark; day paper 0xf8f4ea gives (248+234)/2 = 241, so light.
    return QStringLiteral(":root{--paper:%1;--ink:%2;--heading:%3;--accent:%4;--selection:%5;"
                          "--scrollbar-track:%6;--scrollbar-thumb:%7;color-scheme:%8;}")
        .arg(paper.name(), ink.name(), heading.name(), accent.name(), selection.name(), scrollbarTrack.name(),
             scrollbarThumb.name(),
             paper.lightness() < 128 ? QStringLiteral("dark") : QStringLiteral("light"));
}
