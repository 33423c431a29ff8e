// Paints a search result: the title and how often the query occurs, then the snippet, the query's places
// marked.
#include "searchpage/SearchResultDelegate.h"

#include "look/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

namespace {
// padding lies above and below a row, gap between its two lines, and indent at its sides. With a
// font 17 pixels high, sizeHint gives 2·5 + 2 + 2·17 = 46 pixels.
constexpr int padding = 5;
constexpr int gap = 2;
constexpr int indent = 6;

// One line of plain text at (x, y), the marked ranges given a background; clipped to width.
void drawLine(QPainter *painter, const QString &text, const QList<SearchMark> &marks, const QFont &font,
              const QColor &colour, const QColor &mark, const QPointF &at, qreal width)
{
    // Each mark becomes a background over its range of the text.
    QTextLayout layout(text, font);
    QList<QTextLayout::FormatRange> ranges;
    for (const SearchMark &m : marks) {
        QTextLayout::FormatRange range;
        range.start = int(m.start);
        range.length = int(m.length);
        range.format.setBackground(mark);
        ranges.append(range);
    }
    layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The line is made at least as wide as its text, so it is laid out whole on one line. The clip
    // below then cuts it at width instead of eliding it.
    if (line.isValid())
        line.setLineWidth(qMax<qreal>(width, line.naturalTextWidth()));
    layout.endLayout();
    painter->save();
    // Intersecting keeps whatever clip the painter already has. If no line was made, a clip of
    // height 0 draws nothing. save and restore undo the clip and pen for the next drawing.
    painter->setClipRect(QRectF(at.x(), at.y(), width, line.isValid() ? line.height() : 0),
                         Qt::IntersectClip);
    painter->setPen(colour);
    layout.draw(painter, at);
    painter->restore();
}
} // namespace

SearchResultDelegate::SearchResultDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // Colours are set from the start, so rows painted before any setTheme call still have them.
    setTheme(Theme::byKey(QString()));
}

void SearchResultDelegate::setTheme(const Theme &theme)
{
    m_title = theme.heading;
    m_quiet = theme.quiet;
    m_mark = theme.selection;
    m_selectedMark = theme.accent;
}

QString SearchResultDelegate::whereFound(const SearchResult &result)
{
    // For 3 occurrences and a matched title this gives "标题 · 3 处"; for 0 it gives "标题"; with no
    // title match it gives "3 处".
    const QString places = QStringLiteral("%1 处").arg(result.occurrences);
    if (!result.titleMatched)
        return places;
    return result.occurrences > 0 ? QStringLiteral("标题 · ") + places : QStringLiteral("标题");
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    const QFontMetrics metrics(option.font);
    return QSize(option.rect.width(), 2 * padding + gap + 2 * metrics.height());
}

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    // A copy of the option takes the item's state but loses its text, so the style draws only the
    // row's background and the delegate draws the text itself.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    // The item's background as the skin draws it: hover, selection.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, view);

    const auto result = index.data(resultRole).value<SearchResult>();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // Marks on a selected row use the accent colour in place of the selection colour.
    const QColor mark = selected ? m_selectedMark : m_mark;
    const QFontMetrics metrics(option.font);
    const QRect area = option.rect.adjusted(indent, padding, -indent, -padding);

    const QString where = whereFound(result);
    const int whereWidth = metrics.horizontalAdvance(where);
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::DemiBold);
    // The title's width leaves room for the where-found text plus 2·indent, so it is cut before
    // reaching the right-aligned count. qMax keeps the width from going negative in a narrow row.
    drawLine(painter, result.title, result.titleMarks, titleFont, selected ? text : m_title, mark,
             area.topLeft(), qMax(0, area.width() - whereWidth - 2 * indent));
    painter->save();
    painter->setPen(selected ? text : m_quiet);
    painter->setFont(option.font);
    painter->drawText(QRect(area.left(), area.top(), area.width(), metrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, where);
    painter->restore();
    // The snippet goes on the second line, one font height plus gap below the title, at the full
    // width of the area.
    drawLine(painter, result.snippet, result.snippetMarks, option.font, text, mark,
             QPointF(area.left(), area.top() + metrics.height() + gap), area.width());
}
