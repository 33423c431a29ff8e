// The story pane: the reading page's browser view, which owns its silent page and starts the engine late.
#pragma once

#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

class SilentPage;

// The engine is the slowest part of start-up, so the pane starts it only once its window has first painted;
// what the reader asked of the pane before then (the story to show, silence) is kept and applied at the
// start. The pane keeps the page it was asked for: a renderer that dies is restarted on that story, never on
// one the reader has since left.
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

    // Shows url, now or as soon as the engine has started. Never waits for the page.
    void navigate(const QUrl &url);
    // The story the pane was last asked to show.
    QUrl wantedUrl() const { return m_wanted; }

    // The pane's page, starting the engine if it has not started yet.
    SilentPage *storyPage();
    bool isStarted() const { return m_page != nullptr; }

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
    // Raised before a page opens a new window; a handler that leaves cancel false lets it load here instead.
    void newWindow(bool *cancel);
    // The renderer died and the wanted story is being reloaded.
    void recovering();
    // The renderer stopped answering and was replaced by a new one, which loads the wanted story.
    void rendererReplaced();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makePage();
    void watchWindow();
    void recover(int status);
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void checkRenderer();

    SilentPage *m_page = nullptr;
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
};
