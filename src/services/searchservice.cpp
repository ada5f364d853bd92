/*
 * Carries out the workspace search for one request. findInFiles checks the query and the paths on
 * the calling thread, then hands copies of both to searchFiles on the pool, where all reading and
 * matching happens. The finished Result returns through m_context, so the responder runs on the
 * thread that object lives in.
 */
#include "services/searchservice.h"

#include "args.h"
#include "services/files.h"
#include "services/searchmatch.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace quillbox {

namespace {

std::optional<QStringList> searchPaths(const QJsonObject &object, QString *error)
{
    return absolutePaths(object, SearchService::kMaxPaths,
                         QStringLiteral("一次最多搜索 %1 个文件").arg(SearchService::kMaxPaths), error);
}

/// A file's name without its last extension, as the file tree shows it.
QString shownName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // Only a dot past index 0 starts an extension: "a.tar.gz" gives "a.tar", while ".profile"
    // stays whole instead of becoming empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QJsonObject hitObject(const search::Hit &hit)
{
    return QJsonObject{{"offset", hit.offset}, {"line", hit.line}, {"before", hit.before},
                       {"match", hit.match},   {"after", hit.after}};
}

/// Files that cannot be read as text are passed over: a search shows what
/// it found, not why some file could not be looked at.
Result searchFiles(const QStringList &paths, const QString &query)
{
    // Folded once for the whole run, because findAll takes a query that is already folded.
    const QString folded = search::fold(query);
    QJsonArray files;
    for (const QString &path : paths) {
        QString unused;
        const std::optional<QString> text = files::readText(path, &unused);
        const bool nameMatch = search::fold(shownName(path)).contains(folded);
        const search::Found found =
            text ? search::findAll(*text, folded, SearchService::kMaxHitsPerFile) : search::Found{};
        // An unreadable file has a total of 0 but is still listed when its name matches.
        if (found.total == 0 && !nameMatch)
            continue;
        QJsonArray hits;
        for (const search::Hit &hit : found.hits)
            hits.append(hitObject(hit));
        files.append(QJsonObject{{"path", path}, {"nameMatch", nameMatch}, {"total", found.total}, {"hits", hits}});
    }
    return Result::success(files);
}

}  // namespace

std::span<const SearchService::Operation> SearchService::operationTable()
{
    static const Operation table[] = {
        {"findInFiles", &SearchService::findInFiles},
    };
    return table;
}

void SearchService::findInFiles(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> query = args.string("query");
    if (args.failed())
        return respond(Result::failure(args.error()));
    // Trimming only serves the test for a blank query; spaces around the words stay part of what
    // is searched, and count towards kMaxQuery.
    if (query->trimmed().isEmpty() || query->size() > kMaxQuery)
        return respond(Result::failure(QStringLiteral("搜索内容应为 1 到 %1 个字符").arg(kMaxQuery)));
    QString error;
    const std::optional<QStringList> paths = searchPaths(object, &error);
    if (!paths)
        return respond(Result::failure(error));
    // The worker captures copies and not `this`, so it touches no member of the service while it
    // runs.
    QtConcurrent::run(m_pool, [p = *paths, q = *query]() { return searchFiles(p, q); })
        .then(&m_context, [respond](const Result &result) { respond(result); });
}

}  // namespace quillbox
