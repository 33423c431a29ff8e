// The story pane: the reading page's browser view, which owns its silent page and starts the engine late.
#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

class FindBar;
class QColorDialog;
class QActionGroup;
class QMenu;
class SilentPage;
struct Theme;

// The engine is the slowest part of start-up, so the pane starts it only once its window has first painted;
// what the reader asked of the pane before then (the story to show, silence) is kept and applied at the
// start. The pane keeps the page it was asked for: a renderer that dies is restarted on that story, never on
// one the reader has since left. It owns its find bar, laid along its bottom, and takes Ctrl+wheel over the
// story as a change of text size.
class StoryPane final : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoryPane)
public:
    explicit StoryPane(QWidget *parent = nullptr);
    ~StoryPane() override;

    // Local files may be read by the pane's pages only inside folder; set before the engine starts.
    void confineTo(const QString &folder);

    // The silent switch: while on, the engine shows no dialog of its own.
    void setSilent(bool silent);
    bool silent() const;

    // Shows url, now or as soon as the engine has started, scrolled to place (0 the top, 1 the end) once it
    // has loaded. Never waits for the page.
    void navigate(const QUrl &url, double place = 0.0);
    // The story the pane was last asked to show.
    QUrl wantedUrl() const { return m_wanted; }

    // The find bar of the story shown; hidden until opened.
    FindBar *findBar() const;

    // The pane's page, starting the engine if it has not started yet.
    SilentPage *storyPage();
    bool isStarted() const { return m_page != nullptr; }

    // Text size, in percent of the pages' own; one size for every story, kept across navigations.
    int zoomPercent() const { return m_zoomPercent; }
    void setZoomPercent(int percent);
    void zoomIn();
    void zoomOut();
    // The usual browser steps, from the smallest to the largest.
    static const QList<int> &zoomSteps();

    // Colours every page (and the pane behind them) in theme, from the page's first frame on.
    void setTheme(const Theme &theme);

    // The reader's own entries for the pane's menu, in place of the engine's browser entries.
    // A null entry is a separator; the themes form a submenu of their own.
    void setMenuActions(const QList<QAction *> &actions, QActionGroup *themes)
    {
        m_menuActions = actions;
        m_themeActions = themes;
    }
    // The menu the pane shows on a right click (the caller owns it).
    QMenu *createMenu();

    // How often the pane reloads a story whose renderer died before it gives up on that story.
    static constexpr int maxRecoveries = 2;
    // How long a story may take to replace the one shown before the pane asks whether the renderer still
    // answers, and how long it then waits for the answer before it replaces a renderer that is stuck.
    static constexpr int commitTimeoutMs = 700;
    static constexpr int answerTimeoutMs = 300;

    // The short page shown in place of a story that cannot be opened.
    static QString noticePage();

public slots:
    void start();

signals:
    // The engine has started: the window has shown itself.
    void started();
    void zoomChanged(int percent);
    // The reader scrolled the story at url to place (0 the top, 1 the end).
    void placeChanged(const QUrl &url, double place);
    // A navigation inside the pane (Back, Forward, a link between stories) showed another local page.
    void storyNavigated(const QUrl &url);
    // Raised before a page opens a new window; a handler that leaves cancel false lets it load here instead.
    void newWindow(bool *cancel);
    // The renderer died and the wanted story is being reloaded.
    void recovering();
    // The renderer stopped answering and was replaced by a new one, which loads the wanted story.
    void rendererReplaced();

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makePage();
    void watchWindow();
    void recover(int status);
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void checkRenderer();
    void applyZoom();
    void reportPlace();
    void watchChild(QObject *child);
    void refuseColourDialog(QColorDialog *dialog);
    bool zoomByWheel(QEvent *event);

    SilentPage *m_page = nullptr;
    QPointer<FindBar> m_findBar;
    QString m_folder;
    bool m_silent = false;
    bool m_startQueued = false;
    QUrl m_wanted;
    QObject *m_watched = nullptr;
    QUrl m_recoveredUrl;
    int m_recoveries = 0;
    QTimer *m_commitTimer = nullptr;
    bool m_afterCrash = false; // the renderer died since the story was asked for
    bool m_waiting = false;    // a story was asked for and has not finished loading
    int m_probe = 0;           // counts the questions asked of the renderer, so a late answer is told apart
    int m_zoomPercent = 100;
    QList<std::pair<QString, QString>> m_themeProperties;
    QColor m_paper;
    double m_wantedPlace = 0.0;
    QTimer *m_placeTimer = nullptr;
    QList<QAction *> m_menuActions;
    QActionGroup *m_themeActions = nullptr;
};
