/*
 * Builds the window around a web view and connects the page to the shell's bridge over a web
 * channel. The constructor registers the bridge, adds a script that restricts new windows and
 * exposes the bridge to the page, and then loads the page. Closing takes two passes: closeEvent
 * refuses the first and broadcasts an event to the page, and closeApproved later repeats the close
 * with a flag set. If nothing listens for that event, the first pass closes the window.
 */
#include "mainwindow.h"

#include "bridge.h"
#include "webpage.h"

#include <QCloseEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quillbox {

namespace {

/// Makes the bridge reachable as `window.__quillboxBridge` (a promise of the
/// bridge object) before any page script runs. Injected into the main frame
/// only, and only when the document is the app's own origin.
QWebEngineScript bridgeScript(const QString &origin)
{
    // The channel library is placed ahead of the wrapper in one script, so QWebChannel is already
    // defined when the wrapper uses it.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    client.open(QIODevice::ReadOnly);
    // The arg() call binds to the raw literal alone, so percent signs inside the library text are
    // not taken for place markers. The origin is inserted with its own quotes to form a JavaScript
    // string.
    const QString source = QString::fromUtf8(client.readAll()) + QStringLiteral(R"JS(
;(function () {
  if (window !== window.top || location.origin !== %1) return;
  // Only http, https and mailto addresses may leave for a new window (the
  // system browser). Any other (javascript:, data:, file:, the app's own
  // schemes) would run or show something with a handle on this page, so
  // window.open and links meant for a new window refuse them here, before
  // a window exists.
  var leaves = function (address) {
    try {
      var scheme = new URL(String(address), location.href).protocol;
      return scheme === "http:" || scheme === "https:" || scheme === "mailto:";
    } catch (e) {
      return false;
    }
  };
  var open = window.open;
  Object.defineProperty(window, "open", {
    value: function (address) {
      return leaves(address) ? open.apply(window, arguments) : null;
    },
    writable: false,
    configurable: false,
  });
  var guardLink = function (event) {
    var link = event.target && event.target.closest ? event.target.closest("a[href], area[href]") : null;
    if (!link || leaves(link.href)) return;
    var target = link.getAttribute("target");
    if ((target && target !== "_self") || event.type === "auxclick" || event.ctrlKey || event.metaKey || event.shiftKey)
      event.preventDefault();
  };
  window.addEventListener("click", guardLink, true);
  window.addEventListener("auxclick", guardLink, true);
  if (typeof qt === "undefined" || !qt.webChannelTransport) return;
  var transport = qt.webChannelTransport;
  window.__quillboxBridge = new Promise(function (resolve) {
    new QWebChannel(transport, function (channel) {
      window.__quillboxBridgeReadyAt = performance.now();
      // Sent before anything this document asks, and again when it goes,
      // so the shell never counts listeners of a document that is gone.
      var bridge = channel.objects.quillbox;
      bridge.resetListeners();
      window.addEventListener("pagehide", function () { bridge.resetListeners(); });
      resolve(bridge);
    });
  });
})();
)JS").arg(QStringLiteral("\"") + origin + QStringLiteral("\""));
    QWebEngineScript script;
    script.setName(QStringLiteral("quillbox-bridge"));
    script.setSourceCode(source);
    // At document creation the page's scripts have not run yet, so they cannot keep a reference to
    // the unguarded window.open.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The main world shares its window object with the page. It must be the same world that
    // setWebChannel is given, or qt.webChannelTransport would be missing here.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

// The bridge and the profile are borrowed: closeEvent uses the bridge through a raw pointer, and
// the profile must outlive the page made with it.
MainWindow::MainWindow(const AppConfig &config, QWebEngineProfile *profile, Bridge *bridge, const QUrl &pageUrl)
    : m_label(config.window.label), m_bridge(bridge)
{
    setObjectName(m_label);
    setWindowTitle(config.window.title);
    // Closing only hides the window; the object stays valid until its owner destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(config.window.innerSize);
    setMinimumSize(config.window.minimumInnerSize);
    applyWindowStyle(this, config.window);

    // Path, query, fragment and user info are dropped, leaving scheme, host and port. The injected
    // script compares this text with location.origin, so the two must match exactly.
    const QString origin = pageUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                               .toString(QUrl::RemoveUserInfo);
    m_view = new QWebEngineView(this);
    m_page = new WebPage(profile, origin, m_view);
    m_channel = new QWebChannel(m_page);
    m_channel->registerObject(QStringLiteral("quillbox"), bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    // Script and channel must both be in place before load(), or the first document would start
    // without the bridge and the window.open guard.
    m_page->scripts().insert(bridgeScript(origin));
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    m_page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    // A render process that dies cannot run its pagehide handler, so its listeners are reset from
    // this side. Otherwise closeEvent could wait for a page that is gone.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, bridge, &Bridge::resetListeners);
    m_view->setPage(m_page);
    setCentralWidget(m_view);
    m_view->load(pageUrl);
    m_view->setFocus();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window manager's close button and Alt+F4 take the road of
    // "关闭窗口": the page settles unsaved work, then asks for the close.
    // A page that does not listen (still loading, crashed) cannot settle
    // anything, and the window closes at once.
    if (m_closeApproved || !m_bridge->hasListener(QLatin1String(kCloseWindowEvent))) {
        event->accept();
        return;
    }
    // The window stays open until closeApproved is called; a further close request before then
    // broadcasts the event again.
    event->ignore();
    m_bridge->broadcast(QLatin1String(kCloseWindowEvent), QJsonValue::Null);
}

void MainWindow::closeApproved()
{
    // Set before close(), which calls closeEvent synchronously and would otherwise ask the page
    // again. The flag is not cleared, so later closes are accepted too.
    m_closeApproved = true;
    close();
}

MainWindow::~MainWindow()
{
    // The page must go before the profile it was made with.
    m_view->setPage(nullptr);
    delete m_page;
}

}  // namespace quillbox
