// The search page: a query field, how many stories were found, and the results, following what is typed.
#pragma once

#include "SearchResult.h"

#include <QPointer>
#include <QWidget>

struct Theme;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class SearchResultDelegate;
class SearchRunner;
class StorySearch;

// Searches on every keystroke, on a thread of its own, so typing never waits; the list shows the latest
// query's results. Down in the field moves into the results (Up from the first goes back), Enter or a click
// opens one, Esc leaves the page. Lays itself out to fill the tab page it is put on.
class SearchPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchPage)
public:
    // Longest query taken, in characters: far more than any word or phrase a reader looks for.
    static constexpr int longestQuery = 100;

    explicit SearchPage(QWidget *parent = nullptr);
    ~SearchPage() override;

    // The search to use (not owned); the page follows it as its texts become ready.
    void setSearch(StorySearch *search);
    // Focuses the query field with its text selected, so typing replaces it.
    void focusQuery();
    // Paints the results in theme's colours.
    void setTheme(const Theme &theme);

    QSize sizeHint() const override;

signals:
    // The reader chose a result: the title-list index of its story and the query that found it, as the
    // story's text writes it where it first occurs.
    void openRequested(int titleIndex, const QString &query);
    // The reader pressed Esc.
    void leaveRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queryEdited(const QString &text);
    void showResults(const SearchResults &results);
    void open(const QListWidgetItem *item);
    void openCurrentOrFirst();
    bool listKey(QKeyEvent *event);
    bool fieldKey(QKeyEvent *event);

    QLineEdit *m_query;
    QLabel *m_count;
    QListWidget *m_list;
    SearchResultDelegate *m_delegate;
    QLabel *m_note;
    SearchRunner *m_runner;
    QPointer<StorySearch> m_search;
    QString m_shownQuery; // the query whose results the list shows
};
