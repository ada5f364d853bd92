#ifndef QUILLBOX_COMMANDS_UNICODETEXT_H
#define QUILLBOX_COMMANDS_UNICODETEXT_H

#include <QByteArray>
#include <QString>

namespace quillbox::commands {

/// Decodes UTF-8, turning every invalid sequence into U+FFFD.
QString decodeUtf8(const QByteArray &bytes);

/// Removes white space from both ends in the full Unicode sense, U+3000,
/// no-break spaces and U+FEFF included.
QString trimUnicode(const QString &text);

/// Number of Unicode code points in `text` (a surrogate pair counts one).
qsizetype codePointCount(const QString &text);

/// The first `count` code points of `text`; never splits a surrogate pair.
QString leftCodePoints(const QString &text, qsizetype count);

}  // namespace quillbox::commands

#endif
