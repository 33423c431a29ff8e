// Screen readers: the engine's switch left to Qt's bridge, a start that no session bus can hold up, and the
// window as a screen reader sees it.
#include "AddressCatcher.h"
#include "BuildValues.h"
#include "PrivateBus.h"
#include "ProgramFolder.h"
#include "accessibility/Accessibility.h"
#include "accessibility/SessionBusCheck.h"
#include "window/Unit1.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QtTest>

#include <memory>
#include <optional>

namespace {
// The variables the start reads or writes, restored after each test.
const QList<QByteArray> environmentKeys{"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "DBUS_SESSION_BUS_ADDRESS",
                                        "XDG_RUNTIME_DIR"};

// The session bus a row gives the start: none, an address whose bus is gone, a socket that never answers, a
// daemon on a socket file or an abstract name named in DBUS_SESSION_BUS_ADDRESS, one found only as the
// systemd per-user bus (XDG_RUNTIME_DIR/bus), or a daemon stopped with SIGSTOP.
enum class Bus { None, Gone, Silent, File, Abstract, Runtime, Stopped };

bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Window:
    case QAccessible::PushButton:
    case QAccessible::Link:
    case QAccessible::List:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::StaticText:
    case QAccessible::StatusBar:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
        return true;
    default:
        return false;
    }
}

// Every shown control of the window's tree that has no name, described for the failure message. The story
// pane's page and the list's titles are text, not controls; a label showing nothing is skipped, as a screen
// reader skips it.
QStringList unnamedControls(QAccessibleInterface *node, const QWidget *pane, const QString &path = {})
{
    QStringList unnamed;
    const QString here = path + QLatin1Char('/') + QString::number(int(node->role()), 16);
    const auto *label = qobject_cast<const QLabel *>(node->object());
    const bool showsSomething = !node->state().invisible && !(label && label->text().isEmpty());
    if (showsSomething && isControl(node->role()) && node->text(QAccessible::Name).isEmpty())
        unnamed << here + QLatin1Char(' ') + (node->object() ? node->object()->objectName() : QString());
    if (node->object() == pane || node->role() == QAccessible::List)
        return unnamed;
    for (int index = 0; index < node->childCount(); ++index) {
        if (QAccessibleInterface *child = node->child(index))
            unnamed += unnamedControls(child, pane, here);
    }
    return unnamed;
}

// The names and descriptions of the window's own nodes, in order, to tell whether anything changed.
QStringList names(QAccessibleInterface *node, const QWidget *pane)
{
    QStringList all{node->text(QAccessible::Name), node->text(QAccessible::Description)};
    if (node->object() == pane || node->role() == QAccessible::List)
        return all;
    for (int index = 0; index < node->childCount(); ++index) {
        if (QAccessibleInterface *child = node->child(index))
            all += names(child, pane);
    }
    return all;
}
} // namespace

Q_DECLARE_METATYPE(Bus)
Q_DECLARE_METATYPE(SessionBusCheck::Result)

class tst_Accessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void engineSwitch_data();
    void engineSwitch();
    void sessionBusChecked_data();
    void sessionBusChecked();
    void windowIsAFrameNamedByItsCaption();
    void everyControlNamed_data();
    void everyControlNamed();
    void linkIsPressable();

private:
    QHash<QByteArray, std::optional<QByteArray>> m_environment;
};

void tst_Accessibility::init()
{
    QUORVEL_WINDOW_TEST_INIT();
    for (const QByteArray &key : environmentKeys)
        m_environment[key] = qEnvironmentVariableIsSet(key) ? std::optional(qgetenv(key)) : std::nullopt;
}

void tst_Accessibility::cleanup()
{
    for (const QByteArray &key : environmentKeys) {
        if (m_environment[key])
            qputenv(key, *m_environment[key]);
        else
            qunsetenv(key);
    }
}

void tst_Accessibility::engineSwitch_data()
{
    QTest::addColumn<QByteArray>("before"); // "-" for not set
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("not set: switched on") << QByteArray("-") << QByteArray("1");
    QTest::newRow("set off: kept") << QByteArray("0") << QByteArray("0");
    QTest::newRow("set on: kept") << QByteArray("1") << QByteArray("1");
}

void tst_Accessibility::engineSwitch()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    constexpr char engineSwitch[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    if (before == "-")
        qunsetenv(engineSwitch);
    else
        qputenv(engineSwitch, before);

    Accessibility::prepare();
    QCOMPARE(qEnvironmentVariableIsSet(engineSwitch) ? qgetenv(engineSwitch) : QByteArray("-"), after);
}

void tst_Accessibility::sessionBusChecked_data()
{
    using Result = SessionBusCheck::Result;
    QTest::addColumn<Bus>("bus");
    QTest::addColumn<bool>("screenReader"); // the accessibility bus runs, with a screen reader on
    QTest::addColumn<Result>("result");

    QTest::newRow("no session bus") << Bus::None << false << Result::NoBus;
    QTest::newRow("bus address of a bus gone") << Bus::Gone << false << Result::NoBus;
    QTest::newRow("socket that never answers") << Bus::Silent << false << Result::Silent;
    QTest::newRow("daemon stopped") << Bus::Stopped << false << Result::Silent;
    QTest::newRow("no accessibility bus") << Bus::File << false << Result::Answered;
    QTest::newRow("screen reader on") << Bus::File << true << Result::Answered;
    QTest::newRow("abstract socket") << Bus::Abstract << false << Result::Answered;
    QTest::newRow("systemd user bus, screen reader on") << Bus::Runtime << true << Result::Answered;
}

