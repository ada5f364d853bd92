/*
 * Assembles the application's configuration: identity, main window, permitted operations and
 * update settings. buildConfig fills it, checks the update endpoints and the public key, and
 * returns nothing, with a message in `error`, when a check fails. Capability keeps two tables by
 * service name, one of granted operations and one of those granted without anything to carry them
 * out. The test hooks, when present, can make the build fail at its start and change the result at
 * its end.
 */
#include "config.h"

#include "testhooks.h"

#include <QByteArray>

namespace quillbox {

// Grants add up: a second call for the same service extends its set, which mainCapability relies
// on when it grants "fs" twice.
void Capability::grant(const QString &service, const QStringList &operations)
{
    for (const QString &op : operations)
        m_granted[service].insert(op);
}

// Enters the operations in both tables, so allows() answers true for them and isUnserved() tells
// them apart from the working ones.
void Capability::grantUnserved(const QString &service, const QStringList &operations)
{
    grant(service, operations);
    for (const QString &op : operations)
        m_unserved[service].insert(op);
}

bool Capability::allows(const QString &service, const QString &operation) const
{
    const auto it = m_granted.constFind(service);
    return it != m_granted.constEnd() && it->contains(operation);
}

QStringList Capability::operations(const QString &service) const
{
    // Sorted so that the order does not depend on how the set stores its members; an unknown
    // service gives an empty list.
    QStringList ops = m_granted.value(service).values();
    ops.sort();
    return ops;
}

bool Capability::isUnserved(const QString &service, const QString &operation) const
{
    return m_unserved.value(service).contains(operation);
}

namespace {

// allows() matches these names exactly, case included, and whatever is not listed is refused.
Capability mainCapability()
{
    Capability c;
    c.grant("command", {"read_lark_doc", "read_lark_folder", "read_clipboard_file_path",
                        "set_update_badge", "close_main_window", "force_quit"});
    c.grant("fs", {"listTree", "mkdir", "readDir", "readDocument", "readTextFile", "readTextFiles", "remove", "rename",
                   "writeFile", "writeTextFile"});
    c.grant("dialog", {"open", "save"});
    c.grant("watch", {"watch", "stop"});
    c.grant("updater", {"check", "download", "install", "downloadAndInstall"});
    c.grant("process", {"exit", "restart"});
    c.grant("events", {"listen", "unlisten", "emit", "emitTo"});
    c.grant("window", {"close", "startDragging", "toggleMaximize", "title", "isFocused", "isVisible", "isResizable",
                       "isFullscreen", "isMaximized", "isMinimized", "innerPosition", "outerPosition", "innerSize",
                       "outerSize", "scaleFactor"});
    c.grant("app", {"name", "version", "identifier"});
    // Beyond the web-view defaults: the model endpoint is reached through the
    // shell's streaming HTTP service (endpoints rarely send CORS headers), and
    // the API key lives in the platform's credential storage.
    c.grant("http", {"fetch", "abort"});
    c.grant("credentials", {"get", "set", "delete"});
    // The workspace search reads and matches the files on the shell's side.
    c.grant("search", {"findInFiles"});
    // Export: printing a rendered book to PDF, pandoc for DOCX and EPUB.
    c.grant("export", {"pdf", "docx", "epub", "readImage", "serifFont"});
    // Draft history, kept in the app's data folder.
    c.grant("history", {"record", "list", "read", "move"});

    // The rest of the web-view defaults: granted, but nothing in this program
    // carries them out (the page uses none of them).
    c.grantUnserved("fs", {"open", "write"});
    // To make one of these operations served, it has to leave this list as well: grant() adds to
    // the first table and never clears the second.
    c.grantUnserved("window", {"theme", "activityName", "sceneIdentifier", "isEnabled", "isDecorated",
                               "isMaximizable", "isMinimizable", "isClosable", "isAlwaysOnTop", "currentMonitor",
                               "primaryMonitor", "availableMonitors", "monitorFromPoint", "cursorPosition",
                               "getAllWindows"});
    c.grantUnserved("webview", {"getAllWebviews", "webviewPosition", "webviewSize", "internalToggleDevtools"});
    c.grantUnserved("menu", {"new", "items", "append", "prepend", "insert", "remove", "removeAt", "text",
                             "setText", "isEnabled", "setEnabled", "isChecked", "setChecked", "setAccelerator",
                             "setIcon", "popup", "createDefault", "setAsAppMenu", "setAsWindowMenu",
                             "setAsWindowsMenuForNSApp", "setAsHelpMenuForNSApp"});
    c.grantUnserved("tray", {"new", "getById", "removeById", "setIcon", "setIconAsTemplate", "setMenu",
                             "setShowMenuOnLeftClick", "setTooltip", "setTitle", "setVisible", "setTempDirPath"});
    c.grantUnserved("path", {"resolveDirectory", "resolve", "normalize", "join", "basename", "dirname",
                             "extname", "isAbsolute"});
    c.grantUnserved("image", {"new", "fromBytes", "fromPath", "size", "rgba"});
    c.grantUnserved("app", {"shellVersion", "bundleType", "supportsMultipleWindows", "addListener",
                            "removeListener"});
    c.grantUnserved("resources", {"close"});
    return c;
}

// Checks the form only, not whether the key fits any signature. `error` must point to a string and
// is written only on failure.
bool plausibleMinisignKey(const QString &base64, QString *error)
{
    // Strict decoding returns an empty array when it meets a bad character, which then fails the
    // line count.
    const QByteArray file = QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Trimming first keeps the file's final newline from counting as a third line.
    const QList<QByteArray> lines = file.trimmed().split('\n');
    // The line count is tested before lines[0] is read, and passing it also guarantees the
    // lines[1] used below.
    if (base64.size() != 152 || lines.size() != 2 || !lines[0].startsWith("untrusted comment:")) {
        *error = QStringLiteral("the update public key is not a Base64 minisign public-key file");
        return false;
    }
    const QByteArray key = QByteArray::fromBase64(lines[1].trimmed());
    // A minisign public key is 42 bytes: the 2-byte algorithm mark "Ed", an 8-byte key id and the
    // 32-byte Ed25519 key.
    if (key.size() != 42 || !key.startsWith("Ed")) {
        *error = QStringLiteral("the update public key is not an Ed25519 minisign key");
        return false;
    }
    return true;
}

}  // namespace

std::optional<AppConfig> buildConfig(QString *error)
{
    if (TestHooks *hooks = testHooks(); hooks && hooks->failConfiguration()) {
        *error = QStringLiteral("configuration failure requested by the test hooks");
        return std::nullopt;
    }
    AppConfig config;
    // QStringLiteral accepts only a string literal, so the QUILLBOX_ macros here and below must
    // expand to one at build time.
    config.identity = {QStringLiteral("墨笺Quillbox"),
                       QStringLiteral(QUILLBOX_VERSION),
                       QStringLiteral("com.quillbox.app"),
                       QStringLiteral("quillbox"),
                       QStringLiteral("Quillbox — AI 只诘问不代笔的写作工具"),
                       {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                        "icons/icon.ico"}};
    config.window = {QStringLiteral("main"), QStringLiteral("index.html"), QStringLiteral("墨笺Quillbox"),
                     QSize(1280, 840), QSize(900, 600), true, true};
    config.capability = mainCapability();
    config.updater.endpoints = {QStringLiteral(QUILLBOX_UPDATE_ENDPOINT)};
    config.updater.publicKey = QStringLiteral(QUILLBOX_UPDATE_PUBKEY);
    config.updater.windowsInstallMode = QStringLiteral("passive");
    config.updater.allowInsecureTransport = false;
#ifdef QUILLBOX_DEV_SERVER
    config.devServerUrl = QStringLiteral("http://localhost:1420");
#endif
    // The prefix is compared with its case, and the first endpoint that lacks it ends the whole
    // build of the configuration.
    for (const QString &endpoint : config.updater.endpoints) {
        if (!endpoint.startsWith(QLatin1String("https://"))) {
            *error = QStringLiteral("update endpoint is not HTTPS: %1").arg(endpoint);
            return std::nullopt;
        }
    }
    if (!plausibleMinisignKey(config.updater.publicKey, error))
        return std::nullopt;
    // The hooks run after the checks, so the endpoints and key tested above are the built-in ones.
    if (TestHooks *hooks = testHooks())
        hooks->adjustConfig(&config);
    return config;
}

}  // namespace quillbox
