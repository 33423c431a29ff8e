// Story pages that work against the reader: a colour picker reached through another frame, a page fighting
// the theme, a page that never stops scrolling, a link to a file of txt/ that is no story page. The reader
// keeps its silence, its colours, its settings and its places.
#include "FormDriver.h"
#include "PaneProbe.h"
#include "ProgramFolder.h"
#include "ReaderSettings.h"
#include "look/Theme.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "window/Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QtTest>

#include <memory>
#include <optional>

using namespace FormDriver;
using PaneProbe::evaluate;
using PaneProbe::paneLightness;

namespace {
// Reads the settings file straight from the folder on disk, so a check sees only what the reader
// actually wrote; a missing or unreadable file yields an empty array, in which every contains()
// check reads as absent.
QByteArray settingsFile(const ProgramFolder &folder)
{
    QFile file(QDir(folder.path()).filePath(ReaderSettings::fileName()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_HostilePages : public QObject
{
    Q_OBJECT
private slots:
    void init() { QUORVEL_WINDOW_TEST_INIT(); }
    void colourPickerThroughAnotherFrame_data();
    void colourPickerThroughAnotherFrame();
    void pageCannotBeatTheTheme_data();
    void pageCannotBeatTheTheme();
    void scrollingPageCannotPostponeTheSave();
    void onlyStoryPagesGetPlaces();
};

void tst_HostilePages::colourPickerThroughAnotherFrame_data()
{
    // Where the page takes showPicker from, to call it on a colour input at the reader's first mouse press.
    QTest::addColumn<QByteArray>("source");
    // The function comes from a hidden frame's own prototype but is called on the page's colour
    // input, so the call crosses from one frame into another.
    QTest::newRow("a fresh hidden frame's prototype")
        << QByteArray("var frame = document.createElement('iframe'); frame.style.display = 'none';"
                      "document.body.appendChild(frame);"
                      "var showPicker = frame.contentWindow.HTMLInputElement.prototype.showPicker;"
                      "var input = document.getElementById('colour');");
    // Here the input and the function both belong to the new frame, so the picker is asked for
    // entirely from inside a child frame of the story page.
    QTest::newRow("a colour input inside a fresh frame")
        << QByteArray("var frame = document.createElement('iframe');"
                      "document.body.appendChild(frame);"
                      "var input = frame.contentDocument.createElement('input'); input.type = 'color';"
                      "frame.contentDocument.body.appendChild(input);"
                      "var showPicker = frame.contentWindow.HTMLInputElement.prototype.showPicker;");
}

void tst_HostilePages::colourPickerThroughAnotherFrame()
{
    QFETCH(QByteArray, source);
    ProgramFolder folder;
    // The listener is registered for the capture phase, so it runs on any mousedown in the
    // document; the title records each stage: 'ready' once the script has run, then 'asked' if the
    // call returned or 'refused ...' if it threw.
    QVERIFY(folder.writePage(ProgramFolder::stem(3), R"(
        <input id="colour" type="color" style="position: fixed; left: 100px; top: 100px">
        <script>)" + source + R"(
          document.addEventListener('mousedown', function () {
            try { showPicker.call(input); document.title = 'asked'; } catch (e) { document.title = 'refused ' + e; }
          }, true);
          document.title = 'ready';
        </script>)"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    // Counted before the click, so a picker opened as a window of its own, outside the form's
    // children, still shows up as one more top-level widget.
    const auto windowsBefore = QApplication::topLevelWidgets().size();
    clickTitle(form, 3);
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), QStringLiteral("ready"));
    QTest::qWait(300);
    // The click lands at 300,300, well away from the input fixed at 100,100, so a picker could
    // only come from the script's call and never from the click hitting the input.
    QTest::mouseClick(form.WebBrowser1->focusProxy(), Qt::LeftButton, {}, QPoint(300, 300));
    // Leaving 'ready' proves the handler ran; 'asked' and 'refused' both pass, because the check
    // that follows is only that no dialog is visible.
    QTRY_VERIFY(form.WebBrowser1->storyPage()->title() != QLatin1String("ready"));
    // The half-second wait gives a dialog time to appear before the form is searched for one.
    QTest::qWait(500);
    const QList<QColorDialog *> dialogs = form.findChildren<QColorDialog *>();
    QVERIFY2(std::none_of(dialogs.begin(), dialogs.end(), [](QColorDialog *d) { return d->isVisible(); }),
             "a colour dialog shows");
    QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    // The reader goes on as before.
    clickTitle(form, 4);
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(4));
}

void tst_HostilePages::pageCannotBeatTheTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QByteArray>("attack");
    // Each trick works on a different layer: a replaced sheet object, adopted sheets cleared every
    // 50 ms, inline styles stripped and a white body forced every 50 ms, and important custom
    // properties with a doubled :root selector.
    const QList<std::pair<const char *, QByteArray>> attacks{
        {"style object replaced",
         "<script>window.__quorvelTheme = new CSSStyleSheet(); window.__quorvelTheme.replaceSync("
         "':root{--paper:#ffffff;--ink:#000000}');"
         "document.adoptedStyleSheets = [window.__quorvelTheme];</script>"},
        {"adopted sheets cleared",
         "<script>setInterval(function () { document.adoptedStyleSheets = []; }, 50);"
         "document.adoptedStyleSheets = [];</script>"},
        {"inline styles taken away",
         "<script>setInterval(function () { document.documentElement.removeAttribute('style');"
         "document.body.setAttribute('style', 'background: #ffffff !important'); }, 50);</script>"},
        {"important custom property", "<style>:root:root{--paper:#ffffff !important;--ink:#000000 !important}"
                                      "html, body {background: #ffffff !important}</style>"},
    };
    // Each trick is paired with both dark themes, giving eight rows such as "night, adopted sheets
    // cleared".
    for (const auto &[name, attack] : attacks) {
        QTest::addRow("night, %s", name) << QStringLiteral("night") << attack;
        QTest::addRow("eyecare, %s", name) << QStringLiteral("eyecare") << attack;
    }
}

void tst_HostilePages::pageCannotBeatTheTheme()
{
    QFETCH(QString, theme);
    QFETCH(QByteArray, attack);
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("3"));
    // The theme is written into the settings file before the form is built, so the reader starts
    // in it; the record of 3 opens story 3, whose title is then waited for.
    QVERIFY(folder.write(ReaderSettings::fileName(), "theme=" + theme.toUtf8() + "\n"));
    QVERIFY(folder.writePage(ProgramFolder::stem(3), attack + "<p>story</p>"));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    // 300 ms lets the 50 ms intervals run about six times, so a trick that only works on a repeat
    // has had its chance before anything is measured.
    QTest::qWait(300);
    // The page's paper is the theme's, as drawn: night is dark, eyecare its green.
    const QColor paper = Theme::byKey(theme).paper;
    // Checks what is drawn, not only the CSS: lightness on the 0–255 scale must be within 40 of
    // the paper's, so for a paper of lightness 30 the pane may measure 0 to 69.
    QTRY_VERIFY2(
        qAbs(paneLightness(form) - paper.lightness()) < 40,
        qPrintable(
            QStringLiteral("pane lightness %1, paper %2").arg(paneLightness(form)).arg(paper.lightness())));
    // The computed background must match the paper exactly, in the rgb(r, g, b) form that
    // getComputedStyle gives for an opaque colour; a paper of 30,30,30 must read "rgb(30, 30,
    // 30)".
    QCOMPARE(evaluate(form, QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
             QStringLiteral("rgb(%1, %2, %3)").arg(paper.red()).arg(paper.green()).arg(paper.blue()));
}

void tst_HostilePages::scrollingPageCannotPostponeTheSave()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("3"));
    // The page scrolls itself by 5 px every 300 ms for as long as it is open, so it never stays
    // still.
    QByteArray body = "<script>setInterval(function () { scrollBy(0, 5); }, 300);</script>";
    // 300 paragraphs make the page long enough that the scrolling keeps moving instead of soon
    // stopping at the bottom.
    for (int paragraph = 0; paragraph < 300; ++paragraph)
        body += "<p>" + QByteArray::number(paragraph) + " 一段很长的故事。</p>";
    QVERIFY(folder.writePage(ProgramFolder::stem(3), body));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    // One zoom step must reach the settings file as zoom=110 within 15 seconds, even though the
    // page's scrolling never pauses.
    form.ActionZoomIn->trigger();
    // The save waits for a quiet moment, but never longer than its bound, however the page keeps scrolling.
    QTRY_VERIFY_WITH_TIMEOUT(settingsFile(folder).contains("zoom=110"), 15000);
}

