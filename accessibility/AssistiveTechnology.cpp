// Whether assistive technology is on, asked of the desktop before the application object exists.
#include "accessibility/AssistiveTechnology.h"

#ifdef QUORVEL_ASK_ACCESSIBILITY_BUS
#include "StateLog.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QScopeGuard>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// The question is put to the session bus over its socket, in the D-Bus wire format, rather than through
// QtDBus: the D-Bus library under QtDBus waits without limit for a bus that takes the connection and never
// answers (a stopped daemon, say), and its first use costs every start some milliseconds (measured by
// bench_assistive), while the question itself is four short messages.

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

// Message types and header fields of the D-Bus wire format.
enum : quint8 { MethodCall = 1, MethodReturn = 2, Error = 3 };
enum : quint8 {
    PathField = 1,
    InterfaceField = 2,
    MemberField = 3,
    ReplySerialField = 5,
    DestinationField = 6,
    SignatureField = 8
};
constexpr quint8 noAutoStart = 0x2;

// A message being written, little-endian. Alignment counts from the start of the buffer, so a buffer that
// starts on an 8-byte boundary of the message (the header fields, the body) aligns as the message does.
class Writer
{
public:
    void align(qsizetype boundary)
    {
        while (m_bytes.size() % boundary)
            m_bytes.append('\0');
    }
    void byte(quint8 value) { m_bytes.append(char(value)); }
    void uint32(quint32 value)
    {
        align(4);
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, 4);
    }
    void string(const QByteArray &text)
    {
        uint32(quint32(text.size()));
        m_bytes.append(text).append('\0');
    }
    void signature(const QByteArray &text)
    {
        byte(quint8(text.size()));
        m_bytes.append(text).append('\0');
    }
    void append(const QByteArray &bytes) { m_bytes.append(bytes); }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

QByteArray methodCall(quint32 serial, quint8 flags, const QByteArray &destination, const QByteArray &path,
                      const QByteArray &interface, const QByteArray &member, const QList<QByteArray> &strings)
{
    Writer body;
    for (const QByteArray &text : strings)
        body.string(text);
    Writer fields;
    const auto field = [&fields](quint8 code, char type, const QByteArray &value) {
        fields.align(8);
        fields.byte(code);
        fields.signature(QByteArray(1, type));
        if (type == 'g')
            fields.signature(value);
        else
            fields.string(value);
    };
    field(PathField, 'o', path);
    field(InterfaceField, 's', interface);
    field(MemberField, 's', member);
    field(DestinationField, 's', destination);
    if (!strings.isEmpty())
        field(SignatureField, 'g', QByteArray(strings.size(), 's'));

    Writer message;
    message.append(QByteArray("l") + char(MethodCall) + char(flags) + char(1));
    message.uint32(quint32(body.bytes().size()));
    message.uint32(serial);
    message.uint32(quint32(fields.bytes().size()));
    message.append(fields.bytes());
    message.align(8);
    message.append(body.bytes());
    return message.bytes();
}

// Reads one received message, in the byte order it says it has; every read fails past the message's end.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes), m_big(!bytes.isEmpty() && bytes.front() == 'B') {}

    bool skipTo(qsizetype boundary)
    {
        m_at = (m_at + boundary - 1) / boundary * boundary;
        return m_at <= m_bytes.size();
    }
    void seek(qsizetype at) { m_at = at; }
    qsizetype at() const { return m_at; }
    std::optional<quint8> byte()
    {
        if (m_at + 1 > m_bytes.size())
            return std::nullopt;
        return quint8(m_bytes[m_at++]);
    }
    std::optional<quint32> uint32()
    {
        if (!skipTo(4) || m_at + 4 > m_bytes.size())
            return std::nullopt;
        const char *data = m_bytes.data() + m_at;
        m_at += 4;
        return m_big ? qFromBigEndian<quint32>(data) : qFromLittleEndian<quint32>(data);
    }
    // A string or object path (32-bit length), or a signature (8-bit length); both end in a zero byte.
    std::optional<QByteArray> text(bool signature)
    {
        const auto length = signature ? std::optional<quint32>(byte()) : uint32();
        if (!length || m_at + qsizetype(*length) + 1 > m_bytes.size())
            return std::nullopt;
        const QByteArray value = m_bytes.sliced(m_at, *length).toByteArray();
        m_at += *length + 1;
        return value;
    }

private:
    QByteArrayView m_bytes;
    bool m_big;
    qsizetype m_at = 0;
};

constexpr qsizetype fixedHeader = 16;
constexpr qsizetype largestMessage = 1 << 20;

// The length of the message at the front of bytes, 0 while its fixed header is incomplete, -1 for one that is
// not a message or too large to be an answer to this question.
qsizetype messageLength(QByteArrayView bytes)
{
    if (bytes.size() < fixedHeader)
        return 0;
    Reader reader(bytes);
    reader.seek(4);
    const auto body = reader.uint32();
    reader.seek(12);
    const auto fields = reader.uint32();
    if ((bytes.front() != 'l' && bytes.front() != 'B') || !body || !fields || *body > largestMessage ||
        *fields > largestMessage)
        return -1;
    return (fixedHeader + qsizetype(*fields) + 7) / 8 * 8 + qsizetype(*body);
}

