// quorvel-collection: generates the story pages from their sources, checks a collection folder, and gives the
// figures an editor of the collection needs.
#include "PremiseIndex.h"
#include "StoryCollection.h"
#include "StoryFigures.h"
#include "StoryShapes.h"

#include "Catalogue.h"
#include "GeneratedCollection.h"
#include "TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>

#include <exception>

namespace {
QString readSource(const QString &path)
{
    // Every command reads its sources through here, so they all share one policy on invalid bytes.
    return TextFile::readUtf8(path, TextFile::InvalidBytes::Refuse);
}

int build(const QString &storiesDir, const QString &cssPath, const QString &outDir, QTextStream &err)
{
    // The stylesheet is read before the output folder is made. If it cannot be read, the exception
    // reaches main and nothing is created.
    const QString css = readSource(cssPath);
    if (!QDir().mkpath(outDir))
        throw std::runtime_error("cannot create " + outDir.toStdString());
    const QDir sources(storiesDir);
    int written = 0;
    // Only "*.txt" files are taken, in name order. The first story that fails to parse is reported
    // by its file name and ends the run with status 1; pages written before it stay.
    for (const QString &name : sources.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        StoryCollection::Story story;
        try {
            story = StoryCollection::parseStory(readSource(sources.filePath(name)));
        } catch (const std::exception &error) {
            err << name << ": " << error.what() << "\n";
            return 1;
        }
        // chopped(4) drops ".txt", so "fox.txt" becomes "fox.html".
        const QString pageName = name.chopped(4) + QStringLiteral(".html");
        const QByteArray page = StoryCollection::renderPage(story, css).toUtf8();
        QFile existing(QDir(outDir).filePath(pageName));
        // A page whose bytes already equal the new rendering is left untouched, so unchanged pages
        // keep their files. A page that cannot be opened, such as a missing one, falls through to
        // be written.
        if (existing.open(QIODevice::ReadOnly) && existing.readAll() == page)
            continue;
        // Closed before QSaveFile replaces the same path.
        existing.close();
        QSaveFile out(QDir(outDir).filePath(pageName));
        // QSaveFile writes to a temporary file and replaces the page only on commit. A short write
        // or a failed commit throws and leaves the old page in place.
        if (!out.open(QIODevice::WriteOnly) || out.write(page) != page.size() || !out.commit())
            throw std::runtime_error("cannot write " + pageName.toStdString());
        // Counts only the pages that changed.
        ++written;
    }
    err << "story pages: " << written << " written to " << outDir << "\n";
    return 0;
}

int usage(QTextStream &err)
{
    err << "usage: quorvel-collection build STORIES_DIR PAGE_CSS OUT_DIR\n"
           "       quorvel-collection check CATALOGUE TXT_DIR [--premises FILE]\n"
           "       quorvel-collection similar TXT_DIR [PAIRS]  the most similar pairs of stories (40)\n"
           "       quorvel-collection stats TXT_DIR            morals, repeated sentences, phrases, "
           "lengths, shapes\n"
           "       quorvel-collection premises PREMISES TXT_DIR [PAIRS]  stories on alike premises or turns "
           "(40)\n"
           "       quorvel-collection generate N OUT_DIR [STORIES_DIR PAGE_CSS]\n";
    // Status 2 keeps a usage error apart from a failed check or run, which return 1.
    return 2;
}
// The stems of a folder's story pages: what the premise index describes.
QStringList stemsOf(const QList<StoryCollection::Page> &pages)
{
    QStringList stems;
    for (const StoryCollection::Page &page : pages)
        stems << page.fileName.chopped(5);
    return stems;
}

// check CATALOGUE TXT_DIR [--premises FILE]
int check(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString premises;
    // Options after CATALOGUE and TXT_DIR come in pairs from index 4. An option without a value,
    // or any option other than --premises, gives usage.
    for (qsizetype i = 4; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return usage(err);
        if (args.at(i) == QLatin1String("--premises"))
            premises = args.at(i + 1);
        else
            return usage(err);
    }
    const QString txtDir = args.at(3);
    // Catalogue problems and premise problems are added together. Any problem at all makes the
    // exit status 1.
    int problems = StoryCollection::check(Catalogue::rowsFromText(readSource(args.at(2))), txtDir, out);
    if (!premises.isEmpty()) {
        // The pages are read only when a premise index is given.
        const QList<StoryCollection::Page> pages = StoryCollection::readPages(txtDir);
        problems += PremiseIndex::check(PremiseIndex::parse(readSource(premises)), stemsOf(pages), out);
    }
    out << "problems in all: " << problems << "\n";
    return problems == 0 ? 0 : 1;
}

// The pairs of stories whose premise or turn are alike, for an editor to read: they decide what is retold.
int listPremises(const QString &indexPath, const QString &txtDir, int listed, QTextStream &out)
{
    const PremiseIndex::Parsed index = PremiseIndex::parse(readSource(indexPath));
    // Parse problems are printed, but listing goes on and the result is still 0.
    for (const QString &problem : index.problems)
        out << problem << "\n";
    QHash<QString, QString> titles;
    for (const StoryCollection::Page &page : StoryCollection::readPages(txtDir))
        titles.insert(page.fileName.chopped(5), page.story.title);
    const QList<PremiseIndex::Match> found = PremiseIndex::matches(index.entries, 0.3);
    // The min guards a request larger than the number of pairs found; a request of 0 prints no
    // pairs.
    for (const PremiseIndex::Match &match : found.first(std::min<qsizetype>(listed, found.size()))) {
        const PremiseIndex::Entry &a = index.entries.at(match.first);
        const PremiseIndex::Entry &b = index.entries.at(match.second);
        out << QString::number(match.premise, 'f', 2) << " " << QString::number(match.turn, 'f', 2) << "  "
            << a.stem << " " << titles.value(a.stem) << " (" << a.premise << "; " << a.turn << ")  ~  "
            << b.stem << " " << titles.value(b.stem) << " (" << b.premise << "; " << b.turn << ")\n";
    }
    // The summary counts every pair found, not only those listed.
    out << found.size() << " pairs with a premise or a turn scoring 0.3 or more; the same plot from "
        << PremiseIndex::samePlot << " on both\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    // value(1) gives an empty string when no command was given. No branch then matches, and usage
    // is printed.
    const QString command = args.value(1);
    try {
        // Each command is chosen by its exact argument count. Any other count falls through to
        // usage.
        if (args.size() == 5 && command == QLatin1String("build"))
            return build(args.at(2), args.at(3), args.at(4), err);
        if (args.size() >= 4 && command == QLatin1String("check"))
            return check(args, out, err);
        if ((args.size() == 4 || args.size() == 5) && command == QLatin1String("premises")) {
            bool isNumber = true;
            // A count that is not a number, or is negative, gives usage. Without one, 40 pairs are
            // listed.
            const int listed = args.size() == 5 ? args.at(4).toInt(&isNumber) : 40;
            if (!isNumber || listed < 0)
                return usage(err);
            return listPremises(args.at(2), args.at(3), listed, out);
        }
        if ((args.size() == 3 || args.size() == 4) && command == QLatin1String("similar")) {
            bool isNumber = true;
            const int listed = args.size() == 4 ? args.at(3).toInt(&isNumber) : 40;
            if (!isNumber || listed < 0)
                return usage(err);
            StoryCollection::reportSimilar(StoryCollection::readPages(args.at(2)), listed, out);
            return 0;
        }
        if (args.size() == 3 && command == QLatin1String("stats")) {
            const QList<StoryCollection::Page> pages = StoryCollection::readPages(args.at(2));
            const QList<StoryCollection::Story> stories = StoryCollection::storiesOf(pages);
            // Only the shapes decide the exit status; the figures are printed alone.
            StoryFigures::report(StoryFigures::measure(stories), out);
            // Shapes off their aims fail, so that an edition cannot slide back into one length and one
            // template.
            return StoryShapes::report(stories, out) ? 0 : 1;
        }
        // With four arguments, the stories folder and stylesheet default to the build-time
        // QUORVEL_STORIES_DIR and QUORVEL_PAGE_CSS. N goes through toInt unchecked, so a
        // non-number becomes 0.
        if ((args.size() == 4 || args.size() == 6) && args.at(1) == QLatin1String("generate"))
            return GeneratedCollection::generate(
                args.at(2).toInt(), args.value(4, QStringLiteral(QUORVEL_STORIES_DIR)),
                args.value(5, QStringLiteral(QUORVEL_PAGE_CSS)), args.at(3), err);
    } catch (const std::exception &error) {
        // Any failure that escapes a command, such as an unreadable source or an unwritable page,
        // is printed and ends with status 1.
        err << error.what() << "\n";
        return 1;
    }
    return usage(err);
}
