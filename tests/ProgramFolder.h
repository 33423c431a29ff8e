// A temporary program folder for window tests: txt/ with one small page per catalogue row, the record, and a
// user data folder of its own.
#pragma once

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
    static constexpr int firstChapter = 1963;
    static constexpr int lastChapter = 2879;

    ProgramFolder()
    {
        // The per-user record goes to a folder of this test, never the tester's home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        // The program makes its one window before the skin goes on; a test making several does the same.
        if (qApp)
            qApp->setStyleSheet(QString());
        // A folder that cannot be laid out leaves every test of the run meaningless.
        bool ready = m_dir.isValid() && QDir(m_dir.path()).mkdir(QStringLiteral("txt"));
        for (int chapter = firstChapter; ready && chapter <= lastChapter; ++chapter)
            ready = writePage(QStringLiteral("chapter%1").arg(chapter));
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

    static QString stem(int titleIndex)
    {
        return QStringLiteral("chapter%1").arg(firstChapter + 1 + titleIndex);
    }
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
    QTemporaryDir m_dir;
    QTemporaryDir m_dataHome;
};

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
