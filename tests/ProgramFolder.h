// A temporary program folder for window tests: txt/ with one small page per row of the built-in catalogue,
// the record, and a user data folder of its own.
#pragma once

#include "BrokenConnections.h"
#include "BuiltInData.h"
#include "Catalogue.h"
#include "ReadingRecord.h"
#include "startup/Startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class ProgramFolder
{
public:
    // The window tests pick freely among the first ten titles, and further down only as far as the catalogue
    // goes.
    static constexpr int titlesUsed = 10;

    ProgramFolder()
    {
        // The per-user record goes to a folder of this test, never the tester's home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        // The program makes its one window before the skin goes on; a test making several does the same.
        if (qApp)
            qApp->setStyleSheet(QString());
        // A folder that cannot be laid out leaves every test of the run meaningless.
        bool ready = m_dir.isValid() && QDir(m_dir.path()).mkdir(QStringLiteral("txt"));
        for (const QString &stem : catalogue().pages) {
            if (!ready)
                break;
            ready = writePage(stem);
        }
        if (!ready)
            qFatal("cannot lay out a program folder in %s", qPrintable(m_dir.path()));
    }

    QString path() const { return m_dir.path(); }
    QString recordPath() const { return QDir(path()).filePath(ReadingRecord::fileName()); }
    // Where the program keeps its record when this folder cannot be written.
    static QString userRecordPath()
    {
        return QDir(StateFile::userDataFolder()).filePath(ReadingRecord::fileName());
    }

    // The listed titles and their stems, read from the built-in catalogue as the window reads them.
    static const QStringList &titles() { return catalogue().titles; }
    static int titleCount() { return int(catalogue().titles.size()); }
    static int lastRow() { return titleCount() - 1; }
    // Empty for a row the catalogue does not list, so a test that asks for one fails rather than crashes.
    static QString stem(int titleIndex) { return catalogue().stems.value(titleIndex); }
    // What the status bar shows beside a restored story.
    static QString countText() { return QStringLiteral("共%1篇").arg(titleCount()); }

    QUrl storyUrl(int titleIndex) const
    {
        return QUrl::fromLocalFile(
            QDir(path()).filePath(QStringLiteral("txt/") + stem(titleIndex) + ".html"));
    }

    // A page whose title is its own stem, so a test can tell which story the pane shows.
    [[nodiscard]] bool writePage(const QString &stem, const QByteArray &body = "<p>story</p>")
    {
        return write(QStringLiteral("txt/") + stem + ".html",
                     "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + stem.toUtf8() +
                         "</title></head><body>" + body + "</body></html>");
    }

    // False when the file could not be written whole; callers check it, so a failed setup stops their test.
    [[nodiscard]] bool write(const QString &relative, const QByteArray &bytes) const
    {
        QFile file(QDir(path()).filePath(relative));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    [[nodiscard]] bool writeRecord(const QByteArray &bytes) const
    {
        return write(ReadingRecord::fileName(), bytes);
    }

    QByteArray record() const
    {
        QFile file(recordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no record>");
    }

private:
    struct BuiltInCatalogue
    {
        QStringList titles;
        QStringList stems;
        QStringList pages; // the stem of every row that has one, row 0 included
    };
    static const BuiltInCatalogue &catalogue()
    {
        static const BuiltInCatalogue read = [] {
            BuiltInCatalogue c;
            const QStringList rows = Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath()));
            Catalogue::load(rows, c.titles, c.stems);
            for (const QString &row : rows) {
                if (const auto parsed = Catalogue::readRow(row))
                    c.pages.append(parsed->stem);
            }
            return c;
        }();
        return read;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_dataHome;
};

// Each window test function starts here: a broken connection fails it, and a catalogue of fewer titles than
// the tests pick among skips it rather than failing on rows it does not have.
#define QUORVEL_WINDOW_TEST_INIT()                                                                           \
    do {                                                                                                     \
        BrokenConnections::failTheTest();                                                                    \
        if (ProgramFolder::titleCount() < ProgramFolder::titlesUsed)                                         \
            QSKIP("the built-in catalogue lists fewer titles than the window tests pick among");             \
    } while (false)

// Window tests start as the program does.
#define QUORVEL_WINDOW_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        Startup::beforeApplication();                                                                        \
        QApplication application(argc, argv);                                                                \
        Startup::afterApplication();                                                                         \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
