// The story pane alone in a plain parent widget, over real story files: its find bar and Ctrl+wheel size.
#include "BrokenConnections.h"
#include "KeyTyping.h"
#include "PageLoads.h"
#include "pane/FindBar.h"
#include "pane/SilentPage.h"
#include "pane/StoryPane.h"
#include "startup/WebEngineSetup.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {
// A window holding only the pane, over a txt/ folder of story pages.
class PaneWindow
{
public:
    // Where the reader's window lays the pane out.
    static constexpr QRect paneGeometry{199, 0, 588, 522};

    PaneWindow() : m_pane(new StoryPane(&m_window))
    {
        m_window.resize(798, 561);
        m_pane->setGeometry(paneGeometry);
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("txt")))
            qFatal("cannot make a story folder in %s", qPrintable(m_dir.path()));
        m_pane->confineTo(m_dir.filePath(QStringLiteral("txt")));
    }

    StoryPane *pane() const { return m_pane; }
    QUrl storyUrl(const QString &stem) const
    {
        return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("txt/") + stem + QStringLiteral(".html")));
    }

    [[nodiscard]] bool writeStory(const QString &stem, const QString &paragraphs)
    {
        QFile file(storyUrl(stem).toLocalFile());
        const QByteArray page = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + stem +
                                 "</title></head><body>" + paragraphs + "</body></html>")
                                    .toUtf8();
        return file.open(QIODevice::WriteOnly) && file.write(page) == page.size();
    }

    // Shows the window; false when the engine does not start after its first paint.
    [[nodiscard]] bool show()
    {
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        if (!QTest::qWaitForWindowActive(&m_window))
            return false;
        QSignalSpy started(m_pane, &StoryPane::started);
        return m_pane->isStarted() || started.wait(5000);
    }

    // Shows the story of stem in the pane; false when it does not load.
    [[nodiscard]] bool open(const QString &stem)
    {
        PageLoads loads(m_pane);
        m_pane->navigate(storyUrl(stem));
        return loads.waitFor(storyUrl(stem));
    }

    // What takes the reader's wheel over the story: the engine's own widget once it has one.
    QWidget *storyWidget() const { return m_pane->focusProxy() ? m_pane->focusProxy() : m_pane; }

private:
    QTemporaryDir m_dir;
    QWidget m_window;
    StoryPane *m_pane;
};

void turnWheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(50, 50);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}
} // namespace

class tst_Pane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void ctrlWheelStepsTheSize_data();
    void ctrlWheelStepsTheSize();
    void sizeIsKeptFromStoryToStory();
    void findBarStepsThroughMatches();
    void findBarFollowsThePane();
    void findWhenLoadedWaitsForTheStory();

private:
    // One window for every test, put back as it was by init(): the engine starts once.
    std::unique_ptr<PaneWindow> m_window;
    StoryPane *m_pane = nullptr;
};

void tst_Pane::initTestCase()
{
    m_window = std::make_unique<PaneWindow>();
    m_pane = m_window->pane();
    QVERIFY(m_window->writeStory(QStringLiteral("plain"), QStringLiteral("<p>故事</p>")));
    QVERIFY(m_window->writeStory(QStringLiteral("other"), QStringLiteral("<p>另一个故事</p>")));
    QVERIFY(m_window->writeStory(QStringLiteral("seven"),
                                 QStringLiteral("<p>我的书，你的笔，他的纸。</p><p>好的坏的真的假的。</p>")));
    QVERIFY(m_window->writeStory(QStringLiteral("hair"),
                                 QStringLiteral("<p>奶奶的头发白了。</p><p>她把头发盘起来。</p>")));
    QVERIFY(m_window->show());
}

void tst_Pane::init()
{
    BrokenConnections::failTheTest();
    // Every test starts on the plain story at the usual size, with the find bar closed and the pane in place.
    m_pane->findBar()->close();
    m_pane->setGeometry(PaneWindow::paneGeometry);
    m_pane->setZoomPercent(100);
    QVERIFY(m_window->open(QStringLiteral("plain")));
}

void tst_Pane::cleanupTestCase()
{
    m_window.reset();
}