// What an answer says: the call it answers and, for a property's value, whether that value is boolean true.
struct Answer
{
    quint32 replyTo = 0;
    bool isTrue = false;
};

// The message's answer, nothing for a message that answers no call, or std::nullopt for one that cannot be
// read.
std::optional<Answer> answerIn(QByteArrayView message)
{
    Reader reader(message);
    reader.seek(1);
    const quint8 type = *reader.byte();
    reader.seek(12);
    const auto fieldsLength = reader.uint32();
    if (!fieldsLength)
        return std::nullopt;
    const qsizetype fieldsEnd = fixedHeader + qsizetype(*fieldsLength);
    Answer answer;
    QByteArray signature;
    while (reader.at() < fieldsEnd) {
        if (!reader.skipTo(8))
            return std::nullopt;
        const auto code = reader.byte();
        const auto fieldType = reader.text(true);
        if (!code || !fieldType || fieldType->size() != 1)
            return std::nullopt;
        if (*fieldType == "u") {
            const auto value = reader.uint32();
            if (!value)
                return std::nullopt;
            if (*code == ReplySerialField)
                answer.replyTo = *value;
        } else if (*fieldType == "s" || *fieldType == "o" || *fieldType == "g") {
            const auto value = reader.text(*fieldType == "g");
            if (!value)
                return std::nullopt;
            if (*code == SignatureField)
                signature = *value;
        } else {
            return std::nullopt;
        }
    }
    if (type != MethodReturn && type != Error)
        return Answer{};
    // A property's value comes as a variant; only a boolean true counts as on.
    reader.seek((fieldsEnd + 7) / 8 * 8);
    if (type == MethodReturn && signature == "v") {
        const auto valueType = reader.text(true);
        const auto value = valueType == "b" ? reader.uint32() : std::nullopt;
        answer.isTrue = value == 1u;
    }
    return answer;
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

    bool open(const BusSocket &socket)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const qsizetype lead = socket.abstract ? 1 : 0; // an abstract name starts with a zero byte
        if (socket.name.isEmpty() || lead + socket.name.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path + lead, socket.name.constData(), size_t(socket.name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(lead + socket.name.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // A local connection is made or refused at once; a full backlog (EAGAIN) is a bus that does not
        // answer.
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), length) == 0;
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
            if (m_received.size() > 4096 || !receive())
                return std::nullopt;
        }
        const QByteArray text = m_received.left(end);
        m_received.remove(0, end + 2);
        return text;
    }

    // The next whole message.
    std::optional<QByteArray> message()
    {
        qsizetype length;
        while ((length = messageLength(m_received)) == 0 || length > m_received.size()) {
            if (length < 0 || !receive())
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

// What the accessibility bus's status says, as Qt's own accessibility bridge reads it; false when the session
// bus has no accessibility bus or does not say before the deadline.
bool statusSaysOn(const BusSocket &socket, const QDeadlineTimer &deadline)
{
    BusConnection bus(deadline);
    if (!bus.open(socket))
        return false;
    // Everything is sent at once, as a client may: the authentication as this user, Hello, which comes first
    // on every bus connection, and the two questions. Neither question may start the accessibility bus where
    // none runs: without one no assistive technology runs either.
    const QByteArray properties = "org.freedesktop.DBus.Properties";
    const auto ask = [&](quint32 serial, const QByteArray &property) {
        return methodCall(serial, noAutoStart, "org.a11y.Bus", "/org/a11y/bus", properties, "Get",
                          {"org.a11y.Status", property});
    };
    const QByteArray uid = QByteArray::number(::geteuid()).toHex();
    if (!bus.send(QByteArray("\0AUTH EXTERNAL ", 15) + uid + "\r\nBEGIN\r\n" +
                  methodCall(1, 0, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "Hello", {}) +
                  ask(2, "IsEnabled") + ask(3, "ScreenReaderEnabled")))
        return false;
    const auto accepted = bus.line();
    if (!accepted || !accepted->startsWith("OK ")) {
        qCInfo(lcState) << "the session bus did not take this user:"
                        << accepted.value_or("no answer in time");
        return false;
    }
    bool on = false;
    for (int answered = 0; answered < 2;) {
        const auto message = bus.message();
        const auto answer = message ? answerIn(*message) : std::nullopt;
        if (!answer) {
            qCInfo(lcState) << "the session bus did not say whether assistive technology is on";
            return false;
        }
        if (answer->replyTo == 2 || answer->replyTo == 3) {
            ++answered;
            on = on || answer->isTrue;
        }
    }
    return on;
}
} // namespace
#endif

bool AssistiveTechnology::isOn(std::chrono::milliseconds timeout)
{
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return true;
#ifdef QUORVEL_ASK_ACCESSIBILITY_BUS
    const QDeadlineTimer deadline(timeout, Qt::PreciseTimer);
    const auto socket = sessionBusSocket();
    return socket && statusSaysOn(*socket, deadline);
#else
    // Elsewhere the engine's pages are accessible without being asked.
    Q_UNUSED(timeout);
    return false;
#endif
}
