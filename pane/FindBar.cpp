// The find bar of the reading page: finds text in the story shown, along the bottom of the pane.
#include "pane/FindBar.h"

#include "pane/SilentPage.h"
#include "pane/StoryPane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

// The bar watches two things: the pane's moves and resizes, to stay over its bottom edge, and the
// field's keys, for Enter, F3 and Esc. Typing starts the single-shot pause timer, and only its
// timeout searches. The bar starts hidden.
FindBar::FindBar(StoryPane *pane, QWidget *parent)
    : QWidget(parent), m_pane(pane), m_field(new QLineEdit(this)), m_count(new QLabel(this)),
      m_pause(new QTimer(this))
{
    setObjectName(QStringLiteral("FindBar"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    auto *label = new QLabel(tr("查找"), this);
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_count);
    m_field->setObjectName(QStringLiteral("FindField"));
    m_field->setAccessibleName(tr("在故事中查找"));
    m_field->setClearButtonEnabled(true);
    m_count->setObjectName(QStringLiteral("FindCount"));
    // The minimum width fits "000/000", so a growing count does not squeeze the field.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(QStringLiteral("000/000")));
    m_field->installEventFilter(this);
    m_pane->installEventFilter(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(typingPauseMs);
    connect(m_pause, &QTimer::timeout, this, [this] { find(false); });
    // textEdited fires only for the reader's own edits, not for setText, so each keystroke
    // restarts the pause and the search runs 250 ms after the last key. Text put in by open or
    // findWhenLoaded does not start the timer.
    connect(m_field, &QLineEdit::textEdited, m_pause, qOverload<>(&QTimer::start));
    // m_findAfterLoad is set only by findWhenLoaded, so this lambda searches even when the field
    // was filled while a load was still going.
    connect(m_pane, &QWebEngineView::loadFinished, this, [this](bool) {
        // A new story: its matches are found anew, from its start.
        if (m_findAfterLoad || (isVisible() && !m_field->text().isEmpty())) {
            m_findAfterLoad = false;
            find(false);
        }
    });
    hide();
}

QString FindBar::text() const
{
    return m_field->text();
}

QString FindBar::countText() const
{
    return m_count->text();
}

// The pane's geometry is in its parent's coordinates, which are the bar's too when both share that
// parent. With a pane at y=0 and 600 high, bottom() is 599. A bar 30 high then goes at y=570 and
// covers rows 570 to 599. raise keeps it above the pane.
void FindBar::placeOverPane()
{
    const int height = sizeHint().height();
    const QRect pane = m_pane->geometry();
    setGeometry(pane.left(), pane.bottom() + 1 - height, pane.width(), height);
    raise();
}

// Empty text keeps the last query. selectAll lets new typing replace it.
void FindBar::open(const QString &text)
{
    if (!text.isEmpty())
        m_field->setText(text);
    placeOverPane();
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (!text.isEmpty())
        find(false);
}

// The bar is opened with empty text, so nothing is searched yet. setText does not fire textEdited,
// so no timer starts. The count is cleared because it belongs to the old page, and the
// loadFinished lambda does the search.
void FindBar::findWhenLoaded(const QString &text)
{
    m_findAfterLoad = true;
    open(QString());
    m_field->setText(text);
    m_count->clear();
}

// Finding an empty string removes the highlight. This happens only on a started pane, because
// storyPage() would start the engine.
void FindBar::close()
{
    m_pause->stop();
    m_findAfterLoad = false;
    if (QWebEnginePage *page = m_pane->isStarted() ? m_pane->storyPage() : nullptr)
        page->findText(QString());
    m_count->clear();
    hide();
    m_pane->setFocus(Qt::ShortcutFocusReason);
}

// With the bar hidden or its field empty, there is nothing to step through, so the bar is opened
// instead.
void FindBar::findNext()
{
    if (!isVisible() || m_field->text().isEmpty())
        open();
    else
        find(false);
}

void FindBar::findPrevious()
{
    if (!isVisible() || m_field->text().isEmpty())
        open();
    else
        find(true);
}

// A search can be started directly by Enter, F3 or the load handler. Stopping the pause here keeps
// it from searching again.
void FindBar::find(bool backward)
{
    m_pause->stop();
    if (!m_pane->isStarted())
        return;
    QWebEnginePage *page = m_pane->storyPage();
    const QString text = m_field->text();
    if (text.isEmpty()) {
        page->findText(QString());
        m_count->clear();
        return;
    }
    page->findText(
        text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
        [this, text](const QWebEngineFindTextResult &result) {
            // The result arrives asynchronously. If the reader has typed since, it belongs to an
            // older query and is dropped, so the count always matches the field.
            if (m_field->text() != text)
                return;
            // An active match of 3 out of 7 shows "3/7". Zero matches shows 无结果.
            m_count->setText(
                result.numberOfMatches() == 0
                    ? tr("无结果")
                    : QStringLiteral("%1/%2").arg(result.activeMatch()).arg(result.numberOfMatches()));
        });
}

// Returning true consumes the key, so the line edit never sees Enter, F3 or Esc. Shift turns Enter
// or F3 into a backward step.
bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pane && (event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        isVisible())
        placeOverPane();
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool back = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            find(back);
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    // All other events, including the pane's own, are passed on untouched.
    return QWidget::eventFilter(watched, event);
}
