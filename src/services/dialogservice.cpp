/*
 * Shows file dialogs for the page and answers with the chosen path, an array of paths, or null
 * when nothing was chosen. Opening and saving share show(), which checks the arguments, lets a
 * test hook answer in place of a dialog, and otherwise configures a dialog and returns while it is
 * still open. The answer then comes from one of two signals, a selection or the dialog's
 * destruction, with a shared flag keeping them from both answering. Save answers also pass through
 * withDocumentExtension.
 */
#include "services/dialogservice.h"

#include "args.h"
#include "testhooks.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>

namespace quillbox {

namespace {

/// [{name, extensions:[…]}] → "Markdown (*.md *.markdown)" lines.
QStringList nameFilters(const QJsonArray &filters)
{
    // A filter named "Text" with the extensions "txt" and "*" becomes "Text (*.txt *)". Empty or
    // non-string extensions are skipped, and a filter left with no pattern is dropped.
    QStringList out;
    for (const QJsonValue &f : filters) {
        const QJsonObject filter = f.toObject();
        QStringList patterns;
        for (const QJsonValue &ext : filter.value("extensions").toArray()) {
            const QString e = ext.toString();
            if (!e.isEmpty())
                patterns << (e == QLatin1String("*") ? QStringLiteral("*") : QStringLiteral("*.") + e);
        }
        if (!patterns.isEmpty())
            out << QStringLiteral("%1 (%2)").arg(filter.value("name").toString(), patterns.join(' '));
    }
    return out;
}

/// The extensions of every filter, in order, without "*".
QStringList filterExtensions(const QJsonArray &filters)
{
    QStringList out;
    for (const QJsonValue &f : filters) {
        for (const QJsonValue &ext : f.toObject().value("extensions").toArray()) {
            const QString e = ext.toString();
            if (!e.isEmpty() && e != QLatin1String("*"))
                out << e;
        }
    }
    return out;
}

}  // namespace

QString withDocumentExtension(const QString &path, const QJsonArray &filters)
{
    static const QStringList documentExtensions = {QStringLiteral("md"), QStringLiteral("markdown"),
                                                   QStringLiteral("txt")};
    const QStringList extensions = filterExtensions(filters);
    // A path ending in a slash names no file to extend. Filters holding just "*" count as having
    // no extensions, so they leave the path unchanged too.
    if (path.isEmpty() || extensions.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first position marks a hidden file, not a suffix, hence the test for greater than
    // zero.
    const QString suffix = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    // Only a known suffix counts. With the filter "md", "/d/notes.TXT" stays as it is, while
    // "/d/v1.2" has the unknown suffix "2" and becomes "/d/v1.2.md".
    if (!suffix.isEmpty()
        && (documentExtensions.contains(suffix) || extensions.contains(suffix, Qt::CaseInsensitive)))
        return path;
    return path + QLatin1Char('.') + extensions.first();
}

std::span<const DialogService::Operation> DialogService::operationTable()
{
    static const Operation table[] = {
        {"open", &DialogService::openDialog},
        {"save", &DialogService::saveDialog},
    };
    return table;
}

void DialogService::openDialog(const QJsonObject &args, const Responder &respond)
{
    show(args, false, respond);
}

void DialogService::saveDialog(const QJsonObject &args, const Responder &respond)
{
    show(args, true, respond);
}

void DialogService::show(const QJsonObject &object, bool save, const Responder &respond)
{
    // All arguments are read before the one check, and after it every optional here holds a value,
    // which the dereferences below rely on.
    Args args(object);
    const std::optional<QString> title = args.optionalString("title");
    const std::optional<QString> defaultPath = args.optionalString("defaultPath");
    const std::optional<bool> directory = args.optionalBoolean("directory", false);
    const std::optional<bool> multiple = args.optionalBoolean("multiple", false);
    const std::optional<QJsonArray> filters = args.optionalArray("filters");
    if (args.failed())
        return respond(Result::failure(args.error()));

    if (TestHooks *hooks = testHooks()) {
        QJsonValue answer;
        if (hooks->answerFileDialog(save ? QStringLiteral("save") : QStringLiteral("open"), object, &answer)) {
            // A scripted answer stands for the name typed into the dialog.
            if (save && answer.isString())
                answer = withDocumentExtension(answer.toString(), *filters);
            return respond(Result::success(answer));
        }
    }

    // The window is held through a QPointer, so if it has been destroyed the dialog simply opens
    // without a parent.
    auto *dialog = new QFileDialog(m_window, *title);
    // Needed for more than clean-up: the destroyed signal that reports a cancelled dialog depends
    // on this deletion.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    const QFileInfo start(*defaultPath);
    if (!defaultPath->isEmpty()) {
        // An existing directory is opened itself. For anything else the parent is opened and the
        // last part filled in: "/d/a.md" shows "/d" with "a.md" as the name.
        if (start.isDir()) {
            dialog->setDirectory(start.absoluteFilePath());
        } else {
            dialog->setDirectory(start.absolutePath());
            dialog->selectFile(start.fileName());
        }
    }
    const QStringList nf = nameFilters(*filters);
    if (!nf.isEmpty())
        dialog->setNameFilters(nf);
    if (save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        const QStringList extensions = filterExtensions(*filters);
        // Qt adds this suffix just to names that have none, so a name like "v1.2" is left for
        // withDocumentExtension to complete.
        if (!extensions.isEmpty())
            dialog->setDefaultSuffix(extensions.first());
    } else if (*directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(*multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // Decides the shape of the answer: an array only for opening several files, even if one was
    // picked. Saving and directory choice ignore "multiple" and answer with a single string.
    const bool many = !save && !*directory && *multiple;
    // Shared by both handlers below, which outlive this call.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [respond, many, save, answered, f = *filters](const QStringList &files) {
        *answered = true;
        if (files.isEmpty())
            return respond(Result::success());
        if (many)
            return respond(Result::success(QJsonArray::fromStringList(files)));
        respond(Result::success(save ? withDocumentExtension(files.first(), f) : files.first()));
    });
    // Cancelling selects no files, so destruction is the last chance to answer, with null. After a
    // selection the flag is set and this handler stays silent.
    QObject::connect(dialog, &QObject::destroyed, [respond, answered]() {
        if (!*answered)
            respond(Result::success());  // cancelled
    });
    dialog->open();
}

}  // namespace quillbox
