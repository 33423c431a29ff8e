// The find bar of the reading page: finds text in the story shown, along the bottom of the pane.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;
class StoryPane;

// Shown only while in use. Highlights the matches a moment after typing stops, so a long page is not searched
// on every keystroke; shows which match is current ("3/7") or 无结果; Enter or F3 steps forward, Shift+Enter
// or Shift+F3 back, Esc closes it and clears the highlight. The engine shows no dialog of its own for any of
// it.
class FindBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindBar)
public:
    static constexpr int typingPauseMs = 250;

    FindBar(StoryPane *pane, QWidget *parent);

    // Shows the bar over the bottom of the pane with the focus in its field, text (when given) in it.
    void open(const QString &text = {});
    void close();
    void findNext();
    void findPrevious();
    // Opens the bar with text and finds it as soon as the pane has finished loading its story.
    void findWhenLoaded(const QString &text);

    QString text() const;
    QString countText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(bool backward);
    void placeOverPane();

    StoryPane *m_pane;
    QLineEdit *m_field;
    QLabel *m_count;
    QTimer *m_pause;
    bool m_findAfterLoad = false;
};
