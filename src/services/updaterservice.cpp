/*
 * Finds, downloads, verifies and installs program updates on request from the page. A successful
 * check stores the offer in m_pending under a new number, and the page passes that number to the
 * later steps. A download collects the package in memory, reports progress through the bridge, and
 * attaches the bytes to the offer only once their signature and release comment have been
 * verified. Installing takes the offer out of m_pending and unpacks on a worker thread. Answers
 * mostly come later, from network or future callbacks, and each path must answer once.
 */
#include "services/updaterservice.h"

#include "args.h"
#include "bridge.h"
#include "services/updatersignature.h"
#include "services/updaterversion.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <QtConcurrent>

namespace quillbox {

namespace {

// Qt counts this from the last bytes moved, so a slow download that keeps going is not cut off.
constexpr int kTransferTimeoutMs = 60 * 1000;
// 2^31 = 2,147,483,648 bytes; the cast to qint64 comes first because the shift would overflow a
// 32-bit int.
constexpr qint64 kMaxPackageBytes = qint64(1) << 31;

/// Plain HTTP is never used for updates, whatever the configuration says.
std::optional<QString> refuseInsecure(const QUrl &url, const QString &what)
{
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty())
        return std::nullopt;
    return QStringLiteral("拒绝不安全的传输：%1必须是 HTTPS 地址，不能是 %2").arg(what, url.toString());
}

/// Transport failures read like the network library's own, so the page's
/// mapping recognises them as "cannot reach the update server".
QString transportError(const QUrl &url, QNetworkReply *reply)
{
    return QStringLiteral("无法连接更新服务器（error sending request for url (%1)：%2）").arg(url.toString(), reply->errorString());
}

}  // namespace

// The tree is worked out once, from the running executable. Its package owner stays empty until a
// download asks for it.
UpdaterService::UpdaterService(const UpdaterConfig &config, const QString &runningVersion, Bridge *bridge,
                               const QList<QSslCertificate> &extraAuthorities)
    : m_config(config), m_runningVersion(runningVersion), m_bridge(bridge), m_extraAuthorities(extraAuthorities),
      m_tree(installTreeOf(QCoreApplication::applicationFilePath()))
{
}

std::span<const UpdaterService::Operation> UpdaterService::operationTable()
{
    // check, download and install are overloaded; the Handler type of the table entry selects the
    // versions that take the request object.
    static const Operation table[] = {
        {"check", &UpdaterService::check},
        {"download", &UpdaterService::download},
        {"install", &UpdaterService::install},
        {"downloadAndInstall", &UpdaterService::downloadAndInstall},
    };
    return table;
}

void UpdaterService::check(const QJsonObject &, const Responder &respond)
{
    check(respond);
}

void UpdaterService::install(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<qint64> rid = args.integer("rid");
    // Tested before `rid` is dereferenced, since a missing or unusable argument leaves the
    // optional empty.
    if (args.failed())
        return respond(Result::failure(args.error()));
    install(*rid, respond);
}

void UpdaterService::download(const QJsonObject &object, const Responder &respond)
{
    download(object, false, respond);
}

void UpdaterService::downloadAndInstall(const QJsonObject &object, const Responder &respond)
{
    download(object, true, respond);
}

// Shared by both download operations, which differ only in `thenInstall`.
void UpdaterService::download(const QJsonObject &object, bool thenInstall, const Responder &respond)
{
    Args args(object);
    const std::optional<qint64> rid = args.integer("rid");
    const std::optional<qint64> stream = args.integer("stream");
    if (args.failed())
        return respond(Result::failure(args.error()));
    download(*rid, *stream, thenInstall, respond);
}

QNetworkReply *UpdaterService::get(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects may only stay on HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setRawHeader("User-Agent", "Quillbox/" + m_runningVersion.toUtf8());
    if (!m_extraAuthorities.isEmpty()) {
        // Starts from the default configuration, so the extra authorities are added to the usual
        // ones instead of replacing them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extraAuthorities);
        request.setSslConfiguration(ssl);
    }
    // The caller has to dispose of the reply; both users call deleteLater in their finished
    // handler.
    return m_network.get(request);
}

