#include "services/exportservice.h"

#include "args.h"
#include "services/files.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFutureWatcher>
#include <QMimeDatabase>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <functional>
#include <memory>

namespace quillbox {

namespace {

/// The threads export's long jobs run on (waiting for qpdf and fontTools
/// for up to minutes), apart from the shared pool that saves documents.
QThreadPool *exportPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool();
        made->setMaxThreadCount(2);
        return made;
    }();
    return pool;
}

/// What a job in the background made of an export: the file's bytes, or
/// why there are none.
struct Made {
    QByteArray bytes;
    QString error;
};

/// Makes the finished bytes and writes them, both in the background, and
/// answers when done.
void writeResult(const QString &path, std::function<Made()> make, bool replace, const Responder &respond)
{
    struct Outcome {
        QString error;
        bool written = false;
    };
    const files::WriteMode mode = replace ? files::WriteMode::CreateOrReplace : files::WriteMode::CreateOnly;
    auto *watcher = new QFutureWatcher<Outcome>();
    QObject::connect(watcher, &QFutureWatcher<Outcome>::finished, watcher, [watcher, respond, path]() {
        const Outcome outcome = watcher->result();
        watcher->deleteLater();
        if (outcome.written)
            return respond(Result::success(path));
        respond(Result::failure(outcome.error));
    });
    watcher->setFuture(QtConcurrent::run(exportPool(), [path, make = std::move(make), mode]() {
        if (mode == files::WriteMode::CreateOnly && QFile::exists(path))
            return Outcome{QStringLiteral("exists"), false};
        const Made made = make();
        if (!made.error.isEmpty())
            return Outcome{made.error, false};
        const std::optional<QString> error = files::writeAtomically(path, made.bytes, mode);
        if (error && mode == files::WriteMode::CreateOnly && QFile::exists(path))
            return Outcome{QStringLiteral("exists"), false};
        return error ? Outcome{*error, false} : Outcome{QString(), true};
    }));
}

void writeResult(const QString &path, const QByteArray &bytes, bool replace, const Responder &respond)
{
    writeResult(path, [bytes]() { return Made{bytes, QString()}; }, replace, respond);
}

/// The environment for the programs export runs. Their arguments are UTF-8
/// (titles, authors, paths); pandoc reads its arguments in the locale's
/// encoding, so under a C or POSIX locale a Chinese title came out as
/// replacement characters. They run in the UTF-8 C locale, which every
/// glibc carries.
QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

/// Runs a program to its end (in a job in the background) and gives its
/// output, or an error text.
std::optional<QByteArray> runToEnd(const QString &program, const QStringList &args, QString *error)
{
    // cutting the serif face down for a long book takes fontTools a minute on a busy machine
    constexpr int kLongestRunMs = 300000;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(childEnvironment());
    process.start(program, args);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("找不到 %1，请先安装它").arg(program);
        return std::nullopt;
    }
    if (!process.waitForFinished(kLongestRunMs)) {
        process.kill();
        process.waitForFinished();
        *error = QStringLiteral("%1 没有按时完成").arg(program);
        return std::nullopt;
    }
    const QByteArray output = process.readAll();
    // qpdf ends with 3 when it only warned and the file it wrote is good
    if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && process.exitCode() != 3)) {
        *error = QStringLiteral("%1 失败：%2").arg(program, QString::fromUtf8(output).trimmed().left(400));
        return std::nullopt;
    }
    return output;
}

/// Draws a PDF of `pages` pages in the layout's size, blank but for each
/// page's number, centred in its bottom margin.
std::optional<QString> drawPageNumbers(const QString &path, int pages, const QPageLayout &layout)
{
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(layout.pageSize(), layout.orientation(), QMarginsF(), QPageLayout::Point));
    writer.setResolution(72);  // one unit a point
    writer.setCreator(QStringLiteral("Quillbox"));
    QPainter painter;
    if (!painter.begin(&writer))
        return QStringLiteral("无法生成页码");
    QFont font(QStringLiteral("Noto Serif CJK SC"));
    font.setPointSizeF(10);
    painter.setFont(font);
    painter.setPen(QColor(0x44, 0x44, 0x44));
    const QRectF page = layout.fullRect(QPageLayout::Point);
    // centred in the bottom margin, a little below its middle
    const double bottom = layout.margins(QPageLayout::Point).bottom();
    const QRectF line(0, page.height() - bottom * 0.55 - 6, page.width(), 12);
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            writer.newPage();
        painter.drawText(line, Qt::AlignCenter, QString::number(i));
    }
    painter.end();
    return std::nullopt;
}

