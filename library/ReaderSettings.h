// The reader's comforts that outlive a run: text size, theme and the place inside each story read.
#pragma once

#include "StateFile.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>

// Kept in one small file beside the reading record and by the same rule (StateFile), as lines of key=value
// in UTF-8: "zoom=125", "theme=night", "place.chapter1965=0.4321". The place lines stand in the order of
// their last change, oldest first, so the file itself says which places are newest; a file of earlier
// versions, sorted by stem, reads as one whose age is that order. A missing, broken or unwritable file means
// defaults and silence: load() and save() never throw.
//
// Several instances of the reader may share the file. A save reads the file again and writes it as it is now,
// with what this instance changed since it last read on top, key by key (the zoom, the theme, each place):
// another instance's changes survive unless this one changed the same key later.
class ReaderSettings final
{
public:
    static QString fileName() { return QStringLiteral("阅读设置.txt"); }
    // Ample for the text size, the theme and a place for every story of the collection.
    static constexpr qsizetype maxBytes = 256 * 1024;
    // What is written is never more than half of what is read, so a file the reader wrote always reads back,
    // and one grown by hand up to the read limit is brought back well within it.
    static constexpr qsizetype maxWrittenBytes = maxBytes / 2;
    // The newest places kept: a place for every one of the collection's 916 stories four times over and more.
    // At the collection's 25-byte lines 4,096 places take 100 KiB; stems long enough to pass maxWrittenBytes
    // lose their oldest places sooner.
    static constexpr int maxPlaces = 4096;

    static constexpr int defaultZoomPercent = 100;
    static constexpr int minZoomPercent = 50;
    static constexpr int maxZoomPercent = 300;

    explicit ReaderSettings(const QString &programDir);
    // The settings in a state file of the caller's making (another user folder or folder check, for tests).
    explicit ReaderSettings(StateFile file);

    // Reads the file; anything it cannot take keeps its default. Returns false when nothing was read. It
    // first sweeps away what killed saves left of the file (StateFile::sweepStaleTemporaries).
    bool load();
    // Merges this instance's changes into the file as it is now and writes it whole and atomically; the
    // merged state is then this instance's too. Returns false (and changes nothing on disk, and forgets no
    // change) when it cannot.
    bool save();
    // Why the last load() or save() failed, naming the path tried; empty after one that worked.
    QString errorString() const { return m_errorString; }

    int zoomPercent() const { return m_zoomPercent; }
    void setZoomPercent(int percent);

    // The theme's key ("day", "eyecare" or "night", or any letters, digits and '_'); empty for the default.
    QString theme() const { return m_theme; }
    void setTheme(const QString &theme);

    // How far down a story the reader was, from 0 (the top) to 1 (the end), by the story's file stem; kept to
    // four decimals. A place of 0 is no place. A new place beyond maxPlaces drops the oldest.
    double place(const QString &stem) const;
    void setPlace(const QString &stem, double fraction);
    // The stems that have a place, oldest change first: the order of their lines in the file.
    QStringList placeStems() const;

    // The text of the file, and its reading, for tests and for callers that hold the bytes themselves.
    // encode() never gives more than maxWrittenBytes; decode() replaces the whole state with what bytes hold,
    // as a load does: nothing counts as changed afterwards.
    QByteArray encode() const;
    void decode(const QByteArray &bytes);

    // Where load() reads and where save() writes (see StateFile).
    QString filePath() const { return m_file.readPath(); }
    QString writePath() const { return m_file.writePath(); }

private:
    struct Place
    {
        int tenThousandths = 0;
        quint64 age = 0;
        qsizetype lineBytes = 0;
    };
    // Sets a place and makes it the newest; 0 removes it.
    void putPlace(const QString &stem, int tenThousandths);
    void removePlace(const QString &stem);
    // Drops the oldest places until there are at most maxPlaces and the file fits maxWrittenBytes.
    void keepWithinBounds();
    QByteArray headLines() const;
    void forgetChanges();

    StateFile m_file;
    int m_zoomPercent = defaultZoomPercent;
    QString m_theme;
    QHash<QString, Place> m_places;
    // The same places by age, oldest first; an age is a tick of m_clock, so later changes are newer.
    std::map<quint64, QString> m_byAge;
    quint64 m_clock = 0;
    qsizetype m_placeBytes = 0;

    // What this instance changed since it last read the file: these win over the file at the next save.
    bool m_zoomChanged = false;
    bool m_themeChanged = false;
    QSet<QString> m_changedPlaces;
    QString m_errorString;
};