void tst_Accessibility::sessionBusChecked()
{
    QFETCH(Bus, bus);
    QFETCH(bool, screenReader);
    QFETCH(SessionBusCheck::Result, result);

    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    std::unique_ptr<PrivateBus> daemon;
    SilentSocket silent;
    QTemporaryDir runtime;
    QByteArray address;
    if (bus == Bus::Silent) {
        QVERIFY(silent.isListening());
        address = silent.address();
    } else if (bus == Bus::Gone) {
        address = "unix:path=" + QFile::encodeName(runtime.filePath("gone"));
    } else if (bus != Bus::None) {
        daemon = std::make_unique<PrivateBus>(bus == Bus::Abstract ? PrivateBus::Socket::Abstract
                                                                   : PrivateBus::Socket::File);
        QVERIFY2(daemon->isUp(), "dbus-daemon did not start a bus");
        if (screenReader) {
            QVERIFY2(daemon->setStatus(QStringLiteral("ScreenReaderEnabled"), true),
                     "the accessibility bus (at-spi2-core) did not start on the private bus");
        }
        if (bus == Bus::Runtime) {
            // The per-user bus of a systemd session, found by its place rather than by name.
            const QString socket = daemon->address().section(QLatin1String("path="), 1).section(',', 0, 0);
            QVERIFY(QFile::link(socket, runtime.filePath(QStringLiteral("bus"))));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        } else {
            address = daemon->address().toUtf8();
        }
        if (bus == Bus::Stopped)
            daemon->setStopped(true);
    }
    if (!address.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(SessionBusCheck::check(), result);
    qInfo("answered in %.1f ms", double(clock.nsecsElapsed()) / 1e6);
    // The deadline holds: a bus that never answers costs the start its timeout, not the bus's whims.
    QVERIFY(clock.elapsed() < 10 * SessionBusCheck::answerTimeout.count());
    // Asking never starts the accessibility bus where none ran.
    if (daemon && bus != Bus::Stopped)
        QCOMPARE(daemon->hasAccessibilityBus(), screenReader);

    // A silent bus is hidden from Qt's bridge while it is made, then given back to the environment.
    Accessibility::prepare();
    if (result == SessionBusCheck::Result::Silent)
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), QByteArray("disabled:"));
    else
        QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), address);
    Accessibility::settle();
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), address);
}

void tst_Accessibility::windowIsAFrameNamedByItsCaption()
{
    ProgramFolder folder;
    TForm1 form(folder.path());
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    QVERIFY(window);
    // The window role is what the Linux bridge presents as a frame.
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Quorvel") + BuildValues::versionString());
    form.setWindowTitle(QStringLiteral("另一个标题"));
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("另一个标题"));
}

void tst_Accessibility::everyControlNamed_data()
{
    QTest::addColumn<QByteArray>("record"); // the reading record at the start; empty for none
    QTest::addColumn<int>("nameTimes");     // how often the inner controls are named
    QTest::newRow("story restored") << QByteArray("5") << 1;
    QTest::newRow("no record") << QByteArray() << 1;
    QTest::newRow("named twice") << QByteArray("5") << 2;
}

void tst_Accessibility::everyControlNamed()
{
    QFETCH(QByteArray, record);
    QFETCH(int, nameTimes);
    ProgramFolder folder;
    if (!record.isEmpty())
        QVERIFY(folder.writeRecord(record));
    TForm1 form(folder.path());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&form);
    const QStringList before = names(window, form.WebBrowser1);
    for (int time = 1; time < nameTimes; ++time)
        Accessibility::nameInnerControls(&form);
    QCOMPARE(names(window, form.WebBrowser1), before);

    const QStringList unnamed = unnamedControls(window, form.WebBrowser1);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));

    // The names a reader hears for the main controls, in the reader's language.
    const auto nameOf = [](QObject *object) {
        return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
    };
    QCOMPARE(nameOf(form.ListBox_Name), QStringLiteral("标题列表"));
    QCOMPARE(nameOf(form.WebBrowser1), QStringLiteral("故事"));
    QCOMPARE(nameOf(form.Button1), QStringLiteral("退出"));
    QCOMPARE(nameOf(form.Button2), QStringLiteral("软件更新"));
    QCOMPARE(nameOf(form.Button3), QStringLiteral("在线故事"));
    auto *tabs = form.PageControl1->findChild<QTabBar *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->accessibleTabName(form.PageControl1->indexOf(form.TabSheet1)),
             QStringLiteral("Lumatel 阅读"));
    // The status panels say which is which beside what they show.
    QVERIFY(
        !QAccessible::queryAccessibleInterface(form.StatusPanel0)->text(QAccessible::Description).isEmpty());
    QVERIFY(
        !QAccessible::queryAccessibleInterface(form.StatusPanel1)->text(QAccessible::Description).isEmpty());
}

void tst_Accessibility::linkIsPressable()
{
    AddressCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); });
    ProgramFolder folder;
    TForm1 form(folder.path());

    QAccessibleInterface *link = QAccessible::queryAccessibleInterface(form.Label1);
    QVERIFY(link);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), QStringLiteral("Pellicora"));
    QVERIFY(link->state().linked);
    QAccessibleActionInterface *actions = link->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // Pressing it through assistive technology opens what a click opens, once.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(catcher.addresses,
             QStringList{QStringLiteral("http://") + BuildValues::makerHost() +
                         QStringLiteral("/Links/Go.asp?ID=Mw&qq=Tamblix") + BuildValues::versionString()});
}

QUORVEL_WINDOW_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