void tst_HostilePages::onlyStoryPagesGetPlaces()
{
    ProgramFolder folder;
    QVERIFY(folder.writeRecord("3"));
    // A story whose link leads to a file of txt/ that is no story page: a two-letter name and a text file.
    QByteArray body = "<a id='ab' href='ab'>ab</a> <a id='notes' href='notes.txt'>notes</a>";
    // 200 paragraphs make the story long enough to scroll, so a place could exist if one were
    // taken.
    for (int paragraph = 0; paragraph < 200; ++paragraph)
        body += "<p>" + QByteArray::number(paragraph) + " 一段很长的故事。</p>";
    QVERIFY(folder.writePage(ProgramFolder::stem(3), body));
    QByteArray text;
    // 400 lines make each text file tall enough that scrolling it to half its height really moves
    // it.
    for (int line = 0; line < 400; ++line)
        text += "line " + QByteArray::number(line) + "\n";
    // The links' relative hrefs must land on these two files, as the file-name check in the loop
    // confirms.
    QVERIFY(folder.write(QStringLiteral("txt/ab"), text));
    QVERIFY(folder.write(QStringLiteral("txt/notes.txt"), text));
    TForm1 form(folder.path());
    QVERIFY(showActive(form));
    QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    // Each pass follows one link, scrolls the opened file halfway, saves, and then picks row 3
    // again, so the next pass starts from the story.
    for (const QString &link : {QStringLiteral("ab"), QStringLiteral("notes")}) {
        // The "ab" link opens the file ab, and the "notes" link opens notes.txt.
        const QString file = link == QLatin1String("ab") ? link : link + QStringLiteral(".txt");
        // The trailing "; 0" gives the script a plain number as its result, whatever click()
        // returns.
        evaluate(form, QStringLiteral("document.getElementById('%1').click(); 0").arg(link));
        QTRY_VERIFY(form.WebBrowser1->storyPage()->url().fileName() == file);
        // Waiting for 'complete' makes scrollHeight final before the scroll is computed from it.
        QTRY_VERIFY(evaluate(form, QStringLiteral("document.readyState")).toString() ==
                    QLatin1String("complete"));
        evaluate(form, QStringLiteral("window.scrollTo(0, document.documentElement.scrollHeight / 2); 0"));
        // The pause gives the scroll time to register with the reader before the settings are
        // written.
        QTest::qWait(400);
        // Saving directly makes the settings file reflect this moment, without waiting for a save
        // the reader would schedule itself.
        form.saveSettings();
        // The story itself was never scrolled, so no place at all may be kept.
        const QByteArray saved = settingsFile(folder);
        // Any kept place would write a key containing "place."; on failure the whole saved file is
        // printed.
        QVERIFY2(!saved.contains("place."), saved.constData());
        form.pickRow(3);
        QTRY_COMPARE(form.WebBrowser1->storyPage()->title(), ProgramFolder::stem(3));
    }
    // The list and the record stay with the story.
    QCOMPARE(form.ListBox_Name->selectedRow(), 3);
    QCOMPARE(folder.record(), QByteArray("3"));
}

QUORVEL_WINDOW_TEST_MAIN(tst_HostilePages)
#include "tst_hostilepages.moc"
