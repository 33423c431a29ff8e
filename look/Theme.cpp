// The reader's three themes: paper and ink by day, a soft green for the eyes, and a dark one for the night.
#include "look/Theme.h"

#include <QRegularExpression>

namespace {
// The skin's colours of a theme. Names that the themes other than day do not tell apart share a colour.
QHash<QString, QColor> skinColours(std::initializer_list<std::pair<const char *, QRgb>> colours)
{
    // Each name goes into a hash of its own. If a name were listed twice, QHash::insert would keep
    // only its last colour.
    QHash<QString, QColor> skin;
    for (const auto &[name, colour] : colours)
        skin.insert(QString::fromLatin1(name), QColor(colour));
    return skin;
}

// Eleven colours are spread over the same 23 names the day theme gives. For example, line fills
// line, tabLine, buttonLine and buttonHoverLine, and hover fills tabHover, hover, buttonHover and
// buttonPressed. So these themes show no difference between a tab's border and a button's, or
// between hovering and pressing.
QHash<QString, QColor> quieterSkin(QRgb window, QRgb line, QRgb tab, QRgb tabText, QRgb field, QRgb text,
                                   QRgb hover, QRgb chosen, QRgb chosenText, QRgb bar, QRgb handle)
{
    return skinColours({{"window", window},
                        {"line", line},
                        {"tabLine", line},
                        {"tab", tab},
                        {"tabText", tabText},
                        {"chosenLine", chosen},
                        {"chosen", chosen},
                        {"chosenText", chosenText},
                        {"tabHover", hover},
                        {"field", field},
                        {"text", text},
                        {"hover", hover},
                        {"chosenItemText", chosenText},
                        {"buttonLine", line},
                        {"buttonText", text},
                        {"buttonHoverLine", line},
                        {"buttonHover", hover},
                        {"buttonPressed", hover},
                        {"bar", bar},
                        {"barText", tabText},
                        {"track", bar},
                        {"handle", handle},
                        {"handleHover", handle}});
}
} // namespace

// The list is a function-local static, built once on first call and shared by every caller. Its
// order matters: the first entry is the one byKey falls back to.
const QList<Theme> &Theme::all()
{
    // The fields are filled by position, in the order the struct declares them: key, name, paper,
    // ink, heading, accent, selection, scrollbarTrack, scrollbarThumb, quiet, skin. Moving a
    // colour shifts it into another field without any error.
    static const QList<Theme> themes{
        {QStringLiteral("day"), QStringLiteral("日间"), QColor(0xf8f4ea), QColor(0x2e2b26), QColor(0x34495e),
         QColor(0xc9a96b), QColor(0xe6d5ac), QColor(0xf1ece0), QColor(0xcfc4ad), QColor(0x8a7f6a),
         skinColours({{"window", 0xf4f0e6},
                      {"line", 0xd8cfbd},
                      {"tabLine", 0xcfc3aa},
                      {"tab", 0xebe4d3},
                      {"tabText", 0x4a4336},
                      {"chosenLine", 0x2c3e50},
                      {"chosen", 0x34495e},
                      {"chosenText", 0xfdfbf6},
                      {"tabHover", 0xf3ecdc},
                      {"field", 0xfbf9f4},
                      {"text", 0x2e2b26},
                      {"hover", 0xefe8d8},
                      {"chosenItemText", 0xffffff},
                      {"buttonLine", 0xc9bca2},
                      {"buttonText", 0x34495e},
                      {"buttonHoverLine", 0xb49a68},
                      {"buttonHover", 0xf5eddb},
                      {"buttonPressed", 0xe6dac0},
                      {"bar", 0xebe5d6},
                      {"barText", 0x5a5246},
                      {"track", 0xf1ece0},
                      {"handle", 0xcfc4ad},
                      {"handleHover", 0xb9ab8e}})},
        {QStringLiteral("eyecare"), QStringLiteral("护眼"), QColor(0xcce8cf), QColor(0x2b3a2e),
         QColor(0x2f5d3a), QColor(0x7fa88a), QColor(0xa9d3b0), QColor(0xc2e2c6), QColor(0x9cc4a3),
         QColor(0x5b7462),
         quieterSkin(0xc7e3ca, 0xa8c9ad, 0xbcdcc0, 0x2f4a35, 0xd6eed8, 0x24352a, 0xc0e0c4, 0x3f6b4a, 0xf4fbf5,
                     0xbad9be, 0x94bb9b)},
        {QStringLiteral("night"), QStringLiteral("夜间"), QColor(0x1c1c1f), QColor(0xb8b3a8),
         QColor(0x9fb3c8), QColor(0x6d5f45), QColor(0x3d4a5c), QColor(0x232327), QColor(0x44444c),
         QColor(0x8a857c),
         quieterSkin(0x1f1f22, 0x3a3a40, 0x2a2a2f, 0xa9a49a, 0x252529, 0xc2bdb2, 0x303036, 0x3d5066, 0xe8e4dc,
                     0x26262a, 0x44444c)},
    };
    return themes;
}

// This is a linear search over three themes. An unknown or empty key gives the first theme (day),
// so callers use byKey(QString()) to get the day colours on purpose.
const Theme &Theme::byKey(const QString &key)
{
    for (const Theme &theme : all()) {
        if (theme.key == key)
            return theme;
    }
    return all().first();
}

// QColor::name() gives each colour as "#rrggbb". The colour scheme follows the paper's HSL
// lightness. Night paper 0x1c1c1f has lightness (31+28)/2 = 29, which is below 128, so it is
// "dark". Day paper 0xf8f4ea gives 241, so it is "light".
QList<std::pair<QString, QString>> Theme::pageProperties() const
{
    return {{QStringLiteral("--paper"), paper.name()},
            {QStringLiteral("--ink"), ink.name()},
            {QStringLiteral("--heading"), heading.name()},
            {QStringLiteral("--accent"), accent.name()},
            {QStringLiteral("--selection"), selection.name()},
            {QStringLiteral("--scrollbar-track"), scrollbarTrack.name()},
            {QStringLiteral("--scrollbar-thumb"), scrollbarThumb.name()},
            {QStringLiteral("color-scheme"),
             paper.lightness() < 128 ? QStringLiteral("dark") : QStringLiteral("light")}};
}

// This walks every @name@ match in turn, copies the text between matches unchanged, and puts the
// theme's colour in for each known name. For the day theme, "color: @text@;" becomes "color:
// #2e2b26;". An unknown "@foo@" is copied as it stands. Only letters can form a name.
QString Theme::colouredSkin(const QString &sheet) const
{
    static const QRegularExpression name(QStringLiteral("@([A-Za-z]+)@"));
    QString coloured;
    // The output is about the size of the input, since "@text@" (6 characters) becomes "#2e2b26"
    // (7).
    coloured.reserve(sheet.size());
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : name.globalMatch(sheet)) {
        coloured += QStringView(sheet).mid(from, match.capturedStart() - from);
        const auto colour = skin.constFind(match.captured(1));
        coloured += colour == skin.cend() ? match.captured() : colour->name();
        from = match.capturedEnd();
    }
    // This copies the tail after the last match. With no match, from is still 0 and the whole
    // sheet is copied.
    coloured += QStringView(sheet).mid(from);
    return coloured;
}
