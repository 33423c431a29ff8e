// The reader's comforts that outlive a run: text size, theme and the place inside each story read.
#pragma once

#include "StateFile.h"

#include <QHash>
#include <QString>

// Kept in one small file beside the reading record and by the same rule (StateFile), as lines of key=value
// in UTF-8. A missing, broken or unwritable file means defaults and silence: load() and save() never throw.
class ReaderSettings final
{
public:
    static QString fileName() { return QStringLiteral("阅读设置.txt"); }
    // Ample for the text size, the theme and a place for every story of the collection.
    static constexpr qsizetype maxBytes = 256 * 1024;

    static constexpr int defaultZoomPercent = 100;
    static constexpr int minZoomPercent = 50;
    static constexpr int maxZoomPercent = 300;

    explicit ReaderSettings(const QString &programDir);
    // The settings in a state file of the caller's making (another user folder or folder check, for tests).
    explicit ReaderSettings(StateFile file);

    // Reads the file; anything it cannot take keeps its default. Returns false when nothing was read. It
    // first sweeps away what killed saves left of the file (StateFile::sweepStaleTemporaries).
    bool load();
    // Writes the file whole and atomically; returns false (and changes nothing on disk) when it cannot.
    bool save() const;

    int zoomPercent() const { return m_zoomPercent; }
    void setZoomPercent(int percent);

    // The theme's key ("day", "eyecare" or "night"); empty for the default.
    QString theme() const { return m_theme; }
    void setTheme(const QString &theme) { m_theme = theme; }

    // How far down a story the reader was, from 0 (the top) to 1 (the end), by the story's file stem.
    double place(const QString &stem) const { return m_places.value(stem, 0.0); }
    void setPlace(const QString &stem, double fraction);

    // The text of the file, and its reading, for tests and for callers that hold the bytes themselves.
    QByteArray encode() const;
    void decode(const QByteArray &bytes);

    QString filePath() const { return m_file.readPath(); }

private:
    StateFile m_file;
    int m_zoomPercent = defaultZoomPercent;
    QString m_theme;
    QHash<QString, double> m_places;
};
