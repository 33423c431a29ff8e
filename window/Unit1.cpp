// The main window: the title list, the browser pane, the link commands and the reading flow that joins them.
#include "window/Unit1.h"

#include "BuildValues.h"
#include "BuiltInData.h"
#include "Catalogue.h"
#include "IntegerText.h"
#include "StateLog.h"
#include "StorySearch.h"
#include "accessibility/Accessibility.h"
#include "accessibility/AccessibleWidgets.h"
#include "look/Theme.h"
#include "pane/FindBar.h"
#include "pane/StoryPane.h"
#include "searchpage/SearchPage.h"
#include "window/ClickableLabel.h"
#include "window/ErrorReport.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

QString ProductCode;
TForm1 *Form1 = nullptr;

namespace {
// The window font: the layout's face, with a CJK face of the system where that one is missing.
QFont windowFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    return font;
}
} // namespace

TForm1::TForm1(const QString &programDir, QWidget *parent)
    : QWidget(parent), Edit_SoftVer(BuildValues::versionString()), SkinData1(BuiltInData::skinPath()),
      m_programDir(programDir), m_record(programDir), m_settings(programDir)
{
    // The window's controls take the window font from the application as well as from the window: under a
    // style sheet, Qt lets a child fall back to the application's font whenever the sheet is set anew (a
    // change of theme), which made the title rows and the tabs shrink.
    QApplication::setFont(windowFont());
    setFont(windowFont());
    // The window and its link label, which Qt would describe as a plain pane and a plain label; said before
    // the layout is made, since an active bridge asks about each control as soon as it has a name.
    AccessibleWidgets::answerFor(QString::fromLatin1(staticMetaObject.className()),
                                 QString::fromLatin1(ClickableLabel::staticMetaObject.className()));
    setupUi(this);
    layOut();
    // Defaults and silence when the settings cannot be read.
    m_settings.load();
    // The skin goes on once the layout has loaded, before the window first shows, in the reader's theme.
    SkinData1.activate(Theme::byKey(m_settings.theme()));
    makeComforts();
    describeControls();
    ErrorReport::run(this, [this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // Anything changed since the last save still reaches the file.
    if (m_saveTimer->isActive())
        saveSettings();
}

QRect TForm1::scaledToLine(const QRect &rect, int lineHeight)
{
    const qreal factor = qreal(lineHeight) / designLineHeight;
    return QRect(qRound(rect.x() * factor), qRound(rect.y() * factor), qRound(rect.width() * factor),
                 qRound(rect.height() * factor));
}

void TForm1::layOut()
{
    QIcon icon;
    for (int size : BuiltInData::iconSizes)
        icon.addFile(BuiltInData::iconPath(size), QSize(size, size));
    setWindowIcon(icon);
    setAttribute(Qt::WA_StyledBackground);
    Label1->setFont(windowFont());
    QPalette linkColours = Label1->palette();
    linkColours.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF));
    Label1->setPalette(linkColours);
    Label2->setText(BuildValues::makerName() + QLatin1Char(' ') + BuildValues::makerHost());

    // The status bar keeps the system's own font.
    StatusBar1->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    StatusPanel0 = new QLabel(tr("在左侧列表中点选标题，即可阅读故事"), StatusBar1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(120);
    StatusBar1->addWidget(StatusPanel0, 1);
    StatusBar1->addWidget(StatusPanel1);
    StatusBar1->setFocusPolicy(Qt::NoFocus);
    Label1->setFocusPolicy(Qt::NoFocus);

    WebBrowser1->confineTo(Catalogue::inProgramDirectory(m_programDir, QStringLiteral("txt")));

    // Scale the layout when the window font's text line is not the height it was drawn for.
    const int lineHeight = QFontMetrics(font()).height();
    QSize client(798, 611);
    if (lineHeight != designLineHeight) {
        for (QWidget *control :
             std::initializer_list<QWidget *>{Label1, PageControl1, WebBrowser1, ListBox_Name, Label2,
                                              StatusBar1, Button1, Button2, Button3})
            control->setGeometry(scaledToLine(control->geometry(), lineHeight));
        client = scaledToLine(QRect(QPoint(), client), lineHeight).size();
    }
    Label2->adjustSize();

    // A single fixed border with system menu, minimise and close only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(client);

    // Centred on the whole desktop, never left of or above its top-left corner.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->virtualGeometry();
        move(std::max(desktop.left(), desktop.left() + (desktop.width() - width()) / 2),
             std::max(desktop.top(), desktop.top() + (desktop.height() - height()) / 2));
    }

    PageControl1->setCurrentWidget(TabSheet1);
    Button1->setFocus(Qt::OtherFocusReason);
}

