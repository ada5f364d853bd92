#ifndef QUILLBOX_SERVICES_UTF8PIECES_H
#define QUILLBOX_SERVICES_UTF8PIECES_H

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace quillbox {

/// Turns a byte stream that arrives in arbitrary reads into text, decoding
/// UTF-8 as the web engine's TextDecoder does. A character cut by a read is
/// held back until its last bytes come, so the texts taken one after another
/// always join to what decoding the whole stream at once gives; bytes that
/// are not UTF-8 become U+FFFD (one for each maximal invalid part).
class Utf8Pieces {
public:
    /// The text of `bytes` and what was held back before them, up to the last complete character.
    QString take(const QByteArray &bytes);
    /// What is still held back (an unfinished character at the end of the stream), as U+FFFD.
    QString finish();

    /// `text` cut into pieces of at most `units` UTF-16 units each, never
    /// between the two halves of a surrogate pair.
    static QStringList cut(const QString &text, qsizetype units);

private:
    char32_t m_code = 0;     // the bits of the character being read
    int m_needed = 0;        // its bytes after the first
    int m_seen = 0;          // of which this many have come
    unsigned char m_lower = 0x80;  // the range the next byte must be in
    unsigned char m_upper = 0xBF;
};

}  // namespace quillbox

#endif
