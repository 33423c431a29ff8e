// Event lines for the benchmark runner and the watchers that raise them.
#include "BenchEvents.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace Bench {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void event(const char *name, double ms, const QString &fields)
{
    std::printf("%s %.3f%s%s\n", name, ms, fields.isEmpty() ? "" : " ", qPrintable(fields));
    // The runner reads lines as they come; a pipe would otherwise hold them back.
    std::fflush(stdout);
}

FirstExposure::FirstExposure(QWidget *window, std::function<QString()> fields, std::function<void()> then)
    : m_window(window), m_fields(std::move(fields)), m_then(std::move(then))
{
    // Application-wide, so the expose is seen even when the platform window is made later than this watcher.
    QCoreApplication::instance()->installEventFilter(this);
}

bool FirstExposure::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_seen && event->type() == QEvent::Expose && watched == m_window->windowHandle() &&
        m_window->windowHandle()->isExposed()) {
        m_seen = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this,
            [this] {
                Bench::event("shown", m_fields ? m_fields() : QString());
                if (m_then)
                    m_then();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Bench
