#include "webpage.h"

#include "testhooks.h"

#include <QDesktopServices>
#include <QTimer>
#include <cstdio>

namespace quillbox {

namespace {

bool opensExternally(const QUrl &url)
{
    const QString s = url.scheme();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto");
}

/// Catches the first navigation of a would-be new window and hands the
/// address to the system browser instead.
class ExternalLinkPage : public QWebEnginePage {
public:
    explicit ExternalLinkPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
    {
        // A window that never navigates must not linger.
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
    if (!isMainFrame)
        return true;  // frames may show any address; they never reach the bridge
    if (sameOrigin(url, m_origin))
        return true;
    if (type == NavigationTypeLinkClicked && opensExternally(url))
        QDesktopServices::openUrl(url);
    return false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    return new ExternalLinkPage(profile(), this);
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
    static const bool echo = qEnvironmentVariableIsSet("QUILLBOX_CONSOLE");
    if (echo || level == ErrorMessageLevel)
        std::fprintf(stderr, "[page] %s (%s:%d)\n", qUtf8Printable(message), qUtf8Printable(source), line);
}

}  // namespace quillbox
