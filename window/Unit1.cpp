// The main window: the title list, the browser pane, the link commands and the reading flow that joins them.
#include "Unit1.h"

#include "BuildValues.h"
#include "BuiltInData.h"
#include "Catalogue.h"
#include "Diagnostics.h"
#include "ErrorReport.h"
#include "IntegerText.h"
#include "StoryPane.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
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
      m_programDir(programDir), m_record(programDir)
{
    setFont(windowFont());
    setupUi(this);
    layOut();
    // The skin goes on once the layout has loaded, before the window first shows.
    SkinData1.activate();
    ErrorReport::run(this, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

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
    StatusBar1->setFont(QGuiApplication::font());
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
        ListBox_Name->selectFromCode(toInt32(Memo_Num));
        WebBrowser1->setSilent(true);
        navigate(storyPathAt(toInt32(Memo_Num)));
        StatusPanel1->setText(QStringLiteral("共") + QString::number(ListBox_Name->count()) +
                              QStringLiteral("篇"));
    } catch (const std::exception &error) {
        qCInfo(lcReader) << "no story restored:" << error.what();
    } catch (...) {
        qCInfo(lcReader) << "no story restored";
    }
}

void TForm1::ListBox_NameClick()
{
    // Any failure is swallowed: a failed save leaves the story shown and the previous record in place.
    try {
        WebBrowser1->setSilent(true);
        const int index = ListBox_Name->selectedRow();
        navigate(storyPathAt(index));
        Memo_Num = QString::number(index);
        m_record.write(Memo_Num);
    } catch (const std::exception &error) {
        qCInfo(lcReader) << "pick not completed:" << error.what();
    } catch (...) {
        qCInfo(lcReader) << "pick not completed";
    }
}

QString TForm1::storyPathAt(qsizetype index) const
{
    if (index < 0 || index >= ListBoxPath.size())
        throw std::out_of_range("list index out of bounds (" + std::to_string(index) + ")");
    return Catalogue::storyPath(m_programDir, ListBoxPath.at(index));
}

void TForm1::navigate(const QString &path)
{
    WebBrowser1->navigate(QUrl::fromLocalFile(path));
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