/// The printed PDF with its page numbers at the foot of each page: the
/// numbers drawn on pages of the same size and laid over the print by qpdf,
/// which keeps every page of the print (and its links) as it was.
Made numberPages(const QByteArray &pdf, const QPageLayout &layout)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {{}, QStringLiteral("无法准备导出文件")};
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    const QString numbers = dir.filePath(QStringLiteral("numbers.pdf"));
    const QString stamped = dir.filePath(QStringLiteral("stamped.pdf"));
    QFile out(printed);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {{}, QStringLiteral("无法准备导出文件")};
    out.close();
    QString error;
    const std::optional<QByteArray> count =
        runToEnd(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), printed}, &error);
    if (!count)
        return {{}, error};
    bool ok = false;
    const int pages = QString::fromLatin1(*count).trimmed().toInt(&ok);
    if (!ok || pages < 1)
        return {{}, QStringLiteral("无法读出 PDF 的页数")};
    if (const std::optional<QString> drawn = drawPageNumbers(numbers, pages, layout))
        return {{}, *drawn};
    if (!runToEnd(QStringLiteral("qpdf"),
                  {printed, QStringLiteral("--overlay"), numbers, QStringLiteral("--"), stamped}, &error))
        return {{}, error};
    QFile result(stamped);
    if (!result.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("无法生成页码")};
    return {result.readAll(), QString()};
}

/// The book's HTML in a folder of its own that goes away with it.
std::shared_ptr<QTemporaryDir> stageHtml(const QString &html, QString *file)
{
    auto dir = std::make_shared<QTemporaryDir>();
    if (!dir->isValid())
        return nullptr;
    *file = dir->filePath(QStringLiteral("book.html"));
    QFile out(*file);
    if (!out.open(QIODevice::WriteOnly) || out.write(html.toUtf8()) < 0)
        return nullptr;
    return dir;
}

/// The characters of the book's text, each once: what a face carried in
/// the book must draw. Markup is left out; the printable ASCII is always in.
QString bookCharacters(const QString &html)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|&[a-zA-Z#0-9]+;"));
    static const QRegularExpression data(QStringLiteral("data:[^\\s\"')]*"));
    QString text = html;
    text.remove(data).remove(markup);
    QSet<char32_t> seen;
    QString characters;
    for (char32_t c = 0x20; c < 0x7f; ++c)
        seen.insert(c);
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || seen.contains(c))
            continue;
        seen.insert(c);
        characters += QString::fromUcs4(&c, 1);
    }
    for (char32_t c = 0x20; c < 0x7f; ++c)
        characters += QChar(c);
    return characters;
}

/// The serif face the program carries (Noto Serif CJK SC, from the fonts
/// the program is installed with; SIL Open Font License, which lets a
/// document embed it, subset) cut down to `characters`, as WOFF2. Runs in
/// the background: fontTools takes some seconds over a face of 65,000 glyphs.
std::optional<QByteArray> serifSubset(const QString &characters, QString *error)
{
    const std::optional<QByteArray> match =
        runToEnd(QStringLiteral("fc-match"),
                 {QStringLiteral("-f"), QStringLiteral("%{file}\n%{index}\n%{family}"),
                  QStringLiteral("Noto Serif CJK SC:style=Regular")},
                 error);
    if (!match)
        return std::nullopt;
    const QStringList found = QString::fromUtf8(*match).split(QLatin1Char('\n'));
    if (found.size() < 3 || !found[2].contains(QLatin1String("Noto Serif CJK SC"))) {
        *error = QStringLiteral("找不到衬线字体 Noto Serif CJK SC");
        return std::nullopt;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = QStringLiteral("无法准备导出文件");
        return std::nullopt;
    }
    const QString textFile = dir.filePath(QStringLiteral("characters.txt"));
    const QString output = dir.filePath(QStringLiteral("subset.woff2"));
    QFile out(textFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(characters.toUtf8()) < 0) {
        *error = QStringLiteral("无法准备导出文件");
        return std::nullopt;
    }
    out.close();
    // Debian's Python, which has fontTools (python3-fonttools), whatever else is first on the path
    if (!runToEnd(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-m"), QStringLiteral("fontTools.subset"), found[0],
                   QStringLiteral("--font-number=") + found[1], QStringLiteral("--text-file=") + textFile,
                   QStringLiteral("--layout-features=*"), QStringLiteral("--flavor=woff2"),
                   QStringLiteral("--output-file=") + output},
                  error))
        return std::nullopt;
    QFile result(output);
    if (!result.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法生成字体子集");
        return std::nullopt;
    }
    return result.readAll();
}

