// The story pane: the reading page's browser view, which owns its silent page and starts the engine late.
#include "pane/StoryPane.h"

#include "look/Theme.h"
#include "pane/FindBar.h"
#include "pane/PaneLog.h"
#include "pane/SilentPage.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QOpenGLWidget>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

StoryPane::StoryPane(QWidget *parent) : QWebEngineView(parent), m_paper(Theme::byKey(QString()).paper)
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
    m_commitTimer = new QTimer(this);
    m_commitTimer->setSingleShot(true);
    m_commitTimer->setInterval(commitTimeoutMs);
    connect(m_commitTimer, &QTimer::timeout, this, &StoryPane::checkRenderer);
    // The place is read a moment after scrolling stops, not at every scrolled pixel.
    m_placeTimer = new QTimer(this);
    m_placeTimer->setSingleShot(true);
    m_placeTimer->setInterval(150);
    connect(m_placeTimer, &QTimer::timeout, this, &StoryPane::reportPlace);
    // Beside the pane rather than inside it, over its bottom edge, so the engine's own widgets never cover
    // it.
    m_findBar = new FindBar(this, parent ? parent : this);
    watchWindow();
}

StoryPane::~StoryPane()
{
    delete m_findBar;
}

FindBar *StoryPane::findBar() const
{
    return m_findBar;
}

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

void StoryPane::navigate(const QUrl &url, double place)
{
    m_wanted = url;
    m_wantedPlace = place;
    m_placeTimer->stop();
    m_afterCrash = false;
    if (!m_page)
        return;
    // A renderer stuck in a story's script never lets the next story in; the timer finds that out.
    m_waiting = !m_page->url().isEmpty();
    if (m_waiting)
        m_commitTimer->start();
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
    makePage();
    // Made hidden, the pane also sets up its keyboard focus as it does at any start.
    show();
    if (!m_wanted.isEmpty())
        m_page->setUrl(m_wanted);
    emit started();
}

void StoryPane::makePage()
{
    m_page = new SilentPage(this);
    if (!m_folder.isEmpty())
        m_page->confineTo(m_folder);
    m_page->setSilent(m_silent);
    // The pane shows its own notice for a story that cannot be opened, in the reader's language.
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_page, &SilentPage::newWindow, this, &StoryPane::newWindow);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) { recover(int(status)); });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &StoryPane::loadingChanged);
    connect(m_page, &QWebEnginePage::scrollPositionChanged, m_placeTimer, qOverload<>(&QTimer::start));
    applyZoom();
    m_page->setBackgroundColor(m_paper);
    if (!m_themeProperties.isEmpty())
        m_page->setTheme(m_themeProperties);
    connect(m_page, &SilentPage::navigationRefused, this, [this](const QUrl &url) {
        if (url == m_wanted)
            m_page->setHtml(noticePage(), url);
    });
    setPage(m_page);
}

void StoryPane::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && info.url() != m_wanted &&
        info.url().isLocalFile() && !m_waiting) {
        // The reader went elsewhere inside the pane; the pane now wants what it shows.
        m_wanted = info.url();
        m_wantedPlace = 0;
        applyZoom();
        emit storyNavigated(m_wanted);
        return;
    }
    if (info.url() != m_wanted || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    m_waiting = false;
    m_commitTimer->stop();
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        m_afterCrash = false;
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && info.url() == m_wanted) {
        applyZoom();
        if (m_wantedPlace > 0) {
            // Past its end, a story whose text has changed opens at its end.
            m_page->runJavaScript(
                QStringLiteral("window.scrollTo(0, %1 * Math.max(0, "
                               "document.documentElement.scrollHeight - window.innerHeight));")
                    .arg(m_wantedPlace),
                QWebEngineScript::ApplicationWorld);
        }
    }
    // A load cut short by a dying renderer is the recovery's to handle.
    if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && !m_afterCrash) {
        qCInfo(lcPane) << "cannot open" << info.url().toString() << ":" << info.errorString();
        // Shown under the story's own address, so the pane still says which story was asked for.
        m_page->setHtml(noticePage(), m_wanted);
    }
}

const QList<int> &StoryPane::zoomSteps()
{
    static const QList<int> steps{50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
    return steps;
}

void StoryPane::setZoomPercent(int percent)
{
    percent = std::clamp(percent, zoomSteps().first(), zoomSteps().last());
    if (percent == m_zoomPercent)
        return;
    m_zoomPercent = percent;
    applyZoom();
    emit zoomChanged(percent);
}

void StoryPane::zoomIn()
{
    const auto &steps = zoomSteps();
    const auto next = std::upper_bound(steps.begin(), steps.end(), m_zoomPercent);
    if (next != steps.end())
        setZoomPercent(*next);
}

void StoryPane::zoomOut()
{
    const auto &steps = zoomSteps();
    const auto next = std::lower_bound(steps.begin(), steps.end(), m_zoomPercent);
    if (next != steps.begin())
        setZoomPercent(*(next - 1));
}

void StoryPane::applyZoom()
{
    if (m_page && !qFuzzyCompare(m_page->zoomFactor(), m_zoomPercent / 100.0))
        m_page->setZoomFactor(m_zoomPercent / 100.0);
}

void StoryPane::setTheme(const Theme &theme)
{
    m_themeProperties = theme.pageProperties();
    m_paper = theme.paper;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, theme.paper);
    setPalette(colours);
    if (m_page) {
        m_page->setBackgroundColor(m_paper);
        m_page->setTheme(m_themeProperties);
    }
}