void UpdaterService::check(const Responder &respond)
{
    if (m_config.endpoints.isEmpty())
        return respond(Result::failure(QStringLiteral("没有配置更新地址")));
    const QUrl endpoint(m_config.endpoints.first());
    if (const std::optional<QString> refused = refuseInsecure(endpoint, QStringLiteral("更新地址")))
        return respond(Result::failure(*refused));

    QNetworkReply *reply = get(endpoint);
    // With the reply as context object, the handler is disconnected when the reply is destroyed.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, endpoint, respond]() {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP answer arrived. An error that does carry a status, such as 404,
        // goes on to the status test below, which names it.
        if (reply->error() != QNetworkReply::NoError && status == 0)
            return respond(Result::failure(transportError(endpoint, reply)));
        // 204 is the server's way of saying there is no update: success with no offer attached.
        if (status == 204)
            return respond(Result::success());
        if (status != 200)
            return respond(Result::failure(QStringLiteral("更新服务器对 %2 的回答是 %1").arg(status).arg(endpoint.toString())));
        const QByteArray body = reply->readAll();
        std::string error;
        const std::optional<UpdateManifest> manifest = readUpdateManifest(body.toStdString(), &error);
        if (!manifest)
            return respond(Result::failure(QString::fromStdString(error)));
        // Dereferenced below without a test, because readUpdateManifest has already refused
        // versions that do not parse.
        const std::optional<SemVersion> offered = parseSemVersion(manifest->version);
        const std::optional<SemVersion> running = parseSemVersion(m_runningVersion.toStdString());
        if (!running)
            return respond(Result::failure(QStringLiteral("当前版本 %1 不是语义化版本").arg(m_runningVersion)));
        // An equal or older version is never offered: no downgrades.
        if (compareSemVersions(*offered, *running) <= 0)
            return respond(Result::success());
        // Looked up after the version comparison, so a manifest without this platform is an error
        // only when it offers something newer.
        const auto package = manifest->platforms.find(updateTarget());
        if (package == manifest->platforms.end())
            return respond(Result::failure(QStringLiteral("更新清单中没有 %1 平台的更新包")
                                               .arg(QString::fromStdString(updateTarget()))));
        // Each offer gets its own number, so a later check adds an entry and leaves earlier ones
        // usable.
        const qint64 rid = m_nextRid++;
        // The last member, `verified`, starts empty; install takes that to mean nothing has been
        // downloaded and verified yet.
        m_pending.insert(rid, {QString::fromStdString(manifest->version), package->second, {}});
        respond(Result::success(QJsonObject{{"rid", rid},
                                            {"version", QString::fromStdString(manifest->version)},
                                            {"currentVersion", m_runningVersion},
                                            {"notes", QString::fromStdString(manifest->notes)},
                                            {"date", QString::fromStdString(manifest->pubDate)}}));
    });
}

// Returns the first reason not to accept `data`, or nothing. The key and signature are decoded and
// read first, then the signature is checked against the bytes, and the release comment comes last.
std::optional<QString> UpdaterService::verify(const Pending &update, const QByteArray &data) const
{
    std::string error;
    const std::optional<std::string> keyFile = minisign::decodeBase64(m_config.publicKey.toStdString());
    const std::optional<minisign::PublicKey> key =
        keyFile ? minisign::readPublicKey(*keyFile, &error) : std::nullopt;
    if (!key)
        return QStringLiteral("minisign 验签失败：无法读取配置的更新公钥：%1").arg(QString::fromStdString(error));
    const std::optional<std::string> sigFile = minisign::decodeBase64(update.package.signature);
    if (!sigFile)
        return QStringLiteral("minisign 签名无法读取：清单中的签名不是 Base64");
    const std::optional<minisign::Signature> signature = minisign::readSignature(*sigFile, &error);
    if (!signature)
        return QString::fromStdString(error);
    // The view refers to the array's own bytes, which avoids copying a package that may be very
    // large.
    if (const std::optional<std::string> failed =
            minisign::verify(*key, *signature, std::string_view(data.constData(), size_t(data.size()))))
        return QString::fromStdString(*failed);
    // The signature holds; now what it vouches for must be what was offered.
    const ExpectedRelease expected{update.version.toStdString(), m_runningVersion.toStdString(), updateTarget(),
                                   packageFileName(update.package.url)};
    // The order matters: the comment counts as evidence only once the signature covering it holds.
    // For an offer of 1.3.0 over 1.2.0 on linux-x86_64 at ".../quillbox.tar.gz", it must read
    // "quillbox 1.3.0 linux-x86_64 quillbox.tar.gz".
    if (const std::optional<std::string> failed = checkReleaseComment(signature->trustedComment, expected))
        return QString::fromStdString(*failed);
    return std::nullopt;
}

