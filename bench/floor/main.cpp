// The floor for the start-up benchmark: a bare Qt WebEngine window showing
// an empty page served from a compiled-in, Brotli-compressed table by the
// same scheme handler as the app, with no bridge, menu or services.
#include "schemes.h"

#include <QApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    quillbox::registerSchemes();
    QApplication app(argc, argv);
    auto *profile = new QWebEngineProfile(QStringLiteral("floor"));
    const QString data = qEnvironmentVariable("QUILLBOX_DATA_DIR", QDir::tempPath() + "/quillbox-floor");
    profile->setPersistentStoragePath(data + "/web");
    profile->setCachePath(data + "/cache");
    profile->installUrlSchemeHandler(quillbox::kPageScheme, new quillbox::PageSchemeHandler(profile));
    auto *view = new QWebEngineView();
    auto *page = new QWebEnginePage(profile, view);
    view->setPage(page);
    view->resize(1280, 840);
    view->load(QUrl(QStringLiteral("quillbox://localhost/index.html")));
    view->show();
    const int code = app.exec();
    delete view;
    delete profile;
    return code;
}
