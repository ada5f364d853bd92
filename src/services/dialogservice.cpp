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

}  // namespace

void DialogService::handle(const QString &op, const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> title = args.optionalString("title");
    const std::optional<QString> defaultPath = args.optionalString("defaultPath");
    const std::optional<bool> directory = args.optionalBoolean("directory", false);
    const std::optional<bool> multiple = args.optionalBoolean("multiple", false);
    const std::optional<QJsonArray> filters = args.optionalArray("filters");
    if (args.failed())
        return respond(Result::failure(args.error()));
    const bool save = op == QLatin1String("save");
    if (!save && op != QLatin1String("open"))
        return respond(Result::failure(QStringLiteral("此程序不提供该操作：dialog.%1").arg(op)));

    if (TestHooks *hooks = testHooks()) {
        QJsonValue answer;
        if (hooks->answerFileDialog(op, object, &answer))
            return respond(Result::success(answer));
    }

    auto *dialog = new QFileDialog(m_window, *title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    const QFileInfo start(*defaultPath);
    if (!defaultPath->isEmpty()) {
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
    } else if (*directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(*multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    const bool many = !save && !*directory && *multiple;
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [respond, many, answered](const QStringList &files) {
        *answered = true;
        if (files.isEmpty())
            return respond(Result::success());
        if (many)
            return respond(Result::success(QJsonArray::fromStringList(files)));
        respond(Result::success(files.first()));
    });
    QObject::connect(dialog, &QObject::destroyed, [respond, answered]() {
        if (!*answered)
            respond(Result::success());  // cancelled
    });
    dialog->open();
}

}  // namespace quillbox