void StoryPane::reportPlace()
{
    if (!m_page || m_waiting)
        return;
    const QUrl url = m_wanted;
    m_page->runJavaScript(
        QStringLiteral("window.scrollY / Math.max(1, document.documentElement.scrollHeight - "
                       "window.innerHeight)"),
        QWebEngineScript::ApplicationWorld, [this, url](const QVariant &place) {
            if (url == m_wanted && !m_waiting && place.canConvert<double>())
                emit placeChanged(url, std::clamp(place.toDouble(), 0.0, 1.0));
        });
}

QMenu *StoryPane::createMenu()
{
    auto *menu = new QMenu(this);
    if (m_page && m_page->hasSelection()) {
        QAction *copy = m_page->action(QWebEnginePage::Copy);
        copy->setText(tr("复制"));
        menu->addAction(copy);
        menu->addSeparator();
    }
    for (QAction *action : std::as_const(m_menuActions)) {
        if (action)
            menu->addAction(action);
        else
            menu->addSeparator();
    }
    if (m_themeActions) {
        QMenu *themes = menu->addMenu(tr("主题"));
        themes->addActions(m_themeActions->actions());
    }
    return menu;
}

void StoryPane::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QString StoryPane::noticePage()
{
    // In the theme's colours through the page's custom properties, the day theme's until a theme is laid on.
    const Theme &day = Theme::byKey(QString());
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta "
               "charset=\"utf-8\"><title>无法打开这篇故事</title>"
               "<style>html{background:var(--paper,%1);color:var(--ink,%2)}"
               "body{margin:0;padding:4em 2em;font-family:\"Noto Sans CJK SC\",\"Microsoft "
               "YaHei\",sans-serif;"
               "text-align:center;line-height:1.9}h1{font-size:1.2em;font-weight:600}</style></head>"
               "<body><h1>这篇故事暂时无法打开</h1><p>它的文件不见了，或者无法读取。请在左侧选择别的故事。</"
               "p>"
               "</body></html>")
        .arg(day.paper.name(), day.ink.name());
}

void StoryPane::checkRenderer()
{
    if (!m_page || !m_waiting)
        return;
    // A renderer that still answers is only slow; one that does not is stuck in a page's script.
    const int probe = ++m_probe;
    auto answered = std::make_shared<bool>(false);
    m_page->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                          [answered](const QVariant &) { *answered = true; });
    QTimer::singleShot(answerTimeoutMs, this, [this, probe, answered] {
        if (probe != m_probe || !m_waiting)
            return;
        if (*answered) {
            m_commitTimer->start(); // only slow: ask again later
            return;
        }
        qCInfo(lcPane) << "the renderer does not answer; replacing it to open" << m_wanted.toString();
        // A new page gets a renderer of its own; the old page, and with it the stuck renderer, goes.
        SilentPage *stuck = m_page;
        makePage();
        delete stuck;
        emit rendererReplaced();
        m_page->setUrl(m_wanted);
    });
}

bool StoryPane::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    // The engine draws and takes input through child widgets of its own, made as it starts.
    if (event->type() == QEvent::ChildAdded)
        watchChild(static_cast<QChildEvent *>(event)->child());
    if (zoomByWheel(event))
        return true;
    return QWebEngineView::event(event);
}

bool StoryPane::zoomByWheel(QEvent *event)
{
    // Ctrl+wheel over the story steps the text size as the keys do.
    if (event->type() != QEvent::Wheel)
        return false;
    const auto *wheel = static_cast<QWheelEvent *>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    if (wheel->angleDelta().y() > 0)
        zoomIn();
    else if (wheel->angleDelta().y() < 0)
        zoomOut();
    return true;
}

void StoryPane::refuseColourDialog(QColorDialog *dialog)
{
    static constexpr char refused[] = "quorvelRefused";
    if (dialog->property(refused).toBool())
        return;
    dialog->setProperty(refused, true);
    qCInfo(lcPane) << "refused a colour dialog a page asked for";
    // Never on screen (which also keeps a dialog from using the desktop's own), and rejected as soon as the
    // engine has asked for it to show, which tells the page no colour was chosen. Caught while the dialog is
    // still being made: only what every widget has may be touched here.
    dialog->setAttribute(Qt::WA_DontShowOnScreen);
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

void StoryPane::watchChild(QObject *child)
{
    if (child->isWidgetType() && child != m_findBar)
        child->installEventFilter(this);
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
    // The engine makes its colour dialog a child window of the view, whatever frame or prototype a page asked
    // through; it is caught at the first event it gets once it is one, before it can show.
    if (watched != m_watched && static_cast<QWidget *>(watched)->isWindow()) {
        if (auto *dialog = qobject_cast<QColorDialog *>(watched))
            refuseColourDialog(dialog);
    }
    if (watched != m_watched && zoomByWheel(event))
        return true;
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
    m_afterCrash = true;
    if (++m_recoveries > maxRecoveries) {
        qCInfo(lcPane) << "renderer died again on" << crashed.toString() << "- not reloading it";
        QMetaObject::invokeMethod(
            this,
            [this, crashed] {
                if (m_wanted == crashed)
                    m_page->setHtml(noticePage(), crashed);
            },
            Qt::QueuedConnection);
        return;
    }
    qCInfo(lcPane) << "renderer died on" << crashed.toString() << "- reloading it";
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