void tst_Pane::ctrlWheelStepsTheSize_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("to");
    QTest::newRow("up a step") << 100 << 120 << true << 110;
    QTest::newRow("down a step") << 100 << -120 << true << 90;
    QTest::newRow("steps are uneven") << 110 << 120 << true << 125;
    QTest::newRow("down to the smallest") << 67 << -120 << true << 50;
    QTest::newRow("no larger than the largest") << 300 << 120 << true << 300;
    QTest::newRow("no smaller than the smallest") << 50 << -120 << true << 50;
    QTest::newRow("a small turn is a step") << 100 << 15 << true << 110;
    QTest::newRow("without Ctrl the wheel scrolls") << 100 << 120 << false << 100;
    QTest::newRow("no turn") << 100 << 0 << true << 100;
}

void tst_Pane::ctrlWheelStepsTheSize()
{
    QFETCH(int, from);
    QFETCH(int, delta);
    QFETCH(bool, ctrl);
    QFETCH(int, to);
    m_pane->setZoomPercent(from);
    QSignalSpy changed(m_pane, &StoryPane::zoomChanged);
    turnWheel(m_window->storyWidget(), delta, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(m_pane->zoomPercent(), to);
    QCOMPARE(changed.size(), from == to ? 0 : 1);
    // The page itself shows the size.
    QTRY_COMPARE(m_pane->storyPage()->zoomFactor(), to / 100.0);
}

void tst_Pane::sizeIsKeptFromStoryToStory()
{
    for (int turn = 0; turn < 3; ++turn)
        turnWheel(m_window->storyWidget(), 120, Qt::ControlModifier);
    QCOMPARE(m_pane->zoomPercent(), 150);
    QVERIFY(m_window->open(QStringLiteral("other")));
    QCOMPARE(m_pane->zoomPercent(), 150);
    QTRY_COMPARE(m_pane->storyPage()->zoomFactor(), 1.5);
}

void tst_Pane::findBarStepsThroughMatches()
{
    QVERIFY(m_window->open(QStringLiteral("seven")));
    FindBar *bar = m_pane->findBar();
    QVERIFY(!bar->isVisible());
    bar->open();
    QVERIFY(bar->isVisible());
    auto *field = bar->findChild<QLineEdit *>(QStringLiteral("FindField"));
    QVERIFY(field);
    QTRY_VERIFY(field->hasFocus());
    field->clear();
    KeyTyping::typeText(field, QStringLiteral("的"));
    QTRY_COMPARE(bar->countText(), QStringLiteral("1/7"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(bar->countText(), QStringLiteral("2/7"));
    QTest::keyClick(field, Qt::Key_F3);
    QTRY_COMPARE(bar->countText(), QStringLiteral("3/7"));
    QTest::keyClick(field, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE(bar->countText(), QStringLiteral("2/7"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(bar->countText(), QStringLiteral("1/7"));
    // Backwards from the first match comes round to the last.
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(bar->countText(), QStringLiteral("7/7"));
    field->selectAll();
    KeyTyping::typeText(field, QStringLiteral("猫"));
    QTRY_COMPARE(bar->countText(), QStringLiteral("无结果"));
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->countText(), QString());
}

void tst_Pane::findBarFollowsThePane()
{
    FindBar *bar = m_pane->findBar();
    bar->open();
    // Over the bottom of the pane, as wide as it, inside it.
    const auto alongTheBottom = [&] {
        return m_pane->geometry().contains(bar->geometry()) &&
               bar->geometry().bottom() == m_pane->geometry().bottom() && bar->width() == m_pane->width();
    };
    QVERIFY(alongTheBottom());
    m_pane->setGeometry(150, 20, 500, 400);
    QTRY_VERIFY(alongTheBottom());
}

void tst_Pane::findWhenLoadedWaitsForTheStory()
{
    FindBar *bar = m_pane->findBar();
    // Asked before the next story is there, the bar finds in that story, not in the one it is leaving.
    PageLoads loads(m_pane);
    bar->findWhenLoaded(QStringLiteral("头发"));
    m_pane->navigate(m_window->storyUrl(QStringLiteral("hair")));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->text(), QStringLiteral("头发"));
    QVERIFY(loads.waitFor(m_window->storyUrl(QStringLiteral("hair"))));
    QTRY_COMPARE(bar->countText(), QStringLiteral("1/2"));
}

int main(int argc, char *argv[])
{
    WebEngineSetup::prepare();
    QApplication application(argc, argv);
    tst_Pane test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pane.moc"
