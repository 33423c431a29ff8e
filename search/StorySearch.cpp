// Full-text search of the collection: the titles at once, the story texts once gathered off the UI thread.
#include "StorySearch.h"

#include "Catalogue.h"
#include "Corpus.h"
#include "PageText.h"
#include "PostingIndex.h"
#include "SearchLog.h"
#include "Snippet.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <vector>

// The gathered story texts and their index, entry for entry.
struct StoryTexts
{
    // Entries are appended in title-list order with the title index as key, so entry numbers and
    // keys rise together, but a page left out of the search leaves a gap: corpus.key() and
    // corpus.entryOf() translate between the two.
    Corpus corpus;
    PostingIndex index;
};

class StorySearch::Engine
{
public:
    // Titles are normalised with spaces removed, which is why search() also strips spaces from the
    // needle it looks for in titles.
    explicit Engine(const QStringList &titles) : titleCount(titles.size())
    {
        auto corpus = std::make_shared<Corpus>();
        TextNormaliser titleNormaliser = normaliser;
        for (qsizetype i = 0; i < titles.size(); ++i)
            corpus->append(int(i), titles.at(i),
                           titleNormaliser.normalise(titles.at(i), TextNormaliser::Spaces::Remove));
        corpus->finish();
        this->titles = std::move(corpus);
    }

    // The pointer is copied under the lock, so a search keeps the texts it got alive for its whole
    // run, whatever setTexts() does meanwhile.
    std::shared_ptr<const StoryTexts> texts() const
    {
        const QMutexLocker locker(&mutex);
        return gathered;
    }
    void setTexts(std::shared_ptr<const StoryTexts> texts)
    {
        const QMutexLocker locker(&mutex);
        gathered = std::move(texts);
    }

    const qsizetype titleCount;
    // Copied for each use, so its cache stays empty and any thread may copy it.
    const TextNormaliser normaliser;
    std::shared_ptr<const Corpus> titles;

private:
    mutable QMutex mutex;
    std::shared_ptr<const StoryTexts> gathered; // null until gathered
};

namespace {
struct Hit
{
    int titleIndex = -1;
    qsizetype titlePosition = -1; // first place in the normalised title, or -1
    qsizetype textEntry = -1;
    qsizetype firstPosition = -1; // first place in the normalised text, or -1
    int occurrences = 0;
};

// Title matches come first, then more occurrences, then the earlier title. A title match with no
// occurrences in its text still ranks above a text-only hit with 50.
bool better(const Hit &a, const Hit &b)
{
    const bool aTitle = a.titlePosition >= 0;
    const bool bTitle = b.titlePosition >= 0;
    if (aTitle != bTitle)
        return aTitle;
    if (a.occurrences != b.occurrences)
        return a.occurrences > b.occurrences;
    return a.titleIndex < b.titleIndex;
}

// Title hits and text hits, each in title-list order, joined into one list in that order.
std::vector<Hit> joined(const std::vector<Hit> &inTitles, const std::vector<Hit> &inTexts)
{
    // A merge of two lists, each ascending by titleIndex. A story in both becomes one hit carrying
    // the text's entry and count and the title's position: titles 2, 5 and texts 5, 7 give 2
    // (title), 5 (both), 7 (text).
    std::vector<Hit> hits;
    hits.reserve(inTitles.size() + inTexts.size());
    auto t = inTitles.cbegin();
    auto x = inTexts.cbegin();
    while (t != inTitles.cend() || x != inTexts.cend()) {
        if (x == inTexts.cend() || (t != inTitles.cend() && t->titleIndex < x->titleIndex)) {
            hits.push_back(*t++);
        } else if (t == inTitles.cend() || x->titleIndex < t->titleIndex) {
            hits.push_back(*x++);
        } else {
            Hit both = *x++;
            both.titlePosition = t++->titlePosition;
            hits.push_back(both);
        }
    }
    return hits;
}

// The stories whose text holds needle, in title-list order, with how often; the first place is found later,
// for the listed ones only.
std::vector<Hit> textHits(const StoryTexts &texts, QStringView needle)
{
    std::vector<Hit> hits;
    // One character, or two different ones, cannot overlap itself: the index counts its places exactly.
    if (needle.size() == 1 || (needle.size() == 2 && needle[0] != needle[1])) {
        for (const auto &[entry, count] : texts.index.postings(needle))
            hits.push_back({texts.corpus.key(entry), -1, entry, -1, count});
        return hits;
    }
    // Longer: only the texts that hold every pair of adjacent characters are read, rarest pair first.
    std::vector<QStringView> pairs;
    for (qsizetype i = 0; i + 1 < needle.size(); ++i)
        pairs.push_back(needle.sliced(i, 2));
    // If any pair is held by no text, it sorts first, its postings are empty and so no hit is
    // found.
    std::sort(pairs.begin(), pairs.end(), [&](QStringView a, QStringView b) {
        return texts.index.entriesWith(a) < texts.index.entriesWith(b);
    });
    // Postings come in entry order, so candidates stays ascending, which the narrowing's
    // merge-like walk relies on.
    std::vector<qsizetype> candidates;
    for (const auto &posting : texts.index.postings(pairs.front()))
        candidates.push_back(posting.entry);
    // Narrowing further costs more than reading a handful of texts.
    for (auto pair = pairs.cbegin() + 1; pair != pairs.cend() && candidates.size() > 32; ++pair) {
        std::vector<qsizetype> narrowed;
        auto candidate = candidates.cbegin();
        for (const auto &posting : texts.index.postings(*pair)) {
            while (candidate != candidates.cend() && *candidate < posting.entry)
                ++candidate;
            // No candidate is left at or above this posting, so later postings cannot match
            // either.
            if (candidate == candidates.cend())
                break;
            if (*candidate == posting.entry)
                narrowed.push_back(posting.entry);
        }
        candidates = std::move(narrowed);
    }
    // A candidate holds every pair but may still lack the needle, when its pairs occur apart; a
    // count of 0 drops it.
    for (qsizetype entry : candidates) {
        const Corpus::Occurrences found = texts.corpus.occurrences(entry, needle);
        if (found.count > 0)
            hits.push_back({texts.corpus.key(entry), -1, entry, found.first, found.count});
    }
    return hits;
}

} // namespace

