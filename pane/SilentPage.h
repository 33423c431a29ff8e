// The browser pane's page: keeps the engine silent and cancels every new window a story page asks for.
#pragma once

#include <QWebEnginePage>

#include <utility>

class SilentPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SilentPage)
public:
    explicit SilentPage(QObject *parent = nullptr);

    // While silent, the engine shows no dialog of its own: script dialogs, file choosers, colour pickers,
    // permission, login and certificate prompts are all answered with a refusal. Full-screen, file-system and
    // protocol-handler requests are refused whether silent or not: the pane has no use for any of them.
    bool silent() const { return m_silent; }
    void setSilent(bool silent);

    // Lets the page, its frames, scripts and subresources reach local files only inside folder (the story
    // pages' own folder), compared by real paths so that no link inside the folder leads out of it: a page
    // cannot read the reader's other files, and no one can navigate the pane to them. (Switching off the
    // engine's file access for local content would also refuse a page its own images and style sheets.)
    void confineTo(const QString &folder);

    // Gives every document of the page, from its creation on, and the one shown now, these CSS properties
    // (custom colour properties and the like) on its root, with the paper and ink they name as the root's and
    // the body's background and text colour. Kept from a script world of the reader's own, as declarations on
    // the elements themselves that win over the page's style sheets, and put back whenever the page's scripts
    // take them away.
    void setTheme(const QList<std::pair<QString, QString>> &properties);

    // The question the engine asks before leaving a page that has a leave-page handler.
    static QString leavePageQuestion();

signals:
    // Raised before a page opens a new window. A handler that leaves cancel false lets the request load in
    // this pane instead, since the reader has no second window to offer.
    void newWindow(bool *cancel);

    // A navigation to a local file outside the confining folder was refused.
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    void refuseRequests();

    bool m_silent = false;
    QString m_prefix; // the real path of the confining folder, with a trailing separator
};
