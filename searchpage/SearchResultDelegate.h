// Paints a search result: the title and how often the query occurs, then the snippet, the query's places
// marked.
#pragma once

#include "SearchResult.h"

#include <QColor>
#include <QStyledItemDelegate>

struct Theme;

// Items carry their SearchResult under resultRole. Text is laid out as plain text with marked ranges, never
// as markup, so whatever a story holds is shown as it is.
class SearchResultDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchResultDelegate)
public:
    static constexpr int resultRole = Qt::UserRole + 1;

    explicit SearchResultDelegate(QObject *parent = nullptr);

    // Titles in the theme's heading colour, where-found in its quiet colour, the query's places in its
    // selection colour (its accent on a selected row).
    void setTheme(const Theme &theme);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // "3 处", "标题" or "标题 · 3 处": what the row says beside the title.
    static QString whereFound(const SearchResult &result);

private:
    QColor m_title, m_quiet, m_mark, m_selectedMark;
};