void printPdf(const QString &html, const QString &path, bool replace, const Responder &respond)
{
    QString file;
    std::shared_ptr<QTemporaryDir> dir = stageHtml(html, &file);
    if (!dir)
        return respond(Result::failure(QStringLiteral("无法准备导出文件")));
    // A profile of its own, kept in memory: the book's page shares nothing
    // with the editor, runs no script and reaches nothing but its own file.
    auto *profile = new QWebEngineProfile();
    auto *page = new QWebEnginePage(profile);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    auto finish = [page, profile, dir]() {
        page->deleteLater();
        QObject::connect(page, &QObject::destroyed, profile, [profile]() { profile->deleteLater(); });
    };
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [=](bool ok) {
        if (!ok) {
            finish();
            return respond(Result::failure(QStringLiteral("无法排版导出内容")));
        }
        const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(22, 25, 22, 25), QPageLayout::Millimeter);
        page->printToPdf([=](const QByteArray &pdf) {
            finish();
            if (pdf.isEmpty())
                return respond(Result::failure(QStringLiteral("打印为 PDF 失败")));
            writeResult(path, [pdf, layout]() { return numberPages(pdf, layout); }, replace, respond);
        }, layout);
    });
    page->load(QUrl::fromLocalFile(file));
}

void runPandoc(const QString &format, const QJsonObject &object, const QString &html, const QString &path, bool replace,
               const Responder &respond)
{
    QString file;
    std::shared_ptr<QTemporaryDir> dir = stageHtml(html, &file);
    if (!dir)
        return respond(Result::failure(QStringLiteral("无法准备导出文件")));
    QString reference;
    if (format == QLatin1String("docx")) {
        reference = dir->filePath(QStringLiteral("reference.docx"));
        if (!QFile::copy(QStringLiteral(":/export/manuscript.docx"), reference))
            reference.clear();
    }
    const QString filter = dir->filePath(QStringLiteral("footnotes.lua"));
    if (!QFile::copy(QStringLiteral(":/export/footnotes.lua"), filter))
        return respond(Result::failure(QStringLiteral("无法准备导出文件")));
    const QString output = dir->filePath(QStringLiteral("book.") + format);
    const QString title = object.value(QLatin1String("title")).toString();
    const QString author = object.value(QLatin1String("author")).toString();

    auto start = [=](const QString &font, const QString &css) {
        auto *process = new QProcess();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setWorkingDirectory(dir->path());
        process->setProcessEnvironment(childEnvironment());
        QObject::connect(process, &QProcess::errorOccurred, process, [process, respond](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            process->deleteLater();
            respond(Result::failure(QStringLiteral("找不到 pandoc，请先安装它")));
        });
        QObject::connect(process, &QProcess::finished, process,
                         [process, dir, output, path, replace, respond](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status != QProcess::NormalExit || code != 0) {
                const QString said = QString::fromUtf8(process->readAll()).trimmed().left(400);
                return respond(Result::failure(QStringLiteral("pandoc 转换失败：%1").arg(said)));
            }
            QFile result(output);
            if (!result.open(QIODevice::ReadOnly))
                return respond(Result::failure(QStringLiteral("pandoc 没有写出文件")));
            writeResult(path, result.readAll(), replace, respond);
        });
        process->start(QStringLiteral("pandoc"),
                       pandocArguments(format, file, output, title, author, reference, filter, font, css));
    };
    if (format != QLatin1String("epub"))
        return start(QString(), QString());

    // An EPUB carries the serif face, cut down to the book's characters,
    // and the style that sets its text in it; without the face, the
    // reader's own fonts serve.
    const QString font = dir->filePath(QStringLiteral("NotoSerifSC-Regular.woff2"));
    const QString css = dir->filePath(QStringLiteral("book.css"));
    auto *watcher = new QFutureWatcher<bool>();
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, watcher, [watcher, start, font, css]() {
        const bool embedded = watcher->result();
        watcher->deleteLater();
        start(embedded ? font : QString(), embedded ? css : QString());
    });
    watcher->setFuture(QtConcurrent::run(exportPool(), [html, font, css]() {
        QString error;
        const std::optional<QByteArray> face = serifSubset(bookCharacters(html), &error);
        if (!face) {
            qWarning("export: the EPUB goes without its serif face: %s", qPrintable(error));
            return false;
        }
        QFile fontFile(font);
        if (!fontFile.open(QIODevice::WriteOnly) || fontFile.write(*face) != face->size())
            return false;
        return QFile::copy(QStringLiteral(":/export/book.css"), css);
    }));
}

}  // namespace

