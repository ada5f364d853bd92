/*
 * Decodes, trims, counts and cuts text by Unicode characters, where QString itself works in UTF-16
 * units.
 */
#include "commands/unicodetext.h"

#include <QStringDecoder>

namespace quillbox::commands {

namespace {

bool isTrimmable(QChar c)
{
    // QChar::isSpace does not cover U+FEFF, so it is tested separately.
    return c.isSpace() || c == QChar(0xFEFF);
}

}  // namespace

QString decodeUtf8(const QByteArray &bytes)
{
    // A leading byte-order mark is kept as text, like any other character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                    | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString trimUnicode(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

qsizetype codePointCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count) {
        // A surrogate pair is stepped over as one, so "a" plus a paired emoji is 3 units but 2
        // code points; a lone surrogate counts as one.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    }
    return count;
}

QString leftCodePoints(const QString &text, qsizetype count)
{
    qsizetype i = 0;
    // Steps exactly as codePointCount does, so the two agree on lengths; a count beyond the end
    // returns the whole text.
    for (qsizetype taken = 0; taken < count && i < text.size(); ++taken) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
    }
    return text.left(i);
}

}  // namespace quillbox::commands
