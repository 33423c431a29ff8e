// Session buses a test can make: a bus of its own (dbus-daemon), with the desktop's accessibility bus behind
// it on request, and a socket that never answers.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The bus and everything it starts (the accessibility bus launcher, its own bus and registry) run in a
// process group of their own, which ends with the object.
class PrivateBus
{
public:
    // The daemon listens on a socket file in a folder of its own, or on a name in the abstract namespace.
    enum class Socket { File, Abstract };

    explicit PrivateBus(Socket socket = Socket::File)
    {
        const QString listen = socket == Socket::File ? QStringLiteral("unix:dir=") + m_folder.path()
                                                      : QStringLiteral("unix:abstract=") + m_name;
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        m_daemon.setProgram(daemon);
        m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--address=") + listen});
        m_daemon.setChildProcessModifier([] { ::setsid(); });
        // What the bus starts lives in the bus's folder: the accessibility bus keeps its status in the
        // desktop's settings and announces itself on the X display, neither of which is the tester's to
        // change.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *key :
             {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS"})
            environment.remove(QString::fromLatin1(key));
        for (const char *key :
             {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QString::fromLatin1(key), m_folder.path());
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_daemon.setProcessEnvironment(environment);
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        if (m_address.isEmpty())
            return;
        m_control = QDBusConnection::connectToBus(m_address, m_name);
    }

    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        if (m_daemon.state() != QProcess::NotRunning) {
            setStopped(false);
            ::kill(-pid_t(m_daemon.processId()), SIGTERM);
            if (!m_daemon.waitForFinished(5000)) {
                ::kill(-pid_t(m_daemon.processId()), SIGKILL);
                m_daemon.waitForFinished(5000);
            }
        }
    }

    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isUp() const { return m_control.isConnected(); }
    // Stops or resumes the daemon (SIGSTOP, SIGCONT): a stopped daemon takes connections and answers nothing.
    void setStopped(bool stopped) { ::kill(-pid_t(m_daemon.processId()), stopped ? SIGSTOP : SIGCONT); }
    // The address the daemon gives its clients, as DBUS_SESSION_BUS_ADDRESS holds it.
    QString address() const { return m_address; }

    // Sets a property of the accessibility bus's status, as a desktop's settings or screen reader does; the
    // first request starts the accessibility bus (at-spi2-core). False when the bus did not take it.
    bool setStatus(const QString &property, bool value)
    {
        QDBusMessage set = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << property << QVariant::fromValue(QDBusVariant(value));
        return m_control.call(set, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
    }

    // Whether the accessibility bus runs on this bus.
    bool hasAccessibilityBus() const
    {
        return m_control.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value();
    }

private:
    const QString m_name =
        QStringLiteral("private-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_control{QString()};
};

// A socket that takes connections and never answers, as a stopped bus daemon does. The kernel completes the
// connection without the test accepting it.
class SilentSocket
{
public:
    SilentSocket()
    {
        m_path = m_folder.filePath(QStringLiteral("bus")).toLocal8Bit();
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_path.constData(), sizeof address.sun_path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_listening = m_fd >= 0 &&
                      ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 8) == 0;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentSocket(const SilentSocket &) = delete;
    SilentSocket &operator=(const SilentSocket &) = delete;

    bool isListening() const { return m_listening; }
    QByteArray address() const { return "unix:path=" + m_path; }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    int m_fd = -1;
    bool m_listening = false;
};