QStringList pandocArguments(const QString &format, const QString &input, const QString &output, const QString &title,
                            const QString &author, const QString &referenceDoc, const QString &filter,
                            const QString &embedFont, const QString &css)
{
    QStringList args = {QStringLiteral("--from=html"), QStringLiteral("--to=") + (format == QLatin1String("epub")
                                                                                     ? QStringLiteral("epub3")
                                                                                     : format),
                        QStringLiteral("--output=") + output, QStringLiteral("--metadata=lang:zh-CN")};
    // The book's HTML loads nothing from outside (its images are data), so
    // pandoc has nothing to fetch; its own sandbox would also keep it from
    // its built-in templates in the version Debian carries.
    if (!filter.isEmpty())
        args << QStringLiteral("--lua-filter=") + filter;
    if (!title.isEmpty())
        args << QStringLiteral("--metadata=title:") + title;
    if (!author.isEmpty())
        args << QStringLiteral("--metadata=author:") + author;
    if (format == QLatin1String("epub"))
        args << QStringLiteral("--toc") << QStringLiteral("--epub-chapter-level=1") << QStringLiteral("--mathml");
    if (!referenceDoc.isEmpty())
        args << QStringLiteral("--reference-doc=") + referenceDoc;
    if (!embedFont.isEmpty())
        args << QStringLiteral("--epub-embed-font=") + embedFont;
    if (!css.isEmpty())
        args << QStringLiteral("--css=") + css;
    args << input;
    return args;
}

/// An image file as a data address, or nothing when the file is not an image
/// or is larger than an export takes in.
std::optional<QString> imageAsData(const QString &path)
{
    constexpr qint64 kLargestImage = 32 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestImage)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QString type = QMimeDatabase().mimeTypeForFileNameAndData(path, bytes).name();
    if (!type.startsWith(QLatin1String("image/")))
        return std::nullopt;
    return QStringLiteral("data:%1;base64,%2").arg(type, QString::fromLatin1(bytes.toBase64()));
}

std::span<const ExportService::Operation> ExportService::operationTable()
{
    static const Operation table[] = {
        {"pdf", &ExportService::pdf},
        {"docx", &ExportService::docx},
        {"epub", &ExportService::epub},
        {"readImage", &ExportService::readImage},
        {"serifFont", &ExportService::serifFont},
    };
    return table;
}

void ExportService::readImage(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    QString error;
    const std::optional<QString> path = absolutePath(args, "path", &error);
    if (!path)
        return respond(Result::failure(args.failed() ? args.error() : error));
    auto *watcher = new QFutureWatcher<std::optional<QString>>();
    QObject::connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, watcher, [watcher, respond]() {
        const std::optional<QString> data = watcher->result();
        watcher->deleteLater();
        respond(data ? Result::success(*data) : Result::success());
    });
    watcher->setFuture(QtConcurrent::run([p = *path]() { return imageAsData(p); }));
}

void ExportService::serifFont(const QJsonObject &object, const Responder &respond)
{
    Args args(object);
    const std::optional<QString> text = args.string("text");
    if (args.failed())
        return respond(Result::failure(args.error()));
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>();
    QObject::connect(watcher, &QFutureWatcher<std::optional<QByteArray>>::finished, watcher, [watcher, respond]() {
        const std::optional<QByteArray> face = watcher->result();
        watcher->deleteLater();
        if (!face)
            return respond(Result::success());
        respond(Result::success(QStringLiteral("data:font/woff2;base64,") + QString::fromLatin1(face->toBase64())));
    });
    watcher->setFuture(QtConcurrent::run(exportPool(), [text = *text]() {
        QString error;
        std::optional<QByteArray> face = serifSubset(bookCharacters(text), &error);
        if (!face)
            qWarning("export: no serif face to carry: %s", qPrintable(error));
        return face;
    }));
}

void ExportService::pdf(const QJsonObject &object, const Responder &respond)
{
    book(object, QString(), respond);
}

void ExportService::docx(const QJsonObject &object, const Responder &respond)
{
    book(object, QStringLiteral("docx"), respond);
}

void ExportService::epub(const QJsonObject &object, const Responder &respond)
{
    book(object, QStringLiteral("epub"), respond);
}

void ExportService::book(const QJsonObject &object, const QString &pandocFormat, const Responder &respond)
{
    Args args(object);
    QString error;
    const std::optional<QString> html = args.string("html");
    const std::optional<bool> replace = args.optionalBoolean("replace", false);
    const std::optional<QString> path = absolutePath(args, "path", &error);
    if (!path || args.failed())
        return respond(Result::failure(args.failed() ? args.error() : error));
    if (pandocFormat.isEmpty())
        return printPdf(*html, *path, *replace, respond);
    runPandoc(pandocFormat, object, *html, *path, *replace, respond);
}

}  // namespace quillbox
