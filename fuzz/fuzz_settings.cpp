// Fuzzes the reading of the settings file on raw file bytes: any bytes decode without fault into a state
// whose text stays within what the reader writes and reads back as that same state, and changes made on top
// of it, the longest the reader takes, keep to the bound and are kept as the newest.
#include "ReaderSettings.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *what, const QByteArray &text)
{
    std::fprintf(stderr, "%s\nencoded (%lld bytes):\n%.2000s\n", what, static_cast<long long>(text.size()),
                 text.constData());
    std::abort();
}

// Settings with nowhere to be kept: only their text is used.
ReaderSettings unfiled()
{
    return ReaderSettings(StateFile(QString(), ReaderSettings::fileName(), ReaderSettings::maxBytes,
                                    QString(), [](const QString &) { return false; }));
}

void checkBounds(const ReaderSettings &settings, const QByteArray &encoded)
{
    if (encoded.size() > ReaderSettings::maxWrittenBytes)
        fail("the encoded settings pass the written bound", encoded);
    if (settings.placeStems().size() > ReaderSettings::maxPlaces)
        fail("more places are kept than the bound allows", encoded);
    if (settings.zoomPercent() < ReaderSettings::minZoomPercent ||
        settings.zoomPercent() > ReaderSettings::maxZoomPercent)
        fail("the zoom is out of its range", encoded);
}

// Reads encoded back and checks that it is the state it came from, place by place and in the same order.
void checkReadsBack(const ReaderSettings &settings, const QByteArray &encoded)
{
    ReaderSettings again = unfiled();
    again.decode(encoded);
    if (again.encode() != encoded)
        fail("the encoded settings encode differently once read back", encoded);
    if (again.zoomPercent() != settings.zoomPercent() || again.theme() != settings.theme())
        fail("the zoom or theme reads back differently", encoded);
    const QStringList stems = settings.placeStems();
    if (again.placeStems() != stems)
        fail("the places read back in another order or number", encoded);
    for (const QString &stem : stems)
        if (again.place(stem) != settings.place(stem) || settings.place(stem) <= 0.0)
            fail("a place reads back with another value", encoded);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Raw data keeps the fuzzer's exact buffer, so a read past the last byte is caught rather than landing in
    // a copy's spare capacity.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    ReaderSettings settings = unfiled();
    settings.decode(bytes);
    const QByteArray encoded = settings.encode();
    checkBounds(settings, encoded);
    checkReadsBack(settings, encoded);

    // The longest theme and stem the reader takes (64 characters of three UTF-8 bytes each), set on top; each
    // place to a value it does not hold yet, so that it is a change.
    const QString longest(64, QChar(0x7BC7));
    const QString chapter = QStringLiteral("chapter1965");
    const auto newValue = [&](const QString &stem) { return settings.place(stem) == 0.25 ? 0.75 : 0.25; };
    const double longestPlace = newValue(longest);
    const double chapterPlace = newValue(chapter);
    settings.setTheme(longest);
    settings.setPlace(longest, longestPlace);
    settings.setPlace(chapter, chapterPlace);
    const QByteArray changed = settings.encode();
    checkBounds(settings, changed);
    const QStringList stems = settings.placeStems();
    if (settings.theme() != longest || stems.size() < 2 || stems.at(stems.size() - 2) != longest ||
        stems.last() != chapter || settings.place(longest) != longestPlace ||
        settings.place(chapter) != chapterPlace)
        fail("a change made on top was not kept as the newest", changed);
    checkReadsBack(settings, changed);
    return 0;
}
