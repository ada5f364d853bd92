#ifndef QUILLBOX_SERVICES_EXPORTSERVICE_H
#define QUILLBOX_SERVICES_EXPORTSERVICE_H

#include "services/service.h"

#include <QStringList>

namespace quillbox {

/// The arguments pandoc gets to turn the book's HTML (`input`) into `output`
/// in the given format ("docx" or "epub"), with the book's title and author,
/// a reference document for the styles, the filter that makes footnotes,
/// and for an EPUB the font it carries and the style sheet that uses it.
QStringList pandocArguments(const QString &format, const QString &input, const QString &output, const QString &title,
                            const QString &author, const QString &referenceDoc, const QString &filter,
                            const QString &embedFont = QString(), const QString &css = QString());

/// Export of a rendered book (and `readImage`, an image beside a document as
/// a data address, and `serifFont`, the carried serif face cut down to a
/// text's characters as a data address, for the page to put in the book): printed to PDF by the web engine in a page of
/// its own (no script, nothing loaded from outside), or converted to DOCX and
/// EPUB by pandoc in a child process. The result is written crash-safe off
/// the window's thread, and never over an existing file unless `replace`.
class ExportService : public DeclaredService<ExportService> {
public:
    static constexpr char kName[] = "export";
    static std::span<const Operation> operationTable();

private:
    void pdf(const QJsonObject &args, const Responder &respond);
    void docx(const QJsonObject &args, const Responder &respond);
    void epub(const QJsonObject &args, const Responder &respond);
    /// The book at `html` written to `path`: printed to PDF when
    /// `pandocFormat` is empty, else converted by pandoc.
    void book(const QJsonObject &args, const QString &pandocFormat, const Responder &respond);
    void readImage(const QJsonObject &args, const Responder &respond);
    void serifFont(const QJsonObject &args, const Responder &respond);
};

}  // namespace quillbox

#endif
