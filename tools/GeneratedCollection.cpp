// Generated collections for scale figures: any number of stories mixing real stories' sentences, from a fixed
// seed.
#include "GeneratedCollection.h"

#include "StoryCollection.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace GeneratedCollection {

namespace {
// A fixed seed makes the same arguments always produce the same collection.
constexpr quint32 seed = 20261215;

QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A sentence ends after 。！？ and any closing quotes that follow.
QStringList sentencesOf(const QString &paragraph)
{
    // For example, "他笑了。“好！”她说" splits into "他笑了。", "“好！”" and "她说". Marks that follow each other,
    // such as ？！, stay with their sentence, and a trailing piece with no closing mark is kept as a
    // sentence too.
    static const QRegularExpression sentence(QStringLiteral("[^。！？]+[。！？]*[”’」』]*"));
    QStringList sentences;
    for (auto it = sentence.globalMatch(paragraph); it.hasNext();)
        sentences.append(it.next().captured(0));
    return sentences;
}

int pick(QRandomGenerator &random, qsizetype size)
{
    // Returns a value from 0 to size − 1. The size must be positive, which the check for empty
    // sources guarantees.
    return int(random.bounded(quint32(size)));
}
} // namespace

int generate(int count, const QString &storiesDir, const QString &cssPath, const QString &outDir,
             QTextStream &err)
{
    if (count < 1)
        throw std::runtime_error("the number of stories must be at least 1");
    const QString css = readUtf8(cssPath);
    QStringList titles;
    QStringList sentences;
    const QDir sources(storiesDir);
    // Sources are read sorted by name, so the seeded draws always meet the same titles and
    // sentences in the same order.
    for (const QString &name : sources.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        const StoryCollection::Story story = StoryCollection::parseStory(readUtf8(sources.filePath(name)));
        titles.append(story.title);
        for (const QString &paragraph : story.paragraphs)
            sentences += sentencesOf(paragraph);
    }
    if (titles.isEmpty() || sentences.isEmpty())
        throw std::runtime_error("no stories in " + storiesDir.toStdString());

    const QString txtDir = QDir(outDir).filePath(QStringLiteral("txt"));
    if (!QDir().mkpath(txtDir))
        throw std::runtime_error("cannot create " + txtDir.toStdString());
    QRandomGenerator random(seed);
    QString catalogue;
    // Pages are numbered 0 through count, so count + 1 pages are written, each with its own
    // catalogue row.
    for (int i = 0; i <= count; ++i) {
        StoryCollection::Story story;
        // Real titles recur (as some do in the real collection), told apart by a number.
        story.title = QStringLiteral("%1（%2）").arg(titles.at(pick(random, titles.size()))).arg(i);
        // About the length of a real story: 3 to 7 paragraphs of 2 to 5 sentences.
        const int paragraphs = 3 + pick(random, 5);
        for (int p = 0; p < paragraphs; ++p) {
            QString paragraph;
            const int inParagraph = 2 + pick(random, 4);
            for (int s = 0; s < inParagraph; ++s)
                paragraph += sentences.at(pick(random, sentences.size()));
            story.paragraphs.append(paragraph);
        }
        // The number is zero-padded to six digits, so i = 7 gives chapter000007.
        const QString stem = QStringLiteral("chapter%1").arg(i, 6, 10, QLatin1Char('0'));
        writeFile(QDir(txtDir).filePath(stem + QStringLiteral(".html")),
                  StoryCollection::renderPage(story, css).toUtf8());
        // Each row reads "title=stem.html", for example 老猫（7）=chapter000007.html.
        catalogue += story.title + QLatin1Char('=') + stem + QStringLiteral(".html\n");
    }
    writeFile(QDir(outDir).filePath(QStringLiteral("catalogue.txt")), catalogue.toUtf8());
    err << "generated " << count << " listed stories in " << outDir << "\n";
    return 0;
}

} // namespace GeneratedCollection
