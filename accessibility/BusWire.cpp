// The few D-Bus wire-format messages the start-up's bus check sends and reads, as a unit of its own.
#include "accessibility/BusWire.h"

#include <QtEndian>

namespace BusWire {
namespace {
// A message being written, little-endian. Alignment counts from the start of the buffer, so a buffer that
// starts on an 8-byte boundary of the message (the header fields, the body) aligns as the message does.
class Writer
{
public:
    // Pads with zero bytes until the size is a multiple of boundary; an empty buffer stays empty,
    // and a buffer of 13 bytes aligned to 8 gets three zeros and reaches 16.
    void align(qsizetype boundary)
    {
        while (m_bytes.size() % boundary)
            m_bytes.append('\0');
    }
    void byte(quint8 value) { m_bytes.append(char(value)); }
    // The wire format puts every 32-bit value on a 4-byte boundary, so padding comes before the
    // value, not after.
    void uint32(quint32 value)
    {
        align(4);
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_bytes.append(bytes, 4);
    }
    // The length counts the text without its closing zero byte: "Get" is written as length 3, then
    // "Get", then a zero, 8 bytes from an aligned start.
    void string(const QByteArray &text)
    {
        uint32(quint32(text.size()));
        m_bytes.append(text).append('\0');
    }
    // A signature's length is a single byte, so no alignment comes before it.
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

// Reads one received message, in the byte order it says it has; every read fails past the message's end.
class Reader
{
public:
    // The first byte of a message gives its byte order: 'B' reads big-endian, and anything else,
    // an empty view included, reads little-endian.
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes), m_big(!bytes.isEmpty() && bytes.front() == 'B') {}

    bool skipTo(qsizetype boundary)
    {
        // Rounds the position up to the boundary, so 13 with boundary 8 becomes 16. Landing
        // exactly on the end still succeeds, and the next read there fails instead.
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
        // A signature's length is read as one byte and other text's as an aligned 32-bit value.
        // The closing zero byte must lie inside the message, but it is only skipped, not checked.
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

} // namespace

// The body is written first because the header carries its length. The signature field is added
// only when there are arguments; two strings give "ss".
QByteArray methodCall(quint32 serial, quint8 flags, const QByteArray &destination, const QByteArray &path,
                      const QByteArray &interface, const QByteArray &member, const QList<QByteArray> &strings)
{
    Writer body;
    for (const QByteArray &text : strings)
        body.string(text);
    Writer fields;
    // Each header field is a struct and so starts on an 8-byte boundary: its code, then a
    // one-letter type signature, then the value.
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
    // The fixed header starts with 'l' for little-endian, then the message type, the flags, and
    // protocol version 1. The fields' length written next excludes the padding after them.
    message.append(QByteArray("l") + char(MethodCall) + char(flags) + char(1));
    message.uint32(quint32(body.bytes().size()));
    message.uint32(serial);
    message.uint32(quint32(fields.bytes().size()));
    message.append(fields.bytes());
    // The body starts on the 8-byte boundary after the header fields, which is the same rounding
    // messageLength applies.
    message.align(8);
    message.append(body.bytes());
    return message.bytes();
}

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
    // The header fields are padded to 8 before the body. With a fields length of 110, 16 + 110 =
    // 126 rounds up to 128, and the body length is added to that.
    return (fixedHeader + qsizetype(*fields) + 7) / 8 * 8 + qsizetype(*body);
}

std::optional<Answer> read(QByteArrayView message)
{
    // With at least the fixed header present, the type byte read at offset 1 always exists.
    if (message.size() < fixedHeader)
        return std::nullopt;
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
    // Only fields of type u, s, o and g are understood; a field of any other type makes the whole
    // message unreadable, not merely skipped.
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
    // Method calls and signals answer nothing, so they give an Answer with isReply false.
    if (type != MethodReturn && type != Error)
        return Answer{};
    answer.isReply = true;
    // A property's value comes as a variant; only a boolean true counts as on.
    reader.seek((fieldsEnd + 7) / 8 * 8);
    if (type == MethodReturn && signature == "v") {
        const auto valueType = reader.text(true);
        // A variant holds its type signature, then its value. A boolean is an aligned 32-bit
        // value, and only exactly 1 counts as true.
        const auto value = valueType == "b" ? reader.uint32() : std::nullopt;
        answer.isTrue = value == 1u;
    }
    return answer;
}

} // namespace BusWire
