// The main window: the title list, the browser pane, the link commands and the reading flow that joins them.
#pragma once

#include "ReadingRecord.h"
#include "SkinData.h"
#include "ui_Unit1.h"

#include <QStringList>
#include <QWidget>

class QLabel;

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

private:
    void layOut();
    void restoreReadingPosition();
    QString storyPathAt(qsizetype index) const;
    void navigate(const QString &path);
    void openAddress(const QString &base) const;

    QString m_programDir;
    ReadingRecord m_record;
};

extern TForm1 *Form1;
