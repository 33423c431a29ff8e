// The few D-Bus wire-format messages the start-up's bus check sends and reads, as a unit of its own.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace BusWire {
// Message types and header fields of the D-Bus wire format.
enum : quint8 { MethodCall = 1, MethodReturn = 2, Error = 3, Signal = 4 };
enum : quint8 {
    PathField = 1,
    InterfaceField = 2,
    MemberField = 3,
    ReplySerialField = 5,
    DestinationField = 6,
    SignatureField = 8
};
// The call must not start the service it names when none runs.
inline constexpr quint8 noAutoStart = 0x2;
// The fixed part of every message's header, and the largest message the check takes.
inline constexpr qsizetype fixedHeader = 16;
inline constexpr qsizetype largestMessage = 1 << 20;

// A little-endian method call whose arguments are all strings.
QByteArray methodCall(quint32 serial, quint8 flags, const QByteArray &destination, const QByteArray &path,
                      const QByteArray &interface, const QByteArray &member,
                      const QList<QByteArray> &strings);

// The length of the message at the front of bytes, 0 while its fixed header is incomplete, -1 for bytes that
// are not a message or one too large to be an answer to the check.
qsizetype messageLength(QByteArrayView bytes);

// What a received message says: whether it answers a call (a method return or an error) and which, and, for a
// returned property value, whether that value is boolean true.
struct Answer
{
    bool isReply = false;
    quint32 replyTo = 0;
    bool isTrue = false;
};

// The reading of one whole message (as messageLength measured it), in the byte order it says it has;
// std::nullopt for one that cannot be read.
std::optional<Answer> read(QByteArrayView message);
} // namespace BusWire
