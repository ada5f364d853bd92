#include "webpage.h"

#include "schemes.h"
#include "testhooks.h"

#include <QDesktopServices>
#include <QTimer>
#include <QWebEngineSettings>
#include <cstdio>

namespace quillbox {

namespace {

/// The only addresses that ever leave the app, to the system browser.
bool opensExternally(const QUrl &url)
{
    const QString s = url.scheme();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

/// Where a would-be new window goes; it never shows anything. Its first
/// navigation names the address, which goes to the system browser when it
/// may leave at all (http, https, mailto) and is dropped otherwise. The
/// addresses that would run script in it (javascript:, data:) are refused
/// before a window exists, by the bridge script in the page (mainwindow.cpp):
/// the web engine runs them before this page's own settings apply. Script
/// stays off here all the same.
class DiscardedWindow : public QWebEnginePage {
public:
    DiscardedWindow(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
    {
        settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        // A window that never navigates (javascript:, about:blank) must not linger.
        QTimer::singleShot(10000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (opensExternally(url))
            QDesktopServices::openUrl(url);
        deleteLater();
        return false;
    }
};

}  // namespace

bool consoleWanted()
{
    return qgetenv("QUILLBOX_CONSOLE") == "1";
}

bool sameOrigin(const QUrl &url, const QString &origin)
{
    const QUrl o(origin);
    return url.scheme() == o.scheme() && url.host() == o.host() && url.port() == o.port();
}

WebPage::WebPage(QWebEngineProfile *profile, const QString &origin, QObject *parent)
    : QWebEnginePage(profile, parent), m_origin(origin)
{
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Frames never reach the bridge, but a document served from disk must
    // not load in one: its script could read other local files.
    if (!isMainFrame)
        return url.scheme() != QLatin1String(kLocalFileScheme);
    if (sameOrigin(url, m_origin))
        return true;
    if (type == NavigationTypeLinkClicked && opensExternally(url))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    return new DiscardedWindow(profile(), this);
}

void WebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (TestHooks *hooks = testHooks(); hooks && hooks->answerAlert(msg))
        return;
    QWebEnginePage::javaScriptAlert(securityOrigin, msg);
}

bool WebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    bool accepted = false;
    if (TestHooks *hooks = testHooks(); hooks && hooks->answerConfirm(msg, &accepted))
        return accepted;
    return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                       const QString &source)
{
    static const bool echo = consoleWanted();
    if (echo || level == ErrorMessageLevel)
        std::fprintf(stderr, "[page] %s (%s:%d)\n", qUtf8Printable(message), qUtf8Printable(source), line);
}

}  // namespace quillbox
