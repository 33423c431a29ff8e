// The title list: a list box whose keyboard search and selection events behave as the reader expects.
#include "window/TypeAheadList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {
bool isNavigationKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Text that the list takes as typed characters: printable, without a command modifier.
bool isTypedText(const QKeyEvent *event)
{
    if (event->text().isEmpty() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (QChar c : event->text()) {
        if (!c.isPrint())
            return false;
    }
    return true;
}
// Rows exactly one text line high, whatever padding a skin gives the items.
class LineHeightDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *view = static_cast<const QWidget *>(parent());
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), view->fontMetrics().height());
    }
};
} // namespace

TypeAheadList::TypeAheadList(QWidget *parent) : QListWidget(parent)
{
    setItemDelegate(new LineHeightDelegate(this));
    // Every row is one text line: laid out from the first title alone, rather than shaping all of them before
    // the window can show.
    setUniformItemSizes(true);
}

bool TypeAheadList::selectFromCode(int row)
{
    if (row < 0 || row >= count())
        return false;
    const QSignalBlocker blocker(this);
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
    return true;
}

int TypeAheadList::selectedRow() const
{
    const QListWidgetItem *current = currentItem();
    return current && current->isSelected() ? row(current) : -1;
}

void TypeAheadList::keyboardSearch(const QString &search)
{
    // Qt routes committed input-method text here as well as typed characters.
    typed(search);
}

void TypeAheadList::restartSearchClock()
{
    if (!m_lastKeystroke.isValid() || m_lastKeystroke.restart() >= resetInterval)
        m_searchText.clear();
    if (!m_lastKeystroke.isValid())
        m_lastKeystroke.start();
}

void TypeAheadList::typed(const QString &characters)
{
    if (characters.isEmpty())
        return;
    restartSearchClock();
    m_searchText += characters;
    searchAndPick();
}

void TypeAheadList::backspace()
{
    restartSearchClock();
    m_searchText.chop(1);
    if (!m_searchText.isEmpty())
        searchAndPick();
    else if (count() > 0)
        selectAndPick(0);
}

void TypeAheadList::searchAndPick()
{
    // Always from the top of the list, so the same text always finds the same title.
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text().startsWith(m_searchText, Qt::CaseInsensitive)) {
            selectAndPick(row);
            return;
        }
    }
}

void TypeAheadList::selectAndPick(int row)
{
    setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(row));
    emit picked();
}

void TypeAheadList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        backspace();
        event->accept();
        return;
    }
    if (isNavigationKey(event->key())) {
        // Modifiers would move the current row without selecting it; a list box moves its selection.
        QKeyEvent plain(event->type(), event->key(), Qt::NoModifier, event->text(), event->isAutoRepeat(),
                        ushort(event->count()));
        const int before = selectedRow();
        if (!currentIndex().isValid() && count() > 0) {
            // With nothing picked yet the cursor stands at the top, unselected, and keys move from there.
            const QSignalBlocker blocker(selectionModel());
            selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
        }
        QListWidget::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        // Home or Up at the top select the title the cursor stands on.
        if (selectedRow() < 0 && currentIndex().isValid() &&
            (event->key() == Qt::Key_Home || event->key() == Qt::Key_Up || event->key() == Qt::Key_PageUp))
            setCurrentRow(currentRow(), QItemSelectionModel::ClearAndSelect);
        if (selectedRow() != before)
            emit picked();
        return;
    }
    if (isTypedText(event)) {
        typed(event->text());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags TypeAheadList::selectionCommand(const QModelIndex &index,
                                                                    const QEvent *event) const
{
    const auto command = QListWidget::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::NoUpdate;
    return command;
}

void TypeAheadList::mousePressEvent(QMouseEvent *event)
{
    // Only the left button picks, as in a list box; other buttons and modifiers neither select nor deselect.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QMouseEvent plain(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                      event->button(), event->buttons(), Qt::NoModifier, event->pointingDevice());
    QListWidget::mousePressEvent(&plain);
    m_pressing = true;
    m_pressRow = selectedRow();
    if (m_pressRow >= 0 && itemAt(event->position().toPoint()) == item(m_pressRow))
        emit picked();
}

void TypeAheadList::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    // Dragging with the button held moves the selection; the title it ends on is a pick of its own.
    if (event->button() == Qt::LeftButton && m_pressing) {
        m_pressing = false;
        const int row = selectedRow();
        if (row >= 0 && row != m_pressRow)
            emit picked();
    }
}

void TypeAheadList::focusInEvent(QFocusEvent *event)
{
    // Qt makes the first row current when a list with no current row gains focus; a list box does not.
    const bool hadCurrent = currentIndex().isValid();
    QListWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid()) {
        const QSignalBlocker blocker(selectionModel());
        selectionModel()->clear();
        viewport()->update();
    }
}
