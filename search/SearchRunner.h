// Runs a search box's searches on a thread of its own, so typing never waits for one.
#pragma once

#include "SearchResult.h"
#include "StorySearch.h"

#include <QMutex>
#include <QObject>
#include <QThread>

#include <memory>

// One search at a time: a query asked for while another is being searched replaces any query still waiting,
// and only the results of the latest query asked for are reported, in the thread that owns the runner.
class SearchRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchRunner)
public:
    explicit SearchRunner(QObject *parent = nullptr);
    ~SearchRunner() override;

    // The search to run queries on; searches already asked for still report on the one before.
    void setSearch(const StorySearch *search);

    // Searches query for its best limit results; finished() reports them unless another query is asked for
    // first.
    void request(const QString &query, qsizetype limit);
    // Forgets the query asked for last: nothing is reported until the next request.
    void cancel();

signals:
    void finished(const SearchResults &results);

private:
    struct Request
    {
        std::shared_ptr<const StorySearch::Engine> engine;
        QString query;
        qsizetype limit = 0;
        quint64 generation = 0;
    };
    void runLatest(); // on the runner's thread
    void deliver(const SearchResults &results, quint64 generation);

    QThread m_thread;
    QObject *m_worker; // lives in m_thread, the context of runLatest()
    std::shared_ptr<const StorySearch::Engine> m_engine;
    quint64 m_generation = 0; // of the latest request, in the owner's thread

    QMutex m_mutex;
    Request m_waiting;         // guarded by m_mutex
    quint64 m_lastStarted = 0; // guarded by m_mutex
};
