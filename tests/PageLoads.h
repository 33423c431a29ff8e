// Waits for a web view to finish loading an address, listening from before the load starts.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSignalSpy>
#include <QUrl>
#include <QWebEngineView>

class PageLoads
{
public:
    // Listening starts here, so make it before whatever starts the load. The view's own signal goes on when
    // the view is given a new page, as the story pane does when it replaces a stuck renderer.
    explicit PageLoads(QWebEngineView *view) : m_view(view)
    {
        QObject::connect(view, &QWebEngineView::loadFinished, &m_receiver, [this](bool ok) {
            if (ok)
                m_loaded.append(m_view->url());
        });
    }

    // Whether a load of url finishes well within timeoutMs; a failed one does not end the wait, as the view
    // may load it again. The loads heard up to that one are used up, so the next wait sees only later ones.
    [[nodiscard]] bool waitFor(const QUrl &url, int timeoutMs = 10000)
    {
        // A running event loop, as QSignalSpy::wait gives: the engine's work arrives as a chain of posted
        // events, which QTest::qWaitFor serves one round per 10 ms, making a 30 ms load take seconds.
        const QDeadlineTimer deadline(timeoutMs);
        QSignalSpy finished(m_view, &QWebEngineView::loadFinished);
        while (!m_loaded.contains(url) && !deadline.hasExpired())
            finished.wait(int(deadline.remainingTime()));
        if (!m_loaded.contains(url))
            return false;
        m_loaded.remove(0, m_loaded.indexOf(url) + 1);
        return true;
    }

private:
    QWebEngineView *m_view;
    QObject m_receiver; // ends the connection with this object
    QList<QUrl> m_loaded;
};
