// The HTTP body's bytes turned into text pieces for the page: however the
// reads cut the bytes, the pieces join to what decoding the whole body gives,
// no piece holds half a character, and bytes that are not UTF-8 become U+FFFD.
#include "services/utf8pieces.h"

#include <gtest/gtest.h>

using namespace quillbox;

namespace {

struct Case {
    const char *name;
    QByteArray bytes;
    QString whole;  // the text the whole body stands for
};

const QString kReplacement(QChar(0xFFFD));

// The expected texts are what the web engine's TextDecoder gives for these bytes.
QList<Case> cases()
{
    return {
        {"ASCII event lines", QByteArray("data: {\"a\":1}\n\n"), QStringLiteral("data: {\"a\":1}\n\n")},
        {"two-, three- and four-byte characters", QByteArray("é你好😀!"), QStringLiteral("é你好😀!")},
        {"a byte that never starts a character", QByteArray("a\xFF" "b"), QStringLiteral("a") + kReplacement + QStringLiteral("b")},
        {"a character missing its last byte, then text", QByteArray("\xE4\xBD" "A你"), kReplacement + QStringLiteral("A你")},
        {"an encoded surrogate half", QByteArray("\xED\xA0\x80z"), kReplacement + kReplacement + kReplacement + QStringLiteral("z")},
        {"an overlong form", QByteArray("\xC0\xAF" "\xE0\x80\xAF"), kReplacement.repeated(5)},
        {"beyond U+10FFFF", QByteArray("\xF4\x90\x80\x80"), kReplacement.repeated(4)},
        {"a stray continuation byte", QByteArray("x\x80y"), QStringLiteral("x") + kReplacement + QStringLiteral("y")},
        // should fail to be a character: the body ends inside one
        {"the body ends inside a character", QByteArray("好\xF0\x9F\x98"), QStringLiteral("好") + kReplacement},
    };
}

/// Feeds `bytes` cut at `cuts` and returns the pieces, the last from finish().
QStringList feed(const QByteArray &bytes, QList<qsizetype> cuts)
{
    Utf8Pieces text;
    QStringList pieces;
    qsizetype from = 0;
    cuts.append(bytes.size());
    for (qsizetype to : cuts) {
        pieces.append(text.take(bytes.mid(from, to - from)));
        from = to;
    }
    pieces.append(text.finish());
    return pieces;
}

bool holdsHalfACharacter(const QString &piece)
{
    return !piece.isEmpty() && (piece.front().isLowSurrogate() || piece.back().isHighSurrogate());
}

}  // namespace

TEST(Utf8Pieces, AnyCutOfTheReadsJoinsToTheWholeText)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        for (qsizetype i = 0; i <= c.bytes.size(); ++i) {
            for (qsizetype j = i; j <= c.bytes.size(); ++j) {
                const QStringList pieces = feed(c.bytes, {i, j});
                EXPECT_EQ(pieces.join(QString()), c.whole) << "cut at " << i << " and " << j;
                for (const QString &piece : pieces)
                    EXPECT_FALSE(holdsHalfACharacter(piece)) << "cut at " << i << " and " << j;
            }
        }
    }
}

TEST(Utf8Pieces, ACharacterCutByAReadArrivesWithItsLastByte)
{
    const QByteArray bytes("a😀b");  // the emoji is bytes 1..4
    EXPECT_EQ(feed(bytes, {2, 3}), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("😀b"), QString()}));
    EXPECT_EQ(feed(bytes, {1, 5}), (QStringList{QStringLiteral("a"), QStringLiteral("😀"), QStringLiteral("b"), QString()}));
}

TEST(Utf8Pieces, CuttingTextForThePageKeepsSurrogatePairsTogether)
{
    const QString text = QStringLiteral("😀a😀😀bc你");
    for (qsizetype units = 1; units <= text.size() + 1; ++units) {
        const QStringList pieces = Utf8Pieces::cut(text, units);
        EXPECT_EQ(pieces.join(QString()), text) << units;
        for (const QString &piece : pieces) {
            EXPECT_FALSE(holdsHalfACharacter(piece)) << units;
            EXPECT_LE(piece.size(), qMax<qsizetype>(units, 2)) << units;
        }
    }
    EXPECT_TRUE(Utf8Pieces::cut(QString(), 4).isEmpty());
}
