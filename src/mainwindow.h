#ifndef QUILLBOX_MAINWINDOW_H
#define QUILLBOX_MAINWINDOW_H

#include "config.h"

#include <QMainWindow>

class QWebEngineView;
class QWebEngineProfile;
class QWebChannel;

namespace quillbox {

class Bridge;
class WebPage;

/// The one window, labelled "main": the web view showing the page, with
/// the bridge on its web channel.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(const AppConfig &config, QWebEngineProfile *profile, Bridge *bridge, const QUrl &pageUrl);
    ~MainWindow() override;

    QString label() const { return m_label; }
    QWebEngineView *view() const { return m_view; }

    /// The event the page settles unsaved work on before a close.
    static constexpr char kCloseWindowEvent[] = "menu-close-window";

public slots:
    /// The page has settled its work: this close is not asked about again.
    void closeApproved();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_label;
    Bridge *m_bridge;
    bool m_closeApproved = false;
    QWebEngineView *m_view;
    WebPage *m_page;
    QWebChannel *m_channel;
};

/// Platform touches of the window's frame (the overlay title bar on macOS).
void applyWindowStyle(QMainWindow *window, const WindowConfig &config);

}  // namespace quillbox

#endif
