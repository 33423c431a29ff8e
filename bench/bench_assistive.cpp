// What asking whether a screen reader is on costs the start: AssistiveTechnology::isOn() timed in fresh
// processes, before the application object exists as in the program, on the desktops a reader may have.
// Usage: bench_assistive [RUNS]   (default 30 processes per desktop)
#include "PrivateBus.h"
#include "accessibility/AssistiveTechnology.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>

namespace {
// One question in a fresh process, as the program asks it: its answer and how long it took, in milliseconds.
int askOnce()
{
    // Runs in the child before any application object exists. It prints "1" or "0" for the answer,
    // then the milliseconds.
    QElapsedTimer clock;
    clock.start();
    const bool on = AssistiveTechnology::isOn();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%d %.4f\n", on ? 1 : 0, ms);
    return 0;
}

struct Figures
{
    QList<double> ms;
    int on = 0;
};

// Children that take more than 30 s, or print anything other than two fields, are skipped, so ms
// may hold fewer than runs entries. on counts the children that answered on.
Figures run(const QString &self, const QProcessEnvironment &environment, int runs)
{
    Figures figures;
    for (int index = 0; index < runs; ++index) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(self, {QStringLiteral("--once")});
        if (!child.waitForFinished(30000))
            continue;
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 2)
            continue;
        figures.on += fields.at(0).toInt();
        figures.ms << fields.at(1).toDouble();
    }
    // Sorted so that at() can read percentiles by index.
    std::sort(figures.ms.begin(), figures.ms.end());
    return figures;
}

double at(const QList<double> &sorted, double fraction)
{
    // The index is fraction × size rounded down and capped at the last entry: with 30 runs, 0.5
    // gives index 15 and 0.95 gives 28. An empty list gives 0.
    return sorted.isEmpty() ? 0
                            : sorted.at(qMin(sorted.size() - 1, qsizetype(fraction * double(sorted.size()))));
}
} // namespace

int main(int argc, char *argv[])
{
    // Checked before QCoreApplication is made, so the child asks the way the program does.
    if (argc == 2 && qstrcmp(argv[1], "--once") == 0)
        return askOnce();

    QCoreApplication application(argc, argv);
    // A count that is not a number reads as 0 and gets the usage note.
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 30;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: bench_assistive [RUNS]\n");
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    // With these removed, the base environment names no bus, and each case below adds only the
    // address it is about.
    for (const char *key :
         {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        base.remove(QString::fromLatin1(key));
    QTextStream out(stdout);
    out << "desktop | answer | median ms | p95 ms | max ms  (" << runs << " processes each)\n";
    const auto report = [&](const char *desktop, const QProcessEnvironment &environment) {
        const Figures figures = run(self, environment, runs);
        out << desktop << " | "
            << (figures.on == 0                   ? "off"
                : figures.on == figures.ms.size() ? "on"
                                                  : "mixed")
            << " | " << QString::number(at(figures.ms, 0.5), 'f', 3) << " | "
            << QString::number(at(figures.ms, 0.95), 'f', 3) << " | "
            << QString::number(figures.ms.isEmpty() ? 0 : figures.ms.last(), 'f', 3) << '\n';
        out.flush();
    };

    report("no session bus", base);

    QTemporaryDir folder;
    QProcessEnvironment stale = base;
    // The address names a file in a fresh temporary folder that is never created, so the
    // connection is refused.
    stale.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=") + folder.filePath("gone"));
    report("session bus address, bus gone", stale);

    {
        // The bus lives only inside this block, so it is gone before the silent case runs.
        PrivateBus bus;
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        report("session bus, no accessibility bus", environment);
        if (bus.setStatus(QStringLiteral("IsEnabled"), false) &&
            bus.setStatus(QStringLiteral("ScreenReaderEnabled"), false)) {
            report("accessibility bus, screen reader off", environment);
            // IsEnabled stays false here: only the screen reader flag changes.
            bus.setStatus(QStringLiteral("ScreenReaderEnabled"), true);
            report("accessibility bus, screen reader on", environment);
        } else {
            out << "accessibility bus: not started (needs at-spi2-core)\n";
        }
    }

    // A bus that takes the connection and never answers: the question ends at its time limit.
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("silent")));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (silent >= 0 && ::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::listen(silent, runs + 8) == 0) {
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QString::fromLocal8Bit("unix:path=" + path));
        report("bus that never answers", environment);
    }
    // Closing the socket leaves the socket file in the temporary folder, which QTemporaryDir
    // removes when it goes out of scope.
    if (silent >= 0)
        ::close(silent);
    return 0;
}
