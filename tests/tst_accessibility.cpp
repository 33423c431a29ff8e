// Screen readers: whether the start finds assistive technology on, and the window as a screen reader sees it.
#include "AddressCatcher.h"
#include "BuildValues.h"
#include "PrivateBus.h"
#include "ProgramFolder.h"
#include "accessibility/Accessibility.h"
#include "accessibility/AssistiveTechnology.h"
#include "window/Unit1.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QLabel>
#include <QTabBar>
#include <QtTest>

#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/un.h>

namespace {
// The variables the start reads or writes, restored after each test.
const QList<QByteArray> environmentKeys{"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                                        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON",
                                        "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"};

// A socket that takes connections and never answers, as a stopped bus daemon does. The kernel completes the
// connection without the test accepting it.
class SilentSocket
{
public:
    SilentSocket()
    {
        m_path = m_folder.filePath(QStringLiteral("bus")).toLocal8Bit();
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_path.constData(), sizeof address.sun_path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_listening = m_fd >= 0 &&
                      ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                      ::listen(m_fd, 8) == 0;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentSocket(const SilentSocket &) = delete;
    SilentSocket &operator=(const SilentSocket &) = delete;

    bool isListening() const { return m_listening; }
    QByteArray address() const { return "unix:path=" + m_path; }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    int m_fd = -1;
    bool m_listening = false;
};

// The session bus a row gives the start: none, an address whose bus is gone, a socket that never answers, a
// daemon on a socket file or an abstract name named in DBUS_SESSION_BUS_ADDRESS, or one found only as the
// systemd per-user bus, XDG_RUNTIME_DIR/bus.
enum class Bus { None, Gone, Silent, File, Abstract, Runtime };
// The accessibility bus behind a daemon: not running, or running with its status set so.
enum class Status { NoAccessibilityBus, AllOff, ScreenReader, AssistiveTechnology };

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
Q_DECLARE_METATYPE(Status)

class tst_Accessibility : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void assistiveTechnologyFound_data();
    void assistiveTechnologyFound();
    void engineSwitch_data();
    void engineSwitch();
    void windowIsAFrameNamedByItsCaption();
    void everyControlNamed_data();
    void everyControlNamed();
    void linkIsPressable();

private:
    QHash<QByteArray, std::optional<QByteArray>> m_environment;
};

void tst_Accessibility::init()
{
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

void tst_Accessibility::assistiveTechnologyFound_data()
{
    QTest::addColumn<Bus>("bus");
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("qtAlwaysOn"); // QT_LINUX_ACCESSIBILITY_ALWAYS_ON set
    QTest::addColumn<bool>("on");

    QTest::newRow("no session bus") << Bus::None << Status::NoAccessibilityBus << false << false;
    QTest::newRow("Qt's switch, no session bus") << Bus::None << Status::NoAccessibilityBus << true << true;
    QTest::newRow("Qt's switch, all off") << Bus::File << Status::AllOff << true << true;
    QTest::newRow("bus address of a bus gone") << Bus::Gone << Status::NoAccessibilityBus << false << false;
    QTest::newRow("bus that never answers") << Bus::Silent << Status::NoAccessibilityBus << false << false;
    QTest::newRow("no accessibility bus") << Bus::File << Status::NoAccessibilityBus << false << false;
    QTest::newRow("accessibility bus, all off") << Bus::File << Status::AllOff << false << false;
    QTest::newRow("screen reader enabled") << Bus::File << Status::ScreenReader << false << true;
    QTest::newRow("assistive technology enabled")
        << Bus::File << Status::AssistiveTechnology << false << true;
    QTest::newRow("abstract socket, screen reader") << Bus::Abstract << Status::ScreenReader << false << true;
    QTest::newRow("systemd user bus, screen reader") << Bus::Runtime << Status::ScreenReader << false << true;
    QTest::newRow("systemd user bus, all off") << Bus::Runtime << Status::AllOff << false << false;
}

void tst_Accessibility::assistiveTechnologyFound()
{
    QFETCH(Bus, bus);
    QFETCH(Status, status);
    QFETCH(bool, qtAlwaysOn);
    QFETCH(bool, on);

    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    if (qtAlwaysOn)
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    else
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");

    std::unique_ptr<PrivateBus> daemon;
    SilentSocket silent;
    QTemporaryDir runtime;
    if (bus == Bus::Silent) {
        QVERIFY(silent.isListening());
        qputenv("DBUS_SESSION_BUS_ADDRESS", silent.address());
    } else if (bus == Bus::Gone) {
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(runtime.filePath("gone")));
    } else if (bus != Bus::None) {
        daemon = std::make_unique<PrivateBus>(bus == Bus::Abstract ? PrivateBus::Socket::Abstract
                                                                   : PrivateBus::Socket::File);
        QVERIFY2(daemon->isUp(), "dbus-daemon did not start a bus");
        if (status != Status::NoAccessibilityBus) {
            // The launcher's defaults follow the desktop's settings; both are set, so the row says it all.
            QVERIFY2(
                daemon->setStatus(QStringLiteral("ScreenReaderEnabled"), status == Status::ScreenReader) &&
                    daemon->setStatus(QStringLiteral("IsEnabled"), status == Status::AssistiveTechnology),
                "the accessibility bus (at-spi2-core) did not start on the private bus");
        }
        if (bus == Bus::Runtime) {
            // The per-user bus of a systemd session, found by its place rather than by name.
            const QString socket = daemon->address().section(QLatin1String("path="), 1).section(',', 0, 0);
            QVERIFY(QFile::link(socket, runtime.filePath(QStringLiteral("bus"))));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        } else {
            qputenv("DBUS_SESSION_BUS_ADDRESS", daemon->address().toUtf8());
        }
    }

    QCOMPARE(AssistiveTechnology::isOn(), on);
    // Asking never starts the accessibility bus where none ran.
    if (daemon)
        QCOMPARE(daemon->hasAccessibilityBus(), status != Status::NoAccessibilityBus);
}

void tst_Accessibility::engineSwitch_data()
{
    QTest::addColumn<bool>("assistiveTechnology");
    QTest::addColumn<QByteArray>("before"); // "-" for not set
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("on: switched on") << true << QByteArray("-") << QByteArray("1");
    QTest::newRow("off: left off") << false << QByteArray("-") << QByteArray("-");
    QTest::newRow("on, already decided: kept") << true << QByteArray("0") << QByteArray("0");
    QTest::newRow("off, already on: kept") << false << QByteArray("1") << QByteArray("1");
}

void tst_Accessibility::engineSwitch()
{
    QFETCH(bool, assistiveTechnology);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    constexpr char engineSwitch[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    // Qt's own switch stands for a desktop with assistive technology; without a bus nothing says it is on.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    if (assistiveTechnology)
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    else
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (before == "-")
        qunsetenv(engineSwitch);
    else
        qputenv(engineSwitch, before);

    Accessibility::prepare();
    QCOMPARE(qEnvironmentVariableIsSet(engineSwitch) ? qgetenv(engineSwitch) : QByteArray("-"), after);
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
