#ifndef QUILLBOX_WEBPAGE_H
#define QUILLBOX_WEBPAGE_H

#include <QUrl>
#include <QWebEnginePage>

namespace quillbox {

/// The main view's page. It stays on the app's own origin: the main frame
/// never navigates elsewhere, no new window is ever made, and only http,
/// https and mailto addresses leave for the system browser.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    WebPage(QWebEngineProfile *profile, const QString &origin, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override;

private:
    QString m_origin;
};

/// True when QUILLBOX_CONSOLE=1: the page's console and the web engine's
/// start-up report go to standard error. Errors print either way.
bool consoleWanted();

/// True when `url` belongs to `origin` (scheme, host and port).
bool sameOrigin(const QUrl &url, const QString &origin);

}  // namespace quillbox

#endif
