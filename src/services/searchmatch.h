#ifndef QUILLBOX_SERVICES_SEARCHMATCH_H
#define QUILLBOX_SERVICES_SEARCHMATCH_H

#include <QList>
#include <QString>

namespace quillbox::search {

/// The text as the workspace search compares it: full-width and half-width
/// forms made one (Ａ = A, ？ = ?, the ideographic space = a space, half-width
/// katakana = katakana; Unicode's <wide> and <narrow> compatibility forms)
/// and letter case folded. Every UTF-16 unit maps to exactly one unit, so a
/// position in the folded text is the same position in the original.
QString fold(const QString &text);

/// One place a query was found.
struct Hit {
    qsizetype offset = 0;  ///< UTF-16 offset of the hit in the whole text
    qsizetype length = 0;
    int line = 0;          ///< 1-based line number
    QString before;        ///< up to a few words of its line before the hit
    QString match;         ///< the hit as the text spells it
    QString after;         ///< the rest of its line after the hit, cut short
};

struct Found {
    QList<Hit> hits;   ///< the first `maxHits` places, in text order
    int total = 0;     ///< every place, including those not listed
};

/// Places of `foldedQuery` (already folded) in `text`, never overlapping.
Found findAll(const QString &text, const QString &foldedQuery, int maxHits);

/// Context kept on each side of a hit, in UTF-16 units.
constexpr int kContextBefore = 24;
constexpr int kContextAfter = 60;

}  // namespace quillbox::search

#endif
