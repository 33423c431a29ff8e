// Runs a search box's searches on a thread of its own, so typing never waits for one.
#include "SearchRunner.h"

#include <QMutexLocker>

SearchRunner::SearchRunner(QObject *parent) : QObject(parent), m_worker(new QObject)
{
    m_thread.setObjectName(QStringLiteral("search"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

SearchRunner::~SearchRunner()
{
    // A search under way ends first; one still waiting is dropped with the thread's events.
    m_thread.quit();
    m_thread.wait();
}

void SearchRunner::setSearch(const StorySearch *search)
{
    m_engine = search ? search->engine() : nullptr;
}

void SearchRunner::request(const QString &query, qsizetype limit)
{
    ++m_generation;
    if (!m_engine)
        return;
    {
        const QMutexLocker locker(&m_mutex);
        m_waiting = {m_engine, query, limit, m_generation};
    }
    QMetaObject::invokeMethod(
        m_worker, [this] { runLatest(); }, Qt::QueuedConnection);
}

void SearchRunner::cancel()
{
    ++m_generation;
}

void SearchRunner::runLatest()
{
    Request request;
    {
        const QMutexLocker locker(&m_mutex);
        // Several requests may have been queued while one ran: the latest is all that matters.
        if (m_waiting.generation == m_lastStarted || !m_waiting.engine)
            return;
        request = m_waiting;
        m_lastStarted = request.generation;
    }
    const SearchResults results = StorySearch::search(*request.engine, request.query, request.limit);
    QMetaObject::invokeMethod(
        this, [this, results, generation = request.generation] { deliver(results, generation); },
        Qt::QueuedConnection);
}

void SearchRunner::deliver(const SearchResults &results, quint64 generation)
{
    if (generation == m_generation)
        emit finished(results);
}
