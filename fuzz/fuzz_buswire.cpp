// Fuzzes the start-up's D-Bus wire reading on raw bytes from a bus: a stream of any bytes is cut into
// messages and read without fault, never past a message's end, and a call the check writes reads back as
// what it is.
#include "accessibility/BusWire.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The stream as the check receives it: messages one after another, as long as they can be measured.
    QByteArrayView stream(reinterpret_cast<const char *>(data), qsizetype(size));
    while (!stream.isEmpty()) {
        const qsizetype length = BusWire::messageLength(stream);
        if (length == 0 || length < 0)
            break;
        if (length < BusWire::fixedHeader)
            fail("a message shorter than its fixed header");
        if (length > stream.size())
            break;
        // A copy of exactly the message, so that a read past its end is caught by the address sanitizer.
        const QByteArray message = stream.first(length).toByteArray();
        const auto answer = BusWire::read(QByteArrayView(message.constData(), message.size()));
        if (answer && !answer->isReply && (answer->replyTo != 0 || answer->isTrue))
            fail("a message that answers nothing read as an answer");
        stream = stream.sliced(length);
    }

    // The bytes as names in a call of the check's own: measured whole and read as a call, not an answer.
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size < 64 ? size : 64));
    const QByteArray call = BusWire::methodCall(7, BusWire::noAutoStart, text, "/", text, text, {text});
    if (BusWire::messageLength(call) != call.size())
        fail("a call the check writes is not measured whole");
    const auto read = BusWire::read(call);
    if (!read || read->isReply)
        fail("a call the check writes does not read as a call");
    return 0;
}
