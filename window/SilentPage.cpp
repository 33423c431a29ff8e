// The browser pane's page: keeps the engine silent and cancels every new window a story page asks for.
#include "SilentPage.h"

#include "Diagnostics.h"

#include <QAuthenticator>
#include <QColor>
#include <QDir>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>

namespace {
// The name the guard script is inserted under; setSilent(false) finds and removes the guard by
// this name alone, so it must not be shared with any other page script.
const QString colourPickerGuardName = QStringLiteral("quorvel-no-colour-picker");

// The engine opens its colour dialog for <input type=color> with no hook to refuse it, so the page itself is
// kept from asking: activation of a colour input and its showPicker() do nothing.
const char colourPickerGuard[] = R"JS(
(function () {
  function isColourInput(node) {
    return node instanceof HTMLInputElement && String(node.type).toLowerCase() === 'color';
  }
  function refuse(event) {
    if (!isColourInput(event.target)) return;
    if (event.type === 'keydown' && event.key !== ' ' && event.key !== 'Enter') return;
    event.preventDefault();
  }
  ['click', 'keydown'].forEach(function (type) { window.addEventListener(type, refuse, true); });
  var showPicker = HTMLInputElement.prototype.showPicker;
  if (showPicker) {
    HTMLInputElement.prototype.showPicker = function () {
      if (isColourInput(this)) return;
      return showPicker.apply(this, arguments);
    };
  }
})();
)JS";

// Refuses file requests from a page's frames and subresources outside one folder.
class FolderGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    // The prefix ends in a slash, so a sibling folder whose name starts the same is not inside it:
    // folder "/app/txt" gives "/app/txt/", which "/app/txt/a.css" starts with and
    // "/app/txt2/a.css" does not.
    FolderGuard(const QString &folder, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent),
          m_prefix(QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/'))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        // Only local files fetched by frames or subresources are judged; a main-frame load and any
        // non-file URL pass untouched.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame || !url.isLocalFile())
            return;
        // Cleaning folds "." and ".." before the test, so "/app/txt/../other.css" is judged as
        // "/app/other.css" and refused.
        const QString path = QDir::cleanPath(url.toLocalFile());
#ifdef Q_OS_WIN
        // Windows paths compare without case, so "c:/app/txt/x.css" is inside a prefix of
        // "C:/App/Txt/"; elsewhere the case must agree.
        constexpr Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
        constexpr Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
        if (!path.startsWith(m_prefix, sensitivity)) {
            qCInfo(lcReader) << "refused a request outside the story folder:" << url.toString();
            info.block(true);
        }
    }

private:
    QString m_prefix;
};
} // namespace

SilentPage::SilentPage(QObject *parent) : QWebEnginePage(parent)
{
    // The story pages' paper, so that no white flashes before a story paints.
    setBackgroundColor(QColor(0xF8, 0xF4, 0xEA));
    // The handlers are connected once for the page's life and read m_silent each time a request
    // arrives, so setSilent changes their effect without reconnecting anything.
    refuseRequests();
}

void SilentPage::confineTo(const QString &folder)
{
    // The guard is parented to the page, so it lives as long as the page does; confining again
    // installs a new guard for the new folder.
    setUrlRequestInterceptor(new FolderGuard(folder, this));
}

void SilentPage::setSilent(bool silent)
{
    // Returning on no change keeps a second setSilent(true) from inserting the guard script a
    // second time.
    if (silent == m_silent)
        return;
    m_silent = silent;
    QWebEngineScriptCollection &pageScripts = scripts();
    if (silent) {
        QWebEngineScript guard;
        guard.setName(colourPickerGuardName);
        guard.setSourceCode(QString::fromLatin1(colourPickerGuard));
        // Run at document creation, in the page's own world and in every subframe, so the
        // listeners and the patched showPicker exist before a story's scripts run.
        guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
        guard.setWorldId(QWebEngineScript::MainWorld);
        guard.setRunsOnSubFrames(true);
        pageScripts.insert(guard);
    } else {
        for (const QWebEngineScript &script : pageScripts.find(colourPickerGuardName))
            pageScripts.remove(script);
    }
}

void SilentPage::refuseRequests()
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                // When not silent the request is neither granted nor denied here, and is left to
                // whatever else answers it.
                if (m_silent)
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &, QAuthenticator *login) {
        // An empty authenticator cancels the login instead of supplying credentials, so nothing is
        // asked of the reader.
        if (m_silent)
            *login = QAuthenticator();
    });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *login, const QString &) {
                if (m_silent)
                    *login = QAuthenticator();
            });
    connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        if (m_silent) {
            // rejectCertificate is not const, so it is called on a copy of the error.
            auto refused = error;
            refused.rejectCertificate();
        }
    });
    // These three requests are refused whether the page is silent or not.
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

QWebEnginePage *SilentPage::createWindow(WebWindowType)
{
    // The newWindow handler decides: cancel set true gives the engine no page, so no window opens;
    // left false, the engine gets this page back and the requested content loads here in place of
    // the current one.
    bool cancel = false;
    emit newWindow(&cancel);
    return cancel ? nullptr : this;
}

QStringList SilentPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
    // An empty list answers as if the reader dismissed the dialog; none is shown.
    if (m_silent)
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void SilentPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (!m_silent)
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool SilentPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    // false answers confirm() as if the reader chose Cancel.
    if (m_silent)
        return false;
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool SilentPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                  QString *result)
{
    // false answers the prompt as cancelled, and result is left as it was.
    if (m_silent)
        return false;
    return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
}

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                          int lineNumber, const QString &sourceID)
{
    // A silent pane writes nothing to the terminal either.
    if (!m_silent)
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}
