// Full-text search of the collection: the titles at once, the story texts once gathered off the UI thread.
#pragma once

#include "PageFolder.h"
#include "SearchResult.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <stop_token>

class QThread;

// Built from the listed titles and each title's story page, index for index (the title list's order, as
// Catalogue::load gives it). The titles are searchable from the start; startGathering() reads the pages on a
// thread of its own and ready() says when their texts are searchable too. Pages are read from the pages'
// folder only, by PageFolder's rules. A page that is missing, refused by those rules, larger than
// PageFolder::largestPage, empty, not valid UTF-8 or without visible text is left out of the text search
// (its title stays searchable) and logged to lcSearch.
//
// A query matches where its normalised form (TextNormaliser) occurs in the normalised title or text, so one
// or two characters find every story that holds them, and traditional and simplified script find each other.
// In titles, spaces count for nothing on either side: 生存游戏 finds 生 存 游 戏. A query of only spaces
// finds nothing.
//
// search() may be called from any thread.
class StorySearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StorySearch)
public:
    static constexpr qsizetype allResults = std::numeric_limits<qsizetype>::max();
    // The results a page lists in full for one query; more are only counted.
    static constexpr qsizetype listedResults = 200;

    // pagesFolder is the folder the pages must lie in.
    StorySearch(const QStringList &titles, const QStringList &pagePaths, const QString &pagesFolder,
                QObject *parent = nullptr);
    // Reads each page with readPage, on the gathering thread; for tests that need to hold a page back.
    using PageReader = std::function<PageFolder::Page(const QString &path)>;
    StorySearch(const QStringList &titles, const QStringList &pagePaths, PageReader readPage,
                QObject *parent = nullptr);
    // Stops the gathering, which hears it within the page at hand: the wait is milliseconds.
    ~StorySearch() override;

    // The program folder's txt/ and each stem's page in it (Catalogue::storyPath), for the constructor.
    static QString pagesFolder(const QString &programDir);
    static QStringList pagePaths(const QString &programDir, const QStringList &stems);

    // Starts reading the story pages, once; call it after the window has shown.
    void startGathering();
    bool isReady() const;

    qsizetype titleCount() const;

    // The stories that match query, the best limit of them in full (snippets are made for those only).
    SearchResults search(const QString &query, qsizetype limit = allResults) const;

    // What search() works on. A search running on another thread holds on to it, so it may outlive this
    // object.
    class Engine;
    std::shared_ptr<const Engine> engine() const { return m_engine; }
    static SearchResults search(const Engine &engine, const QString &query, qsizetype limit);

    // Bytes held for the titles, the gathered texts and their index (0 until gathered), for memory figures.
    struct Footprint
    {
        qsizetype titles = 0;
        qsizetype texts = 0;
        qsizetype index = 0;
    };
    Footprint footprint() const;

signals:
    // The story texts are gathered: searches cover them from now on.
    void ready();

private:
    void gather();

    std::shared_ptr<Engine> m_engine;
    QStringList m_paths;
    PageReader m_readPage;
    std::unique_ptr<QThread> m_thread;
    std::stop_source m_stop;
};