void UpdaterService::download(qint64 rid, qint64 stream, bool thenInstall, const Responder &respond)
{
    if (!m_pending.contains(rid))
        return respond(Result::failure(QStringLiteral("没有检查到编号为 %1 的更新").arg(rid)));
    // A program the system's package manager installed is updated by it;
    // nothing is downloaded.
    m_tree.packageOwner = packageOwnerOf(m_tree.root + QLatin1Char('/') + m_tree.executable, m_config.packageDatabase);
    // The owner also stays in m_tree, so the copy that install hands to installPackage carries it
    // and is refused there too.
    if (!m_tree.packageOwner.isEmpty())
        return respond(Result::failure(packageManagedMessage(m_pending[rid].version, m_tree.packageOwner)));
    const QUrl url(QString::fromStdString(m_pending[rid].package.url));
    if (const std::optional<QString> refused = refuseInsecure(url, QStringLiteral("更新包地址")))
        return respond(Result::failure(*refused));

    QNetworkReply *reply = get(url);
    // Shared pointers, because the handlers run after this function has returned and must see the
    // same buffer and flag.
    auto received = std::make_shared<QByteArray>();
    auto started = std::make_shared<bool>(false);
    // Becomes null when the bridge is destroyed, hence the test before each send.
    QPointer<Bridge> bridge(m_bridge);
    // Called both when headers arrive and before the first chunk is reported; the flag keeps
    // "Started" to a single message that precedes any "Progress".
    auto start = [reply, started, bridge, stream]() {
        if (*started || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            return;
        *started = true;
        // Without a Content-Length header the page receives null and cannot work out a percentage.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (bridge)
            bridge->sendStream(stream, QStringLiteral("Started"),
                               QJsonObject{{"contentLength", length.isValid() ? QJsonValue(length.toLongLong()) : QJsonValue()}});
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, start);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, bridge, stream, start]() {
        // The body of any other answer is left unread, so an error page never ends up in the
        // package buffer.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        start();
        const QByteArray chunk = reply->readAll();
        // Tested before appending, so a chunk that would pass the limit is not added to the
        // buffer.
        if (received->size() + chunk.size() > kMaxPackageBytes) {
            // abort makes the reply emit finished, and that handler answers the request;
            // responding here as well would answer twice.
            reply->abort();
            return;
        }
        received->append(chunk);
        if (bridge && !chunk.isEmpty())
            bridge->sendStream(stream, QStringLiteral("Progress"), QJsonObject{{"chunkLength", chunk.size()}});
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, rid, received, bridge, stream, thenInstall, respond]() {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            if (received->size() >= kMaxPackageBytes)
                return respond(Result::failure(QStringLiteral("更新包大于 2 GiB")));
            if (status == 0 || received->isEmpty())
                return respond(Result::failure(transportError(url, reply)));
            // Reached only when part of the package had arrived, so the message can say how far
            // the transfer got.
            return respond(Result::failure(QStringLiteral("下载在 %1 字节后中断（connection lost：%2）")
                                               .arg(received->size()).arg(reply->errorString())));
        }
        // Qt reports 4xx and 5xx answers as errors, handled above; this catches other statuses,
        // such as 204.
        if (status != 200)
            return respond(Result::failure(QStringLiteral("更新服务器对 %2 的回答是 %1").arg(status).arg(url.toString())));
        // Bytes may still be waiting when the transfer ends. They are reported as progress too, so
        // the chunk lengths add up to the package size.
        const QByteArray rest = reply->readAll();
        received->append(rest);
        if (bridge && !rest.isEmpty())
            bridge->sendStream(stream, QStringLiteral("Progress"), QJsonObject{{"chunkLength", rest.size()}});
        // Marks the end of the transfer only; whether the package was accepted is told by the
        // answer to the request.
        if (bridge)
            bridge->sendStream(stream, QStringLiteral("Finished"));
        // Another request may have installed this offer while the transfer ran. Indexing m_pending
        // with a missing number would create a blank entry.
        if (!m_pending.contains(rid))
            return respond(Result::failure(QStringLiteral("下载期间更新已被撤回")));
        // Nothing is installed or kept until the signature verifies.
        if (const std::optional<QString> failed = verify(m_pending[rid], *received))
            return respond(Result::failure(*failed));
        // The only place `verified` is filled, after verify has passed; install depends on that.
        m_pending[rid].verified = *received;
        // The responder is handed on, and install gives the one answer.
        if (thenInstall)
            return install(rid, respond);
        respond(Result::success());
    });
}

void UpdaterService::install(qint64 rid, const Responder &respond)
{
    if (!m_pending.contains(rid) || m_pending[rid].verified.isEmpty())
        return respond(Result::failure(QStringLiteral("没有已验证的下载可以安装")));
    // Taken out before the work starts, so the same offer cannot be installed twice; after a
    // failure the page has to check and download again.
    const QByteArray package = m_pending.take(rid).verified;
    // The worker gets its own copy, because a later download writes to m_tree on this thread.
    const InstallTree tree = m_tree;
    // Unpacking takes a while; it runs off the main thread.
    auto *watcher = new QFutureWatcher<std::optional<QString>>();
    // Connected before setFuture, so a quick finish is not missed. The watcher has no parent and
    // deletes itself here; as context object it also brings the answer back to the thread that
    // created it.
    QObject::connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, watcher, [watcher, respond]() {
        watcher->deleteLater();
        const std::optional<QString> failed = watcher->result();
        respond(failed ? Result::failure(*failed) : Result::success());
    });
    // Captures copies and not `this`, so the installation does not depend on the service staying
    // alive.
    watcher->setFuture(QtConcurrent::run([package, tree]() { return installPackage(package, tree); }));
}

}  // namespace quillbox
