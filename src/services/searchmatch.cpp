/*
 * Finds a query in a text regardless of case and of full or half width, and returns each hit with
 * its line and surroundings. fold() maps every UTF-16 unit to exactly one unit, so an offset in
 * the folded text is valid in the original. findAll() folds the text itself but expects a query
 * already folded.
 */
#include "services/searchmatch.h"

namespace quillbox::search {

namespace {

char16_t foldUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? unit + 0x20 : unit;
    const QChar c(unit);
    if (c.isSurrogate())
        return unit;
    const QChar::Decomposition tag = c.decompositionTag();
    // Full-width U+FF21 decomposes to "A" and so folds to "a"; longer decompositions are skipped
    // to keep the length.
    if (tag == QChar::Wide || tag == QChar::Narrow) {
        const QString plain = c.decomposition();
        if (plain.size() == 1)
            return QChar::toCaseFolded(plain.at(0).unicode());
    }
    return QChar::toCaseFolded(unit);
}

}  // namespace

QString fold(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = foldUnit(in[i]);
    return folded;
}

Found findAll(const QString &text, const QString &foldedQuery, int maxHits)
{
    Found found;
    if (foldedQuery.isEmpty())
        return found;
    const QString folded = fold(text);
    qsizetype counted = 0;  // newlines counted up to here
    int line = 1;
    qsizetype lineStart = 0;
    for (qsizetype at = folded.indexOf(foldedQuery); at >= 0;
         at = folded.indexOf(foldedQuery, at + foldedQuery.size())) {
        // Hits past maxHits still count towards the total. Matches don't overlap: "aa" in "aaaa"
        // gives 2.
        ++found.total;
        if (found.hits.size() >= maxHits)
            continue;
        // Continues from the previous hit, so each newline is counted once.
        for (; counted < at; ++counted) {
            if (text.at(counted) == u'\n') {
                ++line;
                lineStart = counted + 1;
            }
        }
        qsizetype lineEnd = text.indexOf(u'\n', at + foldedQuery.size());
        if (lineEnd < 0)
            lineEnd = text.size();
        const qsizetype from = std::max(lineStart, at - kContextBefore);
        const qsizetype to = std::min(lineEnd, at + foldedQuery.size() + kContextAfter);
        Hit hit;
        hit.offset = at;
        hit.length = foldedQuery.size();
        hit.line = line;
        hit.before = text.mid(from, at - from);
        hit.match = text.mid(at, foldedQuery.size());
        hit.after = text.mid(at + foldedQuery.size(), to - at - foldedQuery.size());
        // The line ends before "\n", so a CRLF text would leave its "\r" here.
        if (hit.after.endsWith(u'\r'))
            hit.after.chop(1);
        found.hits.append(hit);
    }
    return found;
}

}  // namespace quillbox::search
