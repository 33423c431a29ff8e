// The browser pane's page: keeps the engine silent and cancels every new window a story page asks for.
#include "pane/SilentPage.h"

#include "look/Theme.h"
#include "pane/PaneLog.h"

#include <QAuthenticator>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineCertificateError>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>

namespace {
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

// Keeps the theme's properties on the root element and the paper and ink on the root and the body, as
// !important declarations on the elements themselves, which win over anything the page's style sheets say; a
// page's script that takes them away (or puts in another root or body) has them put back before the next
// frame. %1 is the properties, as a JSON object.
const char themeKeeper[] = R"JS(
(function (properties) {
  var keeper = window.__quorvelThemeKeeper;
  if (keeper) { keeper.properties = properties; keeper.apply(); return; }
  keeper = window.__quorvelThemeKeeper = { properties: properties };
  function set(element, name, value) {
    if (element.style.getPropertyValue(name) !== value || element.style.getPropertyPriority(name) !== 'important')
      element.style.setProperty(name, value, 'important');
  }
  function paint(element) {
    set(element, 'background-color', 'var(--paper)');
    set(element, 'color', 'var(--ink)');
  }
  var observer = new MutationObserver(function () { keeper.apply(); });
  var root, body; // what the observer watches; undefined until it first does
  keeper.apply = function () {
    var nowRoot = document.documentElement, nowBody = document.body;
    if (nowRoot) {
      for (var name in keeper.properties) set(nowRoot, name, keeper.properties[name]);
      paint(nowRoot);
    }
    if (nowBody) paint(nowBody);
    if (nowRoot !== root || nowBody !== body) {
      root = nowRoot;
      body = nowBody;
      observer.disconnect();
      observer.observe(document, { childList: true });
      if (root) observer.observe(root, { attributes: true, attributeFilter: ['style'], childList: true });
      if (body) observer.observe(body, { attributes: true, attributeFilter: ['style'] });
    }
  };
  keeper.apply();
})(%1);
)JS";

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif

// A path with every link resolved, so that a link inside the folder cannot lead out of it. A file that does
// not exist resolves through its folder.
QString resolved(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty())
        return real;
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

bool inside(const QUrl &url, const QString &prefix)
{
    return resolved(url.toLocalFile()).startsWith(prefix, pathCase);
}

// Refuses every local file request, of a page's frames, subresources or the page itself, that resolves
// outside one folder.
class FolderGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    FolderGuard(const QString &prefix, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_prefix(prefix)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.isLocalFile() && !inside(url, m_prefix)) {
            qCInfo(lcPane) << "refused a request outside the story folder:" << url.toString();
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
    setBackgroundColor(Theme::byKey(QString()).paper);
    refuseRequests();
}

void SilentPage::confineTo(const QString &folder)
{
    m_prefix = resolved(folder) + QLatin1Char('/');
    setUrlRequestInterceptor(new FolderGuard(m_prefix, this));
}

bool SilentPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!m_prefix.isEmpty() && url.isLocalFile() && !inside(url, m_prefix)) {
        qCInfo(lcPane) << "refused a navigation outside the story folder:" << url.toString();
        emit navigationRefused(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void SilentPage::setTheme(const QList<std::pair<QString, QString>> &properties)
{
    static const QString name = QStringLiteral("quorvel-theme");
    QJsonObject values;
    for (const auto &[property, value] : properties)
        values.insert(property, value);
    const QString source = QString::fromLatin1(themeKeeper)
                               .arg(QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    QWebEngineScriptCollection &pageScripts = scripts();
    for (const QWebEngineScript &script : pageScripts.find(name))
        pageScripts.remove(script);
    QWebEngineScript theme;
    theme.setName(name);
    theme.setSourceCode(source);
    theme.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // A world of the reader's own: the page's scripts cannot reach the keeper, its state or its observer.
    theme.setWorldId(QWebEngineScript::ApplicationWorld);
    theme.setRunsOnSubFrames(false);
    pageScripts.insert(theme);
    runJavaScript(source, QWebEngineScript::ApplicationWorld);
}

QString SilentPage::leavePageQuestion()
{
    // The engine's own words for the question, translated as the engine translates them.
    return QCoreApplication::translate(
        "QWebEnginePage",
        "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

void SilentPage::setSilent(bool silent)
{
    if (silent == m_silent)
        return;
    m_silent = silent;
    QWebEngineScriptCollection &pageScripts = scripts();
    if (silent) {
        QWebEngineScript guard;
        guard.setName(colourPickerGuardName);
        guard.setSourceCode(QString::fromLatin1(colourPickerGuard));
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
                if (m_silent)
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &, QAuthenticator *login) {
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
            auto refused = error;
            refused.rejectCertificate();
        }
    });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

QWebEnginePage *SilentPage::createWindow(WebWindowType)
{
    bool cancel = false;
    emit newWindow(&cancel);
    return cancel ? nullptr : this;
}

QStringList SilentPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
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
    // The engine asks whether to leave a page with a leave-page handler through this same question; a silent
    // pane always leaves, so a story can never hold the pane when the reader picks another.
    if (m_silent)
        return msg == leavePageQuestion();
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

bool SilentPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                  QString *result)
{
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
