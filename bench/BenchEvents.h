// Event lines for the benchmark runner and the watchers that raise them.
//
// Each event is one line on stdout, "name milliseconds [key=value ...]", flushed at once. The milliseconds
// are CLOCK_MONOTONIC, the clock the runner's time.monotonic() reads, so they compare across processes.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWindow;
class QWidget;

namespace Bench {
double monotonicMs();
void event(const char *name, double ms, const QString &fields = {});
inline void event(const char *name, const QString &fields = {})
{
    event(name, monotonicMs(), fields);
}

// Raises "shown" once, when the window is first exposed. Qt paints and flushes the whole window while it
// handles that expose, so the event is stamped from a queued call that runs after the flush.
class FirstExposure final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstExposure)
public:
    // fields describes the window at that moment (e.g. how many titles it lists); then runs afterwards.
    FirstExposure(QWidget *window, std::function<QString()> fields, std::function<void()> then = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    std::function<QString()> m_fields;
    std::function<void()> m_then;
    bool m_seen = false;
};
} // namespace Bench
