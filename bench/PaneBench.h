// Drives a window with a browser pane through one benchmark mode and reports what the pane does.
//
// Events: "shown" (the window's first exposure), "loaded" (the pane's first loadFinished), "painted" (the
// first repaint of the pane after that load), then per pick a line "pick T row=R handled=T0 loaded=T1
// painted=T2" where T is taken just before the pick, T0 when the program's pick handler has returned, T1 at
// the new story's loadFinished and T2 after the pane's next repaint. Every pick waits for T2 (or for
// paintTimeoutMs) before the next, as a reader who looks at each story would.
//
// Modes: "window" ends once the window is shown, before the engine starts (for profiling the window alone);
// "start" ends after painted; "switch N" makes N picks that walk down the list from the restored row;
// "memory N[,N2...]" prints "mark T at=start" and waits for a line on stdin, then makes picks and does the
// same after N picks ("mark T at=N"), after N2 picks and so on, so the runner can read the memory of a quiet
// process at each point.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

class QSocketNotifier;
class QWebEngineView;
class QWidget;

class PaneBench final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaneBench)
public:
    enum class Mode { Window, Start, Switch, Memory };
    struct Options
    {
        QString folder; // the program folder: txt/ and the reading record
        Mode mode = Mode::Start;
        int picks = 0;
        QList<int> marks; // memory: the pick counts to pause after, ascending; the last is picks
    };
    // "FOLDER window | start | switch N | memory N[,N2...]" from the application's arguments; a usage note on
    // stderr otherwise.
    static std::optional<Options> parse(const QStringList &arguments);

    static constexpr int paintTimeoutMs = 2000;
    // No event for this long means the engine is stuck; the run ends with an error rather than hanging.
    static constexpr int stallTimeoutMs = 60000;

    // pick selects row the way the program under test does and returns the address the pane must load.
    using Pick = std::function<QUrl(int row)>;
    PaneBench(QWidget *window, QWebEngineView *pane, const Options &options, int startRow, int rowCount,
              Pick pick, std::function<QString()> shownFields = {});
    ~PaneBench() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadFinished(bool ok);
    void painted(bool seen);
    void storyDone();
    void nextPick();
    void waitForRunner(const QString &at, std::function<void()> then);
    void finish(int status, const QString &fields = {});
    void progress();

    QWebEngineView *m_pane;
    Options m_options;
    int m_startRow;
    int m_rowCount;
    Pick m_pick;

    int m_step = 0; // 0 is the restored story, then the picks
    int m_row = -1;
    QUrl m_expected; // empty for the restored story: its first load is the one
    bool m_awaitingLoad = true;
    bool m_awaitingPaint = false;
    double m_pickedAt = 0;
    double m_handledAt = 0; // the pick's own handler has returned
    double m_loadedAt = 0;
    bool m_loadOk = false;
    bool m_startMarked = false;
    qsizetype m_nextMark = 0; // index into m_options.marks
    QTimer m_paintTimeout;
    QTimer m_stall;
    QPointer<QSocketNotifier> m_stdin;
};
