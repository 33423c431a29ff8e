// Drives a window with a browser pane through one benchmark mode and reports what the pane does.
#include "PaneBench.h"

#include "BenchEvents.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
// Three decimals, the same precision Bench::event gives the line's own time, so a pick's handled,
// loaded and painted fields compare directly with its T.
QString number(double ms)
{
    return QString::number(ms, 'f', 3);
}
} // namespace

std::optional<PaneBench::Options> PaneBench::parse(const QStringList &arguments)
{
    Options options;
    // Index 0 is the program, 1 the folder and 2 the mode, so "window" and "start" take exactly
    // three arguments and "switch" and "memory" take exactly four.
    bool ok = arguments.size() == 3 || arguments.size() == 4;
    if (ok) {
        options.folder = arguments.at(1);
        const QString &mode = arguments.at(2);
        if (mode == QLatin1String("window") && arguments.size() == 3) {
            options.mode = Mode::Window;
        } else if (mode == QLatin1String("start") && arguments.size() == 3) {
            options.mode = Mode::Start;
        } else if (mode == QLatin1String("switch") && arguments.size() == 4) {
            options.mode = Mode::Switch;
            options.picks = arguments.at(3).toInt(&ok);
            // Zero picks is accepted: the run then ends right after the restored story's paint.
            ok = ok && options.picks >= 0;
        } else if (mode == QLatin1String("memory") && arguments.size() == 4) {
            options.mode = Mode::Memory;
            for (const QString &count : arguments.at(3).split(QLatin1Char(','))) {
                const int picks = count.toInt(&ok);
                // Marks must be non-negative and strictly ascending: "5,20,50" gives marks [5, 20,
                // 50], while "20,5", "5,5" or an empty count fails and prints the usage note.
                if (!ok || picks < 0 || (!options.marks.isEmpty() && picks <= options.marks.last())) {
                    ok = false;
                    break;
                }
                options.marks.append(picks);
            }
            // The last mark is the pick count, so the run finishes right after its final pause.
            options.picks = ok ? options.marks.last() : 0;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "usage: %s FOLDER window | start | switch N | memory N[,N2...]\n",
                     qPrintable(arguments.value(0)));
        return std::nullopt;
    }
    return options;
}

PaneBench::PaneBench(QWidget *window, QWebEngineView *pane, const Options &options, int startRow,
                     int rowCount, Pick pick, std::function<QString()> shownFields)
    : m_pane(pane), m_options(options), m_startRow(startRow), m_rowCount(rowCount), m_pick(std::move(pick))
{
    std::function<void()> afterShown;
    if (m_options.mode == Mode::Window) {
        // Ended at once: the pane queues the engine's start behind the window's first paint, and a normal
        // exit would still run it.
        afterShown = [] {
            Bench::event("done");
            std::_Exit(0);
        };
    }
    (new Bench::FirstExposure(window, std::move(shownFields), std::move(afterShown)))->setParent(this);
    connect(m_pane, &QWebEngineView::loadFinished, this, &PaneBench::loadFinished);
    // Paint events of the pane's inner widgets pass here; the engine's widget may be replaced at any time.
    qApp->installEventFilter(this);
    m_paintTimeout.setSingleShot(true);
    m_paintTimeout.setInterval(paintTimeoutMs);
    // A timeout reports the step as unpainted: "nopaint" at step 0, or "painted=none" on a pick
    // line.
    connect(&m_paintTimeout, &QTimer::timeout, this, [this] { painted(false); });
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallTimeoutMs);
    connect(&m_stall, &QTimer::timeout, this,
            [this] { finish(3, QStringLiteral("error=stalled step=%1").arg(m_step)); });
    // Started at once, so a pane that never loads still ends with the stalled error and exit
    // status 3.
    m_stall.start();
}

PaneBench::~PaneBench()
{
    qApp->removeEventFilter(this);
}

void PaneBench::progress()
{
    // Each load, paint and pick restarts the stall timer, so it measures quiet time, not the run's
    // length.
    m_stall.start();
}

