// The search page: a query field, how many stories were found, and the results, following what is typed.
#include "searchpage/SearchPage.h"

#include "SearchRunner.h"
#include "StorySearch.h"
#include "searchpage/SearchResultDelegate.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

// Every widget is made with this page as its parent, and the delegate with the list, so Qt deletes
// them with the page. Key presses on the field and the list go through eventFilter first. Typing
// drives queryEdited, and the runner's finished signal brings results to showResults.
SearchPage::SearchPage(QWidget *parent)
    : QWidget(parent), m_query(new QLineEdit(this)), m_count(new QLabel(this)), m_list(new QListWidget(this)),
      m_delegate(new SearchResultDelegate(m_list)), m_note(new QLabel(this)), m_runner(new SearchRunner(this))
{
    m_query->setObjectName(QStringLiteral("searchQuery"));
    m_query->setPlaceholderText(QStringLiteral("输入字词，搜索全部故事的标题和正文（简体、繁体都可以）"));
    m_query->setClearButtonEnabled(true);
    // Typing and pasting both stop at longestQuery characters, so the runner never gets a longer
    // query from the field.
    m_query->setMaxLength(longestQuery);
    m_query->setAccessibleName(QStringLiteral("搜索"));
    // The page sees the field's key presses before the field does, so Down, PageDown and Esc reach
    // fieldKey.
    m_query->installEventFilter(this);

    m_count->setObjectName(QStringLiteral("searchCount"));
    // Room is kept for a six-digit count, so the query field does not change width as the count
    // text grows, shrinks or empties.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("找到 100000 篇")));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_list->setObjectName(QStringLiteral("searchResults"));
    m_list->setAccessibleName(QStringLiteral("搜索结果"));
    m_list->setItemDelegate(m_delegate);
    // The delegate's sizeHint ignores the index, so every row is the same height and the list need
    // not measure each one.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);

    m_note->setObjectName(QStringLiteral("searchNote"));
    // The note stays hidden until showResults has something to say.
    m_note->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_query, 1);
    top->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_note);

    connect(m_query, &QLineEdit::textChanged, this, &SearchPage::queryEdited);
    connect(m_query, &QLineEdit::returnPressed, this, &SearchPage::openCurrentOrFirst);
    connect(m_list, &QListWidget::itemClicked, this, &SearchPage::open);
    connect(m_runner, &SearchRunner::finished, this, &SearchPage::showResults);
}

SearchPage::~SearchPage() = default;

QSize SearchPage::sizeHint() const
{
    // A tab page of the window.
    return QSize(798, 535);
}

void SearchPage::setSearch(StorySearch *search)
{
    // The old search's signals to this page are cut, so its ready can no longer re-run the query.
    // m_search is a QPointer, so it reads null once the search is destroyed.
    if (m_search)
        disconnect(m_search, nullptr, this, nullptr);
    m_search = search;
    m_runner->setSearch(search);
    if (search) {
        // Once the texts are in, the query shown so far is searched again, texts and all.
        connect(search, &StorySearch::ready, this, [this] { queryEdited(m_query->text()); });
    }
    // The text already in the field is searched at once in the new search. With no search, the
    // list and count are emptied.
    queryEdited(m_query->text());
}

void SearchPage::setTheme(const Theme &theme)
{
    m_delegate->setTheme(theme);
    m_list->viewport()->update();
}

void SearchPage::focusQuery()
{
    m_query->setFocus(Qt::OtherFocusReason);
    m_query->selectAll();
}

void SearchPage::queryEdited(const QString &text)
{
    // A query of only spaces counts as empty. The empty results are shown directly rather than
    // through the runner. For example, "  " with a ready search gives a shown query of "" after
    // trimming, so there is a blank count and no note.
    if (text.trimmed().isEmpty() || !m_search) {
        // Nothing to search for, or nothing to search in.
        m_runner->cancel();
        showResults(SearchResults{m_search ? text : QString(), 0, m_search && m_search->isReady(), {}});
        return;
    }
    // Only listedResults, 200, come back in full. The total still counts every match, and
    // showResults notes the difference.
    m_runner->request(text, StorySearch::listedResults);
}

