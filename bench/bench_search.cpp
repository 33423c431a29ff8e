// Full-text search figures: per-keystroke latency of typed queries, the time to gather the story texts, the
// memory before and after, and the time one page of a pathological shape takes. Usage: bench_search
// [CATALOGUE TXT_DIR] [ROUNDS] (default: the built-in catalogue and the txt/ beside this program; each query
// is typed ROUNDS times, 20 by default).
#include "BuiltInData.h"
#include "Catalogue.h"
#include "PageText.h"
#include "StorySearch.h"
#include "TextNormaliser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Typed one character at a time: traditional and simplified forms, one and two characters, a phrase, a miss.
const char16_t *const typedQueries[] = {u"萤火虫",   u"螢火蟲",       u"故",      u"老人",
                                        u"生存游戏", u"一点小小的光", u"魑魅魍魉"};

struct Memory
{
    qint64 rssKiB = 0;
    qint64 pssKiB = 0;
};

// Resident and proportional set size of this process, from /proc/self/smaps_rollup.
Memory memory()
{
    Memory m;
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return m;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields.at(0) == "Rss:")
            m.rssKiB = fields.at(1).toLongLong();
        else if (fields.size() >= 2 && fields.at(0) == "Pss:")
            m.pssKiB = fields.at(1).toLongLong();
    }
    return m;
}

void printMemory(const char *at, const Memory &m)
{
    std::printf("memory at=%s rss_mib=%.1f pss_mib=%.1f\n", at, double(m.rssKiB) / 1024.0,
                double(m.pssKiB) / 1024.0);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double rank = p * double(values.size() - 1);
    const auto low = std::size_t(rank);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - double(low));
}

// A page of about a megabyte in each shape that once took minutes, and an ordinary story scaled to the same
// size: the time to read its visible text and to normalise that text, median of rounds.
void printPathologicalPages(const QString &txtDir, const QString &storyPath, int rounds)
{
    const qsizetype megabyte = 1 << 20;
    auto repeated = [&](const QByteArray &unit) {
        return unit.repeated((megabyte + unit.size() - 1) / unit.size());
    };
    std::vector<std::pair<const char *, QByteArray>> pages = {
        {"ampersands", "<p>" + repeated("&")},
        {"head-pairs", repeated("<head></head>") + "<p>字"},
    };
    // The story's paragraphs repeated inside its own page; read as the search reads it, whatever the folder
    // holds.
    const QByteArray bytes = PageFolder(txtDir).read(storyPath).bytes;
    const qsizetype start = bytes.indexOf("<article>");
    const qsizetype end = bytes.lastIndexOf("</article>");
    if (start >= 0 && end > start) {
        const QByteArray body = bytes.sliced(start, end - start);
        pages.emplace_back("story-scaled",
                           bytes.first(start) + repeated(body).first(megabyte) + bytes.sliced(end));
    }
    const TextNormaliser normaliser;
    QElapsedTimer timer;
    for (const auto &[shape, bytes] : pages) {
        std::vector<double> extracting;
        std::vector<double> normalising;
        for (int round = 0; round < std::max(rounds, 1); ++round) {
            timer.restart();
            const PageText::Extracted page = PageText::fromBytes(bytes);
            extracting.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            const TextNormaliser::Result normalised = normaliser.normalise(page.text);
            normalising.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("page shape=%s bytes=%lld rounds=%zu extract_ms=%.1f normalise_ms=%.1f\n", shape,
                    static_cast<long long>(bytes.size()), extracting.size(), percentile(extracting, 0.5),
                    percentile(normalising, 0.5));
        std::fflush(stdout);
    }
}

void printTyping(const QString &query, const std::vector<double> &ms, qsizetype found)
{
    std::printf("typing query=%s samples=%zu median_ms=%.3f p95_ms=%.3f max_ms=%.3f found=%lld\n",
                qPrintable(query), ms.size(), percentile(ms, 0.5), percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()), static_cast<long long>(found));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const bool builtIn = arguments.size() < 3;
    const QString txtDir =
        builtIn ? QCoreApplication::applicationDirPath() + QStringLiteral("/txt") : arguments.at(2);
    const int rounds = arguments.size() > 3    ? arguments.at(3).toInt()
                       : arguments.size() == 2 ? arguments.at(1).toInt()
                                               : 20;
    QString catalogue;
    if (builtIn) {
        catalogue = BuiltInData::text(BuiltInData::cataloguePath());
    } else {
        QFile file(arguments.at(1));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
            return 2;
        }
        catalogue = QString::fromUtf8(file.readAll());
    }
    QStringList titles;
    QStringList stems;
    Catalogue::load(Catalogue::rowsFromText(catalogue), titles, stems);
    QStringList paths;
    for (const QString &stem : stems)
        paths.append(QDir(txtDir).filePath(stem + QStringLiteral(".html")));

    std::printf("collection titles=%lld txt=%s rounds=%d\n", static_cast<long long>(titles.size()),
                qPrintable(txtDir), std::max(rounds, 1));
    printMemory("start", memory());
    QElapsedTimer timer;
    timer.start();
    StorySearch search(titles, paths, txtDir);
    std::printf("titles ms=%.1f\n", double(timer.nsecsElapsed()) / 1e6);
    printMemory("titles", memory());

    QSignalSpy ready(&search, &StorySearch::ready);
    timer.restart();
    search.startGathering();
    if (!ready.wait(3'600'000)) {
        std::fprintf(stderr, "the texts were not gathered within an hour\n");
        return 1;
    }
    std::printf("gathered ms=%.1f\n", double(timer.nsecsElapsed()) / 1e6);
    printMemory("gathered", memory());
    const StorySearch::Footprint footprint = search.footprint();
    std::printf("held titles_mib=%.1f texts_mib=%.1f index_mib=%.1f\n", double(footprint.titles) / 1048576.0,
                double(footprint.texts) / 1048576.0, double(footprint.index) / 1048576.0);
    std::fflush(stdout);

    std::vector<double> all;
    for (const char16_t *typed : typedQueries) {
        const QString query = QString::fromUtf16(typed);
        std::vector<double> ms;
        qsizetype found = 0;
        for (int round = 0; round < std::max(rounds, 1); ++round) {
            for (qsizetype keystrokes = 1; keystrokes <= query.size(); ++keystrokes) {
                timer.restart();
                const SearchResults results =
                    search.search(query.left(keystrokes), StorySearch::listedResults);
                ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                found = results.total;
            }
        }
        printTyping(query, ms, found);
        all.insert(all.end(), ms.begin(), ms.end());
    }
    printTyping(QStringLiteral("(all)"), all, -1);
    printMemory("end", memory());
    // Few rounds: a page of a megabyte is read the way thousands of small ones are.
    printPathologicalPages(txtDir, paths.value(0), std::clamp(rounds / 4, 1, 5));
    return 0;
}
