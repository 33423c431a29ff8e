// The title list: a list box whose keyboard search and selection events behave as the reader expects.
#pragma once

#include <QElapsedTimer>
#include <QListWidget>

// Raises picked() when the reader selects a title: by mouse, by a navigation key, by type-ahead or by
// Backspace. Selecting from code raises nothing.
//
// Type-ahead: each typed character (or committed input-method text) is appended to a search text, which is
// emptied first when resetInterval ms or more have passed since the previous keystroke; the first title in
// list order that begins with it, ignoring case, is selected and picked() is raised even when it already was
// selected. Backspace drops the last character and searches again, or selects the first title when no text is
// left.
class TypeAheadList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TypeAheadList)
public:
    static constexpr qint64 resetInterval = 500;

    explicit TypeAheadList(QWidget *parent = nullptr);

    // Selects row from code, scrolled into view, without raising picked(); false, and the selection
    // unchanged, for a row outside the list.
    [[nodiscard]] bool selectFromCode(int row);

    // The selected row, or -1 when nothing is selected.
    int selectedRow() const;

    void keyboardSearch(const QString &search) override;

signals:
    void picked();

protected:
    // A single-selection list box keeps its one title selected once picked: no key or click deselects it.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void typed(const QString &characters);
    void backspace();
    void restartSearchClock();
    void searchAndPick();
    void selectAndPick(int row);

    QString m_searchText;
    QElapsedTimer m_lastKeystroke;
    bool m_pressing = false;
    int m_pressRow = -1;
};