void SearchPage::showResults(const SearchResults &results)
{
    // The trimmed query decides whether the count shows at all, and open falls back to it when a
    // result carries no mark.
    m_shownQuery = results.query.trimmed();
    m_list->clear();
    for (const SearchResult &result : results.results) {
        auto *item = new QListWidgetItem(result.title, m_list);
        item->setData(SearchResultDelegate::resultRole, QVariant::fromValue(result));
        item->setData(Qt::AccessibleTextRole, result.title + QStringLiteral("，") +
                                                  SearchResultDelegate::whereFound(result) +
                                                  QStringLiteral("：") + result.snippet);
        item->setToolTip(result.snippet);
    }
    m_count->setText(m_shownQuery.isEmpty() ? QString() : QStringLiteral("找到 %1 篇").arg(results.total));

    QString note;
    // While the texts are still being gathered, that note wins over the one about a shortened
    // list. For example, a total of 350 with 200 listed gives "列出最相关的 200 篇".
    if (!m_shownQuery.isEmpty() && !results.textsSearched)
        note = QStringLiteral("正文还在整理，先列出标题相符的故事。");
    else if (results.total > results.results.size())
        note = QStringLiteral("列出最相关的 %1 篇。").arg(results.results.size());
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void SearchPage::open(const QListWidgetItem *item)
{
    if (!item)
        return;
    const auto result = item->data(SearchResultDelegate::resultRole).value<SearchResult>();
    // The query as the story writes it (traditional or simplified, full or half width), so the story's own
    // find can highlight it.
    QString found = m_shownQuery;
    // The first snippet mark is the query as the story's text writes it. A title-only match has no
    // occurrences, so it keeps the shown query.
    if (result.occurrences > 0 && !result.snippetMarks.isEmpty()) {
        const SearchMark &first = result.snippetMarks.first();
        found = result.snippet.mid(first.start, first.length);
    }
    emit openRequested(result.titleIndex, found);
}

void SearchPage::openCurrentOrFirst()
{
    // Enter with nothing current opens the first result. On an empty list item(0) is null, and
    // open ignores it.
    open(m_list->currentItem() ? m_list->currentItem() : m_list->item(0));
}

bool SearchPage::fieldKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        // With no results, Down is left to the field.
        if (m_list->count() == 0)
            return false;
        m_list->setFocus(Qt::TabFocusReason);
        // A row chosen earlier stays current, and row 0 is taken only when there is none.
        if (!m_list->currentItem())
            m_list->setCurrentRow(0);
        return true;
    case Qt::Key_Escape:
        emit leaveRequested();
        return true;
    default:
        return false;
    }
}

bool SearchPage::listKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openCurrentOrFirst();
        return true;
    case Qt::Key_Escape:
        emit leaveRequested();
        return true;
    case Qt::Key_Up:
        // Up moves within the list except from the first row, or from no row at -1, where it
        // returns to the field.
        if (m_list->currentRow() > 0)
            return false;
        m_query->setFocus(Qt::BacktabFocusReason);
        return true;
    default:
        break;
    }
    // Typing in the list goes on typing the query.
    const QString text = event->text();
    // A printable key without Control, Alt or Meta moves focus to the field, puts the cursor at
    // its end without a selection, and hands the same event on, so the character is appended to
    // the query. Returning true keeps the list from using the key itself.
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        m_query->setFocus(Qt::OtherFocusReason);
        m_query->deselect();
        m_query->end(false);
        QApplication::sendEvent(m_query, event);
        return true;
    }
    return false;
}

bool SearchPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == m_query)
            return fieldKey(key);
        if (watched == m_list)
            return listKey(key);
    }
    return QWidget::eventFilter(watched, event);
}