StorySearch::StorySearch(const QStringList &titles, const QStringList &pagePaths, const QString &pagesFolder,
                         QObject *parent)
    : StorySearch(
          titles, pagePaths,
          [folder = PageFolder(pagesFolder)](const QString &path) { return folder.read(path); }, parent)
{
}

StorySearch::StorySearch(const QStringList &titles, const QStringList &pagePaths, PageReader readPage,
                         QObject *parent)
    : QObject(parent), m_engine(std::make_shared<Engine>(titles)), m_paths(pagePaths),
      m_readPage(std::move(readPage))
{
}

// The thread calls gather() on this object, so it must end before the members it reads are
// destroyed.
StorySearch::~StorySearch()
{
    // The gathering hears the stop within a page's reading, normalisation or indexing, so the wait is short.
    m_stop.request_stop();
    if (m_thread)
        m_thread->wait();
}

QString StorySearch::pagesFolder(const QString &programDir)
{
    return Catalogue::inProgramDirectory(programDir, QStringLiteral("txt"));
}

QStringList StorySearch::pagePaths(const QString &programDir, const QStringList &stems)
{
    QStringList paths;
    paths.reserve(stems.size());
    for (const QString &stem : stems)
        paths.append(Catalogue::storyPath(programDir, stem));
    return paths;
}

// Called again, it does nothing: the thread is created only once and is never restarted.
void StorySearch::startGathering()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { gather(); }));
    m_thread->setObjectName(QStringLiteral("story texts"));
    // Gathering must never make the window feel slower.
    m_thread->start(QThread::LowPriority);
}

bool StorySearch::isReady() const
{
    return bool(m_engine->texts());
}

qsizetype StorySearch::titleCount() const
{
    return m_engine->titleCount;
}

// Texts are published only when complete. Every stop returns before setTexts(), so isReady() stays
// false, and a page that cannot be read or has no visible text is logged and skipped.
void StorySearch::gather()
{
    const QStringList &paths = m_paths;
    auto texts = std::make_shared<StoryTexts>();
    TextNormaliser normaliser = m_engine->normaliser;
    // Heard within a page too: its reading, normalisation and indexing each stop within milliseconds.
    const std::stop_token stop = m_stop.get_token();
    // Titles beyond the last path have no text, and paths beyond the last title are ignored.
    const qsizetype count = qMin(paths.size(), m_engine->titleCount);
    for (qsizetype i = 0; i < count && !stop.stop_requested(); ++i) {
        const PageFolder::Page read = m_readPage(paths.at(i));
        const PageText::Extracted page = read.problem.isEmpty() ? PageText::fromBytes(read.bytes, stop)
                                                                : PageText::Extracted{{}, read.problem};
        if (stop.stop_requested())
            return;
        if (!page.problem.isEmpty()) {
            qCInfo(lcSearch) << "story page left out of the text search:" << paths.at(i) << page.problem;
            continue;
        }
        TextNormaliser::Result normalised =
            normaliser.normalise(page.text, TextNormaliser::Spaces::Keep, stop);
        if (stop.stop_requested())
            return;
        texts->corpus.append(int(i), page.text, std::move(normalised));
    }
    if (stop.stop_requested())
        return;
    texts->corpus.finish();
    // The index reads the corpus's normalised entries, so it is built after finish().
    texts->index = PostingIndex(texts->corpus, stop);
    if (stop.stop_requested())
        return;
    m_engine->setTexts(std::move(texts));
    // ready() is queued, so it is emitted in the thread this object lives in, after the texts are
    // visible to texts().
    QMetaObject::invokeMethod(this, &StorySearch::ready, Qt::QueuedConnection);
}

