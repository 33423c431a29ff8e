// Whether the session bus answers what Qt's accessibility bridge will ask it, asked before the application
// exists, with a deadline that holds whatever the bus does.
#include "accessibility/SessionBusCheck.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include "accessibility/BusWire.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The questions are put to the bus over its socket in the D-Bus wire format rather than through QtDBus: the
// D-Bus library under QtDBus waits without limit (its own 25 s per call) for a bus that takes the connection
// and never answers, which is the very thing to find out.

namespace {
// Where the session bus listens: a socket file, or a name in Linux's abstract socket namespace.
struct BusSocket
{
    QByteArray name;
    bool abstract = false;
};

// The session bus as the D-Bus library would find it: named in the environment, else the per-user bus of a
// systemd session. Without either there is no bus to ask (the library would start one of its own, which no
// one wants for this question). Buses on other transports than local sockets are not asked.
std::optional<BusSocket> sessionBusSocket()
{
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return std::nullopt;
        const QByteArray path = runtime + "/bus";
        struct stat info = {};
        if (::stat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
            return std::nullopt;
        return BusSocket{path, false};
    }
    for (const QByteArray &entry : address.split(';')) {
        if (!entry.startsWith("unix:"))
            continue;
        for (const QByteArray &pair : entry.mid(5).split(',')) {
            const qsizetype equals = pair.indexOf('=');
            const QByteArray key = pair.left(equals);
            if (equals > 0 && (key == "path" || key == "abstract"))
                return BusSocket{QByteArray::fromPercentEncoding(pair.mid(equals + 1)), key == "abstract"};
        }
    }
    return std::nullopt;
}

// A connection to the bus's socket whose every wait ends at one deadline.
class BusConnection
{
public:
    explicit BusConnection(const QDeadlineTimer &deadline) : m_deadline(deadline) {}
    ~BusConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BusConnection(const BusConnection &) = delete;
    BusConnection &operator=(const BusConnection &) = delete;

    // Whether the bus took the connection: a local connection is made or refused at once, and a full
    // backlog (EAGAIN) is a bus that does not take new connections, which a blocking client would wait on.
    enum class Opened { Refused, Connected, Stalled };
    Opened open(const BusSocket &socket)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const qsizetype lead = socket.abstract ? 1 : 0; // an abstract name starts with a zero byte
        if (socket.name.isEmpty() || lead + socket.name.size() >= qsizetype(sizeof address.sun_path))
            return Opened::Refused;
        std::memcpy(address.sun_path + lead, socket.name.constData(), size_t(socket.name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(lead + socket.name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return Opened::Refused;
        if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
            return Opened::Connected;
        return errno == EAGAIN ? Opened::Stalled : Opened::Refused;
    }

    bool send(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const ssize_t sent = ::send(m_fd, bytes.data(), size_t(bytes.size()), MSG_NOSIGNAL);
            if (sent > 0)
                bytes = bytes.sliced(sent);
            else if (sent < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            else if (sent < 0 && errno == EAGAIN && !wait(POLLOUT))
                return false;
        }
        return true;
    }

    // The next line of the authentication conversation, without its line end.
    std::optional<QByteArray> line()
    {
        qsizetype end;
        while ((end = m_received.indexOf("\r\n")) < 0) {
            if (m_received.size() > 4096 || m_deadline.hasExpired() || !receive())
                return std::nullopt;
        }
        const QByteArray text = m_received.left(end);
        m_received.remove(0, end + 2);
        return text;
    }

    // The next whole message. The deadline holds however much the bus sends meanwhile: a bus that floods the
    // connection with messages answering nothing never keeps the start waiting past it.
    std::optional<QByteArray> message()
    {
        if (m_deadline.hasExpired())
            return std::nullopt;
        qsizetype length;
        while ((length = BusWire::messageLength(m_received)) == 0 || length > m_received.size()) {
            if (length < 0 || m_deadline.hasExpired() || !receive())
                return std::nullopt;
        }
        const QByteArray whole = m_received.left(length);
        m_received.remove(0, length);
        return whole;
    }

private:
    bool wait(short events)
    {
        for (;;) {
            pollfd ready = {m_fd, events, 0};
            const int waited = ::poll(&ready, 1, int(m_deadline.remainingTime()));
            if (waited > 0)
                return true;
            if (waited == 0 || errno != EINTR)
                return false;
        }
    }

    bool receive()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                m_received.append(buffer, got);
                return true;
            }
            if (got == 0 || (errno != EAGAIN && errno != EINTR) || (errno == EAGAIN && !wait(POLLIN)))
                return false;
        }
    }

    QDeadlineTimer m_deadline;
    int m_fd = -1;
    QByteArray m_received;
};

// Asks what Qt's bridge asks as the window is made, all at once as a client may: the authentication as this
// user, Hello, which comes first on every connection, and the accessibility bus's two status properties (Qt
// asks them once the accessibility bus is there). Neither question may start the accessibility bus where none
// runs.
SessionBusCheck::Result ask(const BusSocket &socket, const QDeadlineTimer &deadline)
{
    using namespace BusWire;
    BusConnection bus(deadline);
    switch (bus.open(socket)) {
    case BusConnection::Opened::Refused:
        return SessionBusCheck::Result::NoBus;
    case BusConnection::Opened::Stalled:
        return SessionBusCheck::Result::Silent;
    case BusConnection::Opened::Connected:
        break;
    }
    const QByteArray properties = "org.freedesktop.DBus.Properties";
    const auto status = [&](quint32 serial, const QByteArray &property) {
        return methodCall(serial, noAutoStart, "org.a11y.Bus", "/org/a11y/bus", properties, "Get",
                          {"org.a11y.Status", property});
    };
    const QByteArray uid = QByteArray::number(::geteuid()).toHex();
    if (!bus.send(QByteArray("\0AUTH EXTERNAL ", 15) + uid + "\r\nBEGIN\r\n" +
                  methodCall(1, 0, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "Hello", {}) +
                  status(2, "IsEnabled") + status(3, "ScreenReaderEnabled")))
        return SessionBusCheck::Result::Silent;
    const auto accepted = bus.line();
    if (!accepted || !accepted->startsWith("OK "))
        return SessionBusCheck::Result::Silent;
    for (int answered = 0; answered < 3;) {
        const auto message = bus.message();
        const auto answer = message ? read(*message) : std::nullopt;
        if (!answer)
            return SessionBusCheck::Result::Silent;
        if (answer->isReply && answer->replyTo >= 1 && answer->replyTo <= 3)
            ++answered;
    }
    return SessionBusCheck::Result::Answered;
}
} // namespace

SessionBusCheck::Result SessionBusCheck::check(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    const auto socket = sessionBusSocket();
    return socket ? ask(*socket, deadline) : Result::NoBus;
}
#else
SessionBusCheck::Result SessionBusCheck::check(std::chrono::milliseconds)
{
    // Elsewhere Qt's accessibility does not go through a session bus.
    return Result::NoBus;
}
#endif