bool TForm1::focusNextPrevChild(bool next)
{
    // The stored tab order, kept here: the engine gives the pane widgets to focus at times of its own, and
    // they would otherwise join the chain wherever they were made.
    const std::array<QWidget *, 6> order{Button1, Button2, PageControl1, ListBox_Name, WebBrowser1, Button3};
    const QWidget *focus = QApplication::focusWidget();
    const auto holds = [focus](const QWidget *control) {
        return focus && (focus == control || control->isAncestorOf(focus));
    };
    const int count = int(order.size());
    // The innermost control wins: the list and the pane sit inside the page control.
    const auto found = std::find_if(order.rbegin(), order.rend(), holds);
    const int current = found == order.rend() ? (next ? -1 : count) : int(order.rend() - found) - 1;
    for (int step = 1; step <= count; ++step) {
        QWidget *candidate = order[size_t(((current + (next ? step : -step)) % count + count) % count)];
        if (candidate->isVisible() && candidate->isEnabled()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void TForm1::FormCreate()
{
    ProductCode = QStringLiteral("Tamblix");
    setWindowTitle(QStringLiteral("Quorvel") + Edit_SoftVer);
    Button_LoadClick();
    restoreReadingPosition();
}

void TForm1::Button_LoadClick()
{
    ListBox_List = Catalogue::rowsFromText(BuiltInData::text(BuiltInData::cataloguePath()));
    QStringList titles;
    Catalogue::load(ListBox_List, titles, ListBoxPath);
    ListBox_Name->addItems(titles);
}

void TForm1::restoreReadingPosition()
{
    // Any failure ends the restore silently: the window simply opens without a story.
    try {
        Memo_Num = m_record.read();
        const int index = toInt32(Memo_Num);
        if (!ListBox_Name->selectFromCode(index)) {
            qCInfo(lcState) << "no story restored: the record names no listed title:" << index;
            return;
        }
        WebBrowser1->setSilent(true);
        const std::optional<QString> path = storyPathAt(index);
        if (!path)
            return;
        navigate(*path, m_settings.place(ListBoxPath.at(index)));
        StatusPanel1->setText(QStringLiteral("共") + QString::number(ListBox_Name->count()) +
                              QStringLiteral("篇"));
    } catch (const std::exception &error) {
        qCInfo(lcState) << "no story restored:" << error.what();
    }
}

void TForm1::ListBox_NameClick()
{
    // Any failure is swallowed: a failed save leaves the story shown and the previous record in place.
    try {
        WebBrowser1->setSilent(true);
        const int index = ListBox_Name->selectedRow();
        const std::optional<QString> path = storyPathAt(index);
        if (!path) {
            qCInfo(lcState) << "pick not completed: no listed title at" << index;
            return;
        }
        navigate(*path, m_settings.place(ListBoxPath.at(index)));
        Memo_Num = QString::number(index);
        m_record.write(Memo_Num);
    } catch (const std::exception &error) {
        qCInfo(lcState) << "pick not completed:" << error.what();
    }
}

std::optional<QString> TForm1::storyPathAt(qsizetype index) const
{
    if (index < 0 || index >= ListBoxPath.size())
        return std::nullopt;
    return Catalogue::storyPath(m_programDir, ListBoxPath.at(index));
}

std::optional<int> TForm1::rowOfStory(const QUrl &url) const
{
    const std::optional<QString> stem = Catalogue::storyStemOf(m_programDir, url);
    const qsizetype row = stem ? ListBoxPath.indexOf(*stem) : -1;
    if (row < 0)
        return std::nullopt;
    return int(row);
}

void TForm1::navigate(const QString &path, double place)
{
    WebBrowser1->navigate(QUrl::fromLocalFile(path), place);
}

void TForm1::WebBrowser1NewWindow2(bool *Cancel)
{
    *Cancel = true;
}

void TForm1::Button1Click()
{
    close();
}

void TForm1::openAddress(const QString &base) const
{
    // The shell's answer is not waited for or looked at.
    QDesktopServices::openUrl(QUrl(base + ProductCode + Edit_SoftVer));
}

void TForm1::Button2Click()
{
    openAddress(QStringLiteral("http://") + BuildValues::makerHost() + QStringLiteral("/?qq="));
}

void TForm1::Button3Click()
{
    openAddress(QStringLiteral("http://") + BuildValues::storyHost() + QStringLiteral("/?qq="));
}

void TForm1::Label1Click()
{
    openAddress(QStringLiteral("http://") + BuildValues::makerHost() +
                QStringLiteral("/Links/Go.asp?ID=Mw&qq="));
}

void TForm1::makeComforts()
{
    // Saving waits for a quiet moment, so no pick ever waits for it and a scroll is not a write per step.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(1500);
    connect(m_saveTimer, &QTimer::timeout, this, &TForm1::saveSettings);
    // A change waits for a quiet moment, but never longer than this: a page that keeps scrolling itself never
    // lets a moment be quiet.
    m_saveDeadline = new QTimer(this);
    m_saveDeadline->setSingleShot(true);
    m_saveDeadline->setInterval(5000);
    connect(m_saveDeadline, &QTimer::timeout, this, &TForm1::saveSettings);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(1500);
    m_restingNotice = StatusPanel0->text();
    connect(m_noticeTimer, &QTimer::timeout, this, [this] { StatusPanel0->setText(m_restingNotice); });

    WebBrowser1->setZoomPercent(m_settings.zoomPercent());

    // Keys of the reading page work wherever the focus is while it shows, the buttons and the tab bar
    // included: the window opens with the focus on 退出.
    QList<QAction *> readingActions;
    const auto readingAction = [this, &readingActions](const QString &text, const QList<QKeySequence> &keys) {
        auto *action = new QAction(text, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        readingActions << action;
        return action;
    };
    ActionFind = readingAction(tr("查找…"), {QKeySequence::Find, QKeySequence(Qt::Key_F3)});
    auto *findBack = readingAction(tr("查找上一个"), {QKeySequence(Qt::SHIFT | Qt::Key_F3)});
    // The same key twice on one action would make it ambiguous, so the platform's zoom keys are not added.
    ActionZoomIn = readingAction(
        tr("放大"), {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    ActionZoomOut = readingAction(tr("缩小"), {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    ActionZoomReset = readingAction(tr("原始大小"), {QKeySequence(Qt::CTRL | Qt::Key_0)});
    ActionNextStory = readingAction(tr("下一篇"), {QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
    ActionPreviousStory = readingAction(tr("上一篇"), {QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
    FindBar *findBar = WebBrowser1->findBar();
    connect(ActionFind, &QAction::triggered, findBar, &FindBar::findNext);
    connect(findBack, &QAction::triggered, findBar, &FindBar::findPrevious);
    connect(ActionZoomIn, &QAction::triggered, WebBrowser1, &StoryPane::zoomIn);
    connect(ActionZoomOut, &QAction::triggered, WebBrowser1, &StoryPane::zoomOut);
    connect(ActionZoomReset, &QAction::triggered, this,
            [this] { WebBrowser1->setZoomPercent(ReaderSettings::defaultZoomPercent); });
    connect(ActionNextStory, &QAction::triggered, this, [this] {
        const int row = ListBox_Name->selectedRow();
        if (row + 1 < ListBox_Name->count())
            pickRow(row + 1);
    });
    connect(ActionPreviousStory, &QAction::triggered, this, [this] {
        const int row = ListBox_Name->selectedRow();
        if (row > 0)
            pickRow(row - 1);
    });
    // Only while the reading page shows: on the search page the same keys belong to its field.
    const auto followPage = [this, readingActions] {
        const bool reading = PageControl1->currentWidget() == TabSheet1;
        for (QAction *action : readingActions)
            action->setEnabled(reading);
    };
    connect(PageControl1, &QTabWidget::currentChanged, this, followPage);
    followPage();

    ThemeActions = new QActionGroup(this);
    for (const Theme &theme : Theme::all()) {
        auto *action = new QAction(theme.name, ThemeActions);
        action->setData(theme.key);
        action->setCheckable(true);
        ThemeActions->addAction(action);
    }
    connect(ThemeActions, &QActionGroup::triggered, this,
            [this](QAction *action) { applyTheme(action->data().toString()); });
    applyTheme(m_settings.theme());

    WebBrowser1->setMenuActions({ActionFind, nullptr, ActionZoomIn, ActionZoomOut, ActionZoomReset, nullptr,
                                 ActionNextStory, ActionPreviousStory},
                                ThemeActions);
    connect(WebBrowser1, &StoryPane::zoomChanged, this, [this](int percent) {
        m_settings.setZoomPercent(percent);
        saveSoon();
        showNotice(tr("字号 %1%").arg(percent));
    });
    connect(WebBrowser1, &StoryPane::placeChanged, this, [this](const QUrl &url, double place) {
        // Only the collection's own stories have places.
        if (const std::optional<int> row = rowOfStory(url)) {
            m_settings.setPlace(ListBoxPath.at(*row), place);
            saveSoon();
        }
    });
    connect(WebBrowser1, &StoryPane::storyNavigated, this, &TForm1::followPane);

    // Search: its page between the reading page and the About page, its key from anywhere in the window.
    ActionSearch = new QAction(tr("搜索全部故事"), this);
    ActionSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ActionSearch->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionSearch);
    connect(ActionSearch, &QAction::triggered, this, [this] {
        startSearch();
        PageControl1->setCurrentWidget(TabSheet3);
        SearchPage1->focusQuery();
    });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == TabSheet3) {
            startSearch();
            SearchPage1->focusQuery();
        }
    });
    connect(SearchPage1, &SearchPage::openRequested, this, &TForm1::openSearchResult);
    connect(SearchPage1, &SearchPage::leaveRequested, this, [this] {
        PageControl1->setCurrentWidget(TabSheet1);
        ListBox_Name->setFocus(Qt::OtherFocusReason);
    });
}

void TForm1::describeControls()
{
    // The layout names the controls it holds; the status panels and the reading tab are made here. The
    // panels keep their text as their name, so a change of notice is announced; their descriptions say which
    // panel is which. The reading tab shows a product name only, which says nothing of what the page is for.
    StatusPanel0->setAccessibleDescription(QStringLiteral("提示"));
    StatusPanel1->setAccessibleDescription(QStringLiteral("故事篇数"));
    const int reading = PageControl1->indexOf(TabSheet1);
    PageControl1->tabBar()->setAccessibleTabName(reading,
                                                 PageControl1->tabText(reading) + QStringLiteral(" 阅读"));
    Accessibility::nameInnerControls(this);
}

void TForm1::saveSoon()
{
    m_saveTimer->start();
    if (!m_saveDeadline->isActive())
        m_saveDeadline->start();
}

void TForm1::saveSettings()
{
    m_saveTimer->stop();
    m_saveDeadline->stop();
    if (!m_settings.save())
        qCInfo(lcState) << "settings not saved:" << m_settings.errorString();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    if (m_saveTimer->isActive())
        saveSettings();
    QWidget::closeEvent(event);
}

void TForm1::showNotice(const QString &text)
{
    StatusPanel0->setText(text);
    m_noticeTimer->start();
}

void TForm1::applyTheme(const QString &key)
{
    const Theme &theme = Theme::byKey(key);
    for (QAction *action : ThemeActions->actions())
        action->setChecked(action->data().toString() == theme.key);
    // Only a change of theme restyles the window: the theme the skin went on with costs nothing.
    if (SkinData1.active())
        SkinData1.activate(theme);
    WebBrowser1->setTheme(theme);
    SearchPage1->setTheme(theme);
    if (m_settings.theme() != key && !(key.isEmpty() && theme.key == QLatin1String("day"))) {
        m_settings.setTheme(theme.key);
        saveSoon();
    }
}

void TForm1::pickRow(int row)
{
    if (row < 0 || row >= ListBox_Name->count())
        return;
    ListBox_Name->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    ListBox_Name->scrollToItem(ListBox_Name->item(row));
    ListBox_NameClick();
}

void TForm1::followPane(const QUrl &url)
{
    // A story reached inside the pane is a pick like any other: the list and the record follow it.
    const std::optional<int> row = rowOfStory(url);
    if (!row || !ListBox_Name->selectFromCode(*row))
        return;
    try {
        Memo_Num = QString::number(*row);
        m_record.write(Memo_Num);
    } catch (const std::exception &error) {
        qCInfo(lcState) << "pick not recorded:" << error.what();
    }
}

void TForm1::startSearch()
{
    if (m_search)
        return;
    QStringList titles;
    titles.reserve(ListBox_Name->count());
    for (int row = 0; row < ListBox_Name->count(); ++row)
        titles << ListBox_Name->item(row)->text();
    m_search = new StorySearch(titles, StorySearch::pagePaths(m_programDir, ListBoxPath),
                               StorySearch::pagesFolder(m_programDir), this);
    m_search->startGathering();
    SearchPage1->setSearch(m_search);
}

void TForm1::openSearchResult(int row, const QString &query)
{
    PageControl1->setCurrentWidget(TabSheet1);
    pickRow(row);
    WebBrowser1->findBar()->findWhenLoaded(query);
}
