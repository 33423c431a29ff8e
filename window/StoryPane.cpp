// The story pane: the reading page's browser view, which owns its silent page and starts the engine late.
#include "StoryPane.h"

#include "Diagnostics.h"
#include "SilentPage.h"

#include <QEvent>
#include <QGuiApplication>
#include <QOpenGLWidget>

StoryPane::StoryPane(QWidget *parent) : QWebEngineView(parent)
{
    // A texture-composited child from the start gives the top-level the surface the engine's view needs;
    // without one the window is destroyed and made anew, visibly, the moment the engine's view first shows.
    // Platforms without OpenGL (offscreen, minimal) composite the engine in software and need none.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        auto *surfaceHint = new QOpenGLWidget(this);
        surfaceHint->setObjectName(QStringLiteral("surfaceHint"));
        surfaceHint->setFixedSize(0, 0);
        surfaceHint->hide();
    }
    // Hidden until its page exists: a view shown without a page makes a default one and starts the engine.
    hide();
    // A tab stop even before the engine gives it a widget to focus.
    setFocusPolicy(Qt::StrongFocus);
    watchWindow();
}

StoryPane::~StoryPane() = default;

void StoryPane::confineTo(const QString &folder)
{
    m_folder = folder;
    if (m_page)
        m_page->confineTo(folder);
}

void StoryPane::setSilent(bool silent)
{
    m_silent = silent;
    if (m_page)
        m_page->setSilent(silent);
}

bool StoryPane::silent() const
{
    return m_silent;
}

void StoryPane::navigate(const QUrl &url)
{
    m_wanted = url;
    if (m_page)
        m_page->setUrl(url);
}

SilentPage *StoryPane::storyPage()
{
    start();
    return m_page;
}

void StoryPane::start()
{
    if (m_page)
        return;
    if (m_watched) {
        m_watched->removeEventFilter(this);
        m_watched = nullptr;
    }
    m_page = new SilentPage(this);
    if (!m_folder.isEmpty())
        m_page->confineTo(m_folder);
    m_page->setSilent(m_silent);
    connect(m_page, &SilentPage::newWindow, this, &StoryPane::newWindow);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) { recover(int(status)); });
    setPage(m_page);
    // Made hidden, the pane also sets up its keyboard focus as it does at any start.
    show();
    if (!m_wanted.isEmpty())
        m_page->setUrl(m_wanted);
}

bool StoryPane::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWebEngineView::event(event);
}

void StoryPane::watchWindow()
{
    // The window is known only once the layout has put the pane's page into the page control.
    if (m_page || window() == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window();
    m_watched->installEventFilter(this);
}

bool StoryPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Paint && !m_page && !m_startQueued) {
        m_startQueued = true;
        // After this paint has reached the screen.
        QMetaObject::invokeMethod(this, &StoryPane::start, Qt::QueuedConnection);
    }
    return QWebEngineView::eventFilter(watched, event);
}

void StoryPane::recover(int status)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    // Bounded per story, so a page that always brings its renderer down cannot loop.
    const QUrl crashed = m_wanted;
    if (crashed != m_recoveredUrl) {
        m_recoveredUrl = crashed;
        m_recoveries = 0;
    }
    if (crashed.isEmpty())
        return;
    if (++m_recoveries > maxRecoveries) {
        qCInfo(lcReader) << "renderer died again on" << crashed.toString() << "- not reloading it";
        return;
    }
    qCInfo(lcReader) << "renderer died on" << crashed.toString() << "- reloading it";
    emit recovering();
    // Queued, since the engine is still tearing the old renderer down; a pick made meanwhile wins.
    QMetaObject::invokeMethod(
        this,
        [this, crashed] {
            if (m_wanted == crashed)
                m_page->load(crashed);
        },
        Qt::QueuedConnection);
}