SearchResults StorySearch::search(const QString &query, qsizetype limit) const
{
    return search(*m_engine, query, limit);
}

// Static and working on a shared Engine, so SearchRunner can call it from its own thread while
// StorySearch lives elsewhere.
SearchResults StorySearch::search(const Engine &engine, const QString &query, qsizetype limit)
{
    SearchResults found;
    found.query = query;
    const std::shared_ptr<const StoryTexts> texts = engine.texts();
    const Corpus &titles = *engine.titles;
    found.textsSearched = bool(texts);

    const QString trimmed = query.trimmed();
    // Even an empty query reports textsSearched, so a caller can tell whether the texts are ready.
    if (trimmed.isEmpty())
        return found;
    TextNormaliser normaliser = engine.normaliser;
    QString needle = normaliser.normalise(trimmed).text;
    // A query is one line; U+0000 ends each text in the corpus.
    needle.remove(QChar(0));
    for (QChar &c : needle) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    // A query of spaces alone leaves an empty title needle and returns no results.
    QString titleNeedle = needle;
    titleNeedle.remove(u' ');
    if (titleNeedle.isEmpty())
        return found;

    std::vector<Hit> inTitles;
    // When places of one title are reported one after another, only the first place is kept.
    titles.find(titleNeedle, [&](qsizetype entry, qsizetype position) {
        if (inTitles.empty() || inTitles.back().titleIndex != titles.key(entry))
            inTitles.push_back({titles.key(entry), position, -1, -1, 0});
    });
    std::vector<Hit> hits = joined(inTitles, texts ? textHits(*texts, needle) : std::vector<Hit>());
    found.total = qsizetype(hits.size());
    // Only the best limit hits are sorted into order; total still counts every story found.
    const auto shown = hits.begin() + qsizetype(qMin<qsizetype>(limit, found.total));
    std::partial_sort(hits.begin(), shown, hits.end(), better);

    found.results.reserve(shown - hits.begin());
    for (auto hit = hits.begin(); hit != shown; ++hit) {
        SearchResult result;
        result.titleIndex = hit->titleIndex;
        result.title = titles.original(hit->titleIndex).toString();
        result.titleMatched = hit->titlePosition >= 0;
        if (result.titleMatched) {
            const OffsetMap &map = titles.map(hit->titleIndex);
            const qsizetype start = map.startOf(hit->titlePosition);
            result.titleMarks.append({start, map.endOf(hit->titlePosition + titleNeedle.size()) - start});
        }
        result.occurrences = hit->occurrences;
        // A title-only hit has no text entry yet, so it is looked up here. It is -1 for a page
        // left out, and while the texts are not gathered every textEntry is -1, so texts is never
        // dereferenced without them.
        const qsizetype entry =
            texts && hit->textEntry < 0 ? texts->corpus.entryOf(hit->titleIndex) : hit->textEntry;
        if (entry >= 0) {
            const Corpus &corpus = texts->corpus;
            // Hits from the one- or two-character path carry a count but no first place; it is
            // found here, only for the shown results. A hit with no occurrences gets first -1 and
            // a snippet of the text's opening.
            const qsizetype first = hit->occurrences > 0 && hit->firstPosition < 0
                                        ? corpus.normalised(entry).indexOf(needle)
                                        : hit->firstPosition;
            Snippet::Made snippet = Snippet::around(corpus.normalised(entry), corpus.original(entry),
                                                    corpus.map(entry), first, needle);
            result.snippet = std::move(snippet.text);
            result.snippetMarks = std::move(snippet.marks);
        }
        found.results.append(std::move(result));
    }
    return found;
}

// Text and index are zero until the texts are gathered.
StorySearch::Footprint StorySearch::footprint() const
{
    const std::shared_ptr<const StoryTexts> texts = m_engine->texts();
    Footprint footprint;
    footprint.titles = m_engine->titles->bytes();
    if (texts) {
        footprint.texts = texts->corpus.bytes();
        footprint.index = texts->index.bytes();
    }
    return footprint;
}