bool PaneBench::eventFilter(QObject *watched, QEvent *event)
{
    // m_awaitingPaint turns on only after the expected load, so paints made before that load are
    // not counted.
    if (m_awaitingPaint && event->type() == QEvent::Paint && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == m_pane || m_pane->isAncestorOf(widget)) {
            m_awaitingPaint = false;
            // Stamped once this paint is done and the window's backing store flushed.
            QMetaObject::invokeMethod(
                this, [this] { painted(true); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void PaneBench::loadFinished(bool ok)
{
    // A late loadFinished for the previous story after a new pick has a different URL and is
    // dropped. m_expected is empty at step 0, so whatever loads first counts there.
    if (!m_awaitingLoad || (!m_expected.isEmpty() && m_pane->url() != m_expected))
        return;
    m_loadedAt = Bench::monotonicMs();
    m_loadOk = ok;
    m_awaitingLoad = false;
    m_awaitingPaint = true;
    m_paintTimeout.start();
    progress();
    if (m_step == 0)
        Bench::event("loaded", m_loadedAt, QStringLiteral("ok=%1").arg(int(ok)));
}

void PaneBench::painted(bool seen)
{
    // A timeout that fires after a paint was seen, but before its queued call has run, finds
    // m_awaitingPaint already cleared and returns, so the step is reported only once.
    if (!seen && !m_awaitingPaint)
        return;
    m_awaitingPaint = false;
    m_paintTimeout.stop();
    progress();
    const double paintedAt = Bench::monotonicMs();
    if (m_step == 0) {
        if (seen)
            Bench::event("painted", paintedAt);
        else
            Bench::event("nopaint", paintedAt);
    } else {
        Bench::event("pick", m_pickedAt,
                     QStringLiteral("row=%1 handled=%2 loaded=%3 painted=%4 ok=%5")
                         .arg(m_row)
                         .arg(number(m_handledAt), number(m_loadedAt),
                              seen ? number(paintedAt) : QStringLiteral("none"))
                         .arg(int(m_loadOk)));
    }
    storyDone();
}

void PaneBench::storyDone()
{
    const bool memory = m_options.mode == Mode::Memory;
    // m_startMarked, like m_nextMark below, keeps the pause from repeating when the runner's reply
    // calls storyDone again for the same step.
    if (memory && m_step == 0 && !m_startMarked) {
        m_startMarked = true;
        waitForRunner(QStringLiteral("start"), [this] { storyDone(); });
    } else if (memory && m_nextMark < m_options.marks.size() && m_step == m_options.marks.at(m_nextMark)) {
        ++m_nextMark;
        waitForRunner(QString::number(m_step), [this] { storyDone(); });
    } else if (m_options.mode != Mode::Start && m_step < m_options.picks) {
        // Queued, so the pick starts from a quiet event loop as a reader's click would.
        QMetaObject::invokeMethod(this, &PaneBench::nextPick, Qt::QueuedConnection);
    } else {
        finish(0);
    }
}

void PaneBench::nextPick()
{
    ++m_step;
    // Rows wrap around the list: with startRow 7, rowCount 10 and step 3, row is 0.
    m_row = (m_startRow + m_step) % m_rowCount;
    m_awaitingLoad = true;
    m_pickedAt = Bench::monotonicMs();
    m_expected = m_pick(m_row);
    // m_pickedAt and m_handledAt bracket the pick call, so handled minus T is the program's own
    // handler time.
    m_handledAt = Bench::monotonicMs();
    progress();
}

void PaneBench::waitForRunner(const QString &at, std::function<void()> then)
{
    Bench::event("mark", QStringLiteral("at=") + at);
    // The runner may spend longer than stallTimeoutMs reading memory, so the stall timer waits
    // until the reply.
    m_stall.stop();
    // The event loop keeps running meanwhile, as it would in an idle reader.
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, [this, then = std::move(then)] {
        char line[256];
        // A line or the end of input both mean go on.
        [[maybe_unused]] const auto count = ::read(STDIN_FILENO, line, sizeof line);
        // Disabled before deletion: at end of input stdin stays readable and would otherwise fire
        // again before the notifier is deleted.
        m_stdin->setEnabled(false);
        m_stdin->deleteLater();
        m_stall.start();
        // Queued, so the next step starts after this slot has returned.
        QMetaObject::invokeMethod(this, then, Qt::QueuedConnection);
    });
}

void PaneBench::finish(int status, const QString &fields)
{
    // Both timers are stopped so no stall error or unpainted report follows the final line. The
    // status becomes the exit code that QApplication::exec returns.
    m_stall.stop();
    m_paintTimeout.stop();
    Bench::event(status == 0 ? "done" : "error", fields);
    QCoreApplication::exit(status);
}
