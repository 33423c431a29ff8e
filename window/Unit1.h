// The main window: the title list, the browser pane, the link commands and the reading flow that joins them.
#pragma once

#include "ReaderSettings.h"
#include "ReadingRecord.h"
#include "look/SkinData.h"
#include "ui_Unit1.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

class QActionGroup;
class QLabel;
class QTimer;
class StorySearch;

// The product code sent with every link; set when the window is created.
extern QString ProductCode;

class TForm1 final : public QWidget, public Ui::TForm1
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)
public:
    // programDir is the folder of the story files and the reading record: the executable's own by default.
    explicit TForm1(const QString &programDir, QWidget *parent = nullptr);
    ~TForm1() override;

    // Data the window keeps beside its visible controls.
    QStringList ListBox_List; // the catalogue rows, title=file name
    QStringList ListBoxPath;  // the file stem of each listed title, index for index
    QString Memo_Num;         // the reading record's text on its way to and from the file
    QString Edit_SoftVer;     // the version string
    SkinData SkinData1;

    QLabel *StatusPanel0 = nullptr; // a short notice for the reader
    QLabel *StatusPanel1 = nullptr; // the number of titles

    const QString &programDirectory() const { return m_programDir; }

    // The reader's comforts, reached by keys on the reading page and by the pane's menu.
    QAction *ActionFind = nullptr;
    QAction *ActionZoomIn = nullptr;
    QAction *ActionZoomOut = nullptr;
    QAction *ActionZoomReset = nullptr;
    QAction *ActionNextStory = nullptr;
    QAction *ActionPreviousStory = nullptr;
    QAction *ActionSearch = nullptr;
    QActionGroup *ThemeActions = nullptr;
    const ReaderSettings &settings() const { return m_settings; }
    // Writes the settings now rather than after the usual pause.
    void saveSettings();
    // Picks the title at row as a click on it does: selection, pane, record and place.
    void pickRow(int row);
    // Switches the window and every story page to the theme of that key.
    void applyTheme(const QString &key);
    // The full-text search, made once the window has shown; null before.
    StorySearch *search() const { return m_search; }

    // The text-line height the layout was drawn for; positions and sizes scale with the measured one.
    static constexpr int designLineHeight = 19;
    // A rectangle of the stored layout as it is laid out for a window font of that text-line height.
    static QRect scaledToLine(const QRect &rect, int lineHeight);

public slots:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void ListBox_NameClick();
    void Label1Click();
    void Button_LoadClick();
    void WebBrowser1NewWindow2(bool *Cancel);
    void Button3Click();

protected:
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layOut();
    void describeControls();
    void restoreReadingPosition();
    // The story file of a title-list row; nothing for a row outside the list.
    std::optional<QString> storyPathAt(qsizetype index) const;
    // The title-list row of the story a pane address shows; nothing for any other address.
    std::optional<int> rowOfStory(const QUrl &url) const;
    void navigate(const QString &path, double place = 0.0);
    void openAddress(const QString &base) const;
    void makeComforts();
    void showNotice(const QString &text);
    void saveSoon();
    void followPane(const QUrl &url);
    void startSearch();
    void openSearchResult(int row, const QString &query);

    QString m_programDir;
    ReadingRecord m_record;
    ReaderSettings m_settings;
    QTimer *m_saveTimer = nullptr;
    QTimer *m_saveDeadline = nullptr;
    QTimer *m_noticeTimer = nullptr;
    QString m_restingNotice;
    StorySearch *m_search = nullptr;
};

extern TForm1 *Form1;
