// Reading a story page for the search by the rules that confine the story pane and read the reading record.
#pragma once

#include <QByteArray>
#include <QString>

// The folder of the story pages (txt/ beside the program). A page is read only when it is a regular file
// whose real path lies inside the folder's real path, so that no link inside the folder leads out of it (the
// pane's rule), and only as StateFile::readRegularFile reads: never through a final link, never a fifo, a
// device or a directory, without blocking, and up to largestPage bytes. A page refused or unreadable has a
// problem instead of bytes.
class PageFolder
{
public:
    // A story page is a few kilobytes; anything this large is not one, and is not read.
    static constexpr qsizetype largestPage = 4 * 1024 * 1024;

    // The folder's real path is taken now.
    explicit PageFolder(const QString &folder);

    struct Page
    {
        QByteArray bytes;
        QString problem; // why the page was not read; empty when it was
    };
    Page read(const QString &path) const;

private:
    QString m_folder;
    QString m_prefix; // the folder's real path with a trailing separator; empty when it does not exist
};
