// A model's event stream read by the shell: whatever the reads cut (inside
// "data:", between "\r" and "\n", inside a character), the answer and the
// reasoning come out the same, in order, with how the stream ended.
#include "services/modelevents.h"

#include <gtest/gtest.h>

using namespace quillbox;

namespace {

// Pastes `choice` unchanged into the `choices` list and ends the event with a blank line. Nothing
// is escaped or checked, so text holding `},{` puts two choices in one event, as the case about
// the first choice does.
QByteArray event(const QByteArray &choice)
{
    return "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[" + choice + "]}\n\n";
}

// `text` is JSON source: a quote or line break must arrive already escaped, and raw bytes such as
// \xFF pass through untouched, which the escape and bad UTF-8 cases depend on. The null
// finish_reason must not count as an end.
QByteArray answer(const QByteArray &text)
{
    return event("{\"index\":0,\"delta\":{\"content\":\"" + text + "\"},\"finish_reason\":null}");
}

QByteArray reasoning(const QByteArray &text)
{
    return event("{\"index\":0,\"delta\":{\"reasoning_content\":\"" + text + "\"}}");
}

// The empty delta adds no text, so the event carries just the reason: kStop alone gives
// End::Finished, kStop followed by kDone gives End::Done.
const QByteArray kStop = event("{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}");
const QByteArray kDone = "data: [DONE]\n\n";

// How the reader's flags should stand at the end: Done wants done() and finished() both true,
// Finished wants finished() alone, CutOff wants neither. A bare [DONE] is thus enough for
// finished(), with an empty finish reason.
enum class End { Done, Finished, CutOff };

struct Case {
    const char *name;
    QByteArray body;
    QStringList runs;  // answer, reasoning, answer, … as ModelText gathers them
    End end;
    QString finishReason;
};

QList<Case> cases()
{
    const QString fffd(QChar(0xFFFD));
    // Even places in a run list are answer and odd ones reasoning, so a stream that opens with
    // reasoning expects an empty first run. In the bad UTF-8 case \xFF gives one U+FFFD and the
    // broken-off E4 BD gives one as well; its literal is split because the `b` after \xFF would
    // otherwise be taken as another digit of the escape.
    return {
        {"answer, then [DONE]", answer("你好") + answer("，世界") + kDone, {"你好，世界"}, End::Done, {}},
        {"reasoning, then the answer, then a finish_reason and [DONE]",
         reasoning("先想") + reasoning("一想") + answer("答案😀") + kStop + kDone, {"", "先想一想", "答案😀"}, End::Done, "stop"},
        {"both in one event: the reasoning first",
         event("{\"delta\":{\"content\":\"答\",\"reasoning_content\":\"想\"}}") + kDone, {"", "想", "答"}, End::Done, {}},
        {"runs alternate in stream order",
         answer("a") + reasoning("b") + answer("c") + kDone, {"a", "b", "c"}, End::Done, {}},
        {"CRLF line ends", QByteArray(answer("行一") + kStop + kDone).replace("\n", "\r\n"), {"行一"}, End::Done, "stop"},
        {"comments, event names, ids and retry lines are skipped",
         ": keep-alive\n\nevent: message\nid: 7\nretry: 100\n" + answer("正文") + ":\n" + kDone, {"正文"}, End::Done, {}},
        {"[DONE] without a blank, and with white space around it",
         answer("x") + "data:[DONE]\n", {"x"}, End::Done, {}},
        {"[DONE] trimmed of full-width and no-break spaces",
         answer("x") + "data:\xE3\x80\x80[DONE]\xC2\xA0\r\n", {"x"}, End::Done, {}},
        {"nothing is read after [DONE]", answer("before") + kDone + answer("after") + kStop, {"before"}, End::Done, {}},
        {"events without choices, or with nothing to read, are skipped",
         "data: {\"usage\":{\"total_tokens\":5}}\n\n"
         "data: {\"error\":{\"message\":\"overloaded\"}}\n\n"
         "data: {\"choices\":[]}\n\ndata: {\"choices\":{}}\n\ndata: {\"choices\":[1]}\n\n"
         "data: [1,2]\n\ndata: not json\n\ndata:\n\ndata:   \n\n"
             + event("{\"delta\":{\"content\":\"\",\"reasoning_content\":null}}")
             + event("{\"delta\":{\"content\":5}}") + event("{\"delta\":[\"content\"]}") + answer("留下") + kDone,
         {"留下"}, End::Done, {}},
        {"only the first choice counts", event("{\"delta\":{\"content\":\"一\"}},{\"delta\":{\"content\":\"二\"}}") + kDone,
         {"一"}, End::Done, {}},
        {"an answer in the non-streaming shape", event("{\"message\":{\"role\":\"assistant\",\"content\":\"整段\"},\"finish_reason\":\"stop\"}"),
         {"整段"}, End::Finished, "stop"},
        {"a finish_reason without [DONE] ends it for real", answer("完") + kStop, {"完"}, End::Finished, "stop"},
        {"a finish_reason of length", answer("截") + event("{\"delta\":{},\"finish_reason\":\"length\"}"), {"截"}, End::Finished, "length"},
        // should not count as finished: the body stops before [DONE] or a finish_reason
        {"cut off between events", answer("半") + answer("截"), {"半截"}, End::CutOff, {}},
        {"cut off inside a line: the unfinished line is dropped", answer("整") + "data: {\"choices\":[{\"delta\":{\"content\":\"丢", {"整"}, End::CutOff, {}},
        {"a last line without its line break is dropped", answer("a") + "data: [DONE]", {"a"}, End::CutOff, {}},
        {"escapes, and a surrogate pair sent as two events", answer("\\\"引\\\"\\n\\u4f60") + answer("\\ud83d") + answer("\\ude00") + kDone,
         {"\"引\"\n你😀"}, End::Done, {}},
        {"think tags stay in the answer", answer("<think>想</think>答") + kDone, {"<think>想</think>答"}, End::Done, {}},
        {"bytes that are not UTF-8 become U+FFFD", answer("a\xFF" "b\xE4\xBD") + kDone, {"a" + fffd + "b" + fffd}, End::Done, {}},
        {"a byte-order mark opens the stream", "\xEF\xBB\xBF" + answer("首") + kDone, {"首"}, End::Done, {}},
        {"a byte-order mark elsewhere spoils its line", answer("a") + "\xEF\xBB\xBF" + answer("b") + kDone, {"a"}, End::Done, {}},
        {"\"data\" must start the line, as written", " data: [DONE]\nDATA: [DONE]\ndata : [DONE]\n" + answer("z"),
         {"z"}, End::CutOff, {}},
    };
}

struct Read {
    QStringList runs;
    bool done;
    bool finished;
    QString finishReason;
};

/// Reads `body` in the reads `cuts` make; the text is taken after each read,
/// as the shell takes it for each message, and joined again.
Read readCut(const QByteArray &body, QList<qsizetype> cuts)
{
    ModelEvents events;
    ModelText all;
    qsizetype from = 0;
    // The end of the body is the last cut, so an empty list gives a single read of everything. The
    // cuts must rise and lie within the body, or sliced() gets a range outside it.
    cuts.append(body.size());
    for (qsizetype to : cuts) {
        ModelText batch;
        events.read(QByteArrayView(body).sliced(from, to - from), batch);
        const QStringList runs = batch.take();
        // When two reads both bring reasoning, each batch starts with an empty answer. That empty
        // text must not break the run: {"", "先"} and {"", "想"} have to join as {"", "先想"}, not as
        // four runs.
        for (qsizetype i = 0; i < runs.size(); ++i)
            all.add(i % 2 == 1, runs.at(i));
        from = to;
    }
    return {all.take(), events.done(), events.finished(), events.finishReason()};
}

}  // namespace

TEST(ModelEvents, AnyCutOfTheReadsGivesTheSameTextAndEnd)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // The inner braces are one empty list of cuts: the whole body in a single read.
        std::vector<QList<qsizetype>> splits{{}};
        QList<qsizetype> everyByte;
        // A body of n bytes gives n - 1 single cuts, one at each inner position, so cuts fall
        // inside multi-byte characters and between \r and \n. With the uncut and the byte-by-byte
        // reads that makes n + 1 ways to read it.
        for (qsizetype k = 1; k < c.body.size(); ++k) {
            splits.push_back({k});
            everyByte.append(k);
        }
        splits.push_back(everyByte);
        for (const QList<qsizetype> &cuts : splits) {
            const Read read = readCut(c.body, cuts);
            ASSERT_EQ(read.runs, c.runs) << "cut at " << (cuts.size() == 1 ? cuts[0] : -1);
            ASSERT_EQ(read.done, c.end == End::Done);
            ASSERT_EQ(read.finished, c.end != End::CutOff);
            ASSERT_EQ(read.finishReason, c.finishReason);
        }
    }
}

TEST(ModelEvents, ALineBeyondTheCapEndsTheStream)
{
    ModelEvents events;
    ModelText text;
    events.read(answer("前"), text);
    const QByteArray block(8 * 1024 * 1024, 'x');
    // Opens a line that gets no line break, so the eight blocks of 8 MiB below pile up on it to
    // more than 64 MiB.
    events.read("data: {\"choices\":[{\"delta\":{\"content\":\"", text);
    for (int i = 0; i < 8; ++i)
        events.read(block, text);
    EXPECT_TRUE(events.tooLong());
    // Closes the string and the line, then sends a well-formed answer and [DONE]. None of it may
    // be read: the text stays at what came before the long line, and done() and finished() stay
    // false, so tooLong() is what tells this end from a plain cut-off.
    events.read("\"}}]}\n\n" + answer("后") + kDone, text);
    EXPECT_EQ(text.take(), QStringList{"前"});
    EXPECT_FALSE(events.done());
    EXPECT_FALSE(events.finished());
}

TEST(ModelEvents, ALongLineUnderTheCapIsRead)
{
    const QByteArray text(3 * 1024 * 1024, 'y');
    ModelEvents events;
    ModelText out;
    const QByteArray body = answer(text) + kDone;
    // 3 MiB in pieces of 4096 bytes is 768 full reads; the JSON around the text and the [DONE]
    // line spill into a 769th, shorter one, which qMin keeps within the body.
    for (qsizetype at = 0; at < body.size(); at += 4096)
        events.read(QByteArrayView(body).sliced(at, qMin<qsizetype>(4096, body.size() - at)), out);
    EXPECT_EQ(out.units(), text.size());
    EXPECT_EQ(out.take(), QStringList{QString::fromLatin1(text)});
    EXPECT_TRUE(events.done());
}

TEST(ModelText, MessagesKeepTheOrderTheKindsAndWholeCharacters)
{
    struct Cut {
        const char *name;
        QStringList runs;
        // The most UTF-16 units one message may hold, counted over all its runs together.
        qsizetype units;
    };
    // One character but two UTF-16 units. With a limit of 5 a plain cut would fall inside the
    // third pair, so a message has room for two pairs, 4 units; with a limit of 1 not even one
    // pair fits.
    const QString emoji = QStringLiteral("😀");
    const QList<Cut> cuts{
        {"one short run", {"短"}, 8},
        {"reasoning first", {"", "想想", "答"}, 8},
        {"a long answer", {QString(20, QChar(u'字'))}, 8},
        {"a long reasoning then answer", {"", QString(19, QChar(u'想')), QString(9, QChar(u'答'))}, 8},
        {"surrogate pairs on every boundary", {emoji.repeated(9), emoji.repeated(5)}, 5},
        {"a pair longer than the piece", {emoji.repeated(3)}, 1},
    };
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.name);
        const QList<QStringList> messages = ModelText::cut(c.runs, c.units);
        ModelText joined;
        for (const QStringList &message : messages) {
            qsizetype size = 0;
            for (qsizetype i = 0; i < message.size(); ++i) {
                const QString &run = message.at(i);
                size += run.size();
                if (!run.isEmpty()) {
                    // A run starting with a low surrogate or ending with a high one would mean
                    // that a pair was split between messages.
                    EXPECT_FALSE(run.front().isLowSurrogate());
                    EXPECT_FALSE(run.back().isHighSurrogate());
                }
                joined.add(i % 2 == 1, run);
            }
            // Since a pair stays whole, a limit of 1 gives way to 2.
            EXPECT_LE(size, qMax<qsizetype>(c.units, 2));
        }
        // Joined again, the messages must give back the same runs, with the empty first run where
        // reasoning leads and no extra run where a message ended.
        EXPECT_EQ(joined.take(), c.runs);
    }
}

namespace quillbox {
// Lives in namespace quillbox because GoogleTest finds PrintTo through the argument's own
// namespace; a failed comparison then shows the four texts rather than raw bytes.
void PrintTo(const ModelChunk &c, std::ostream *os)
{
    *os << "{" << c.reasoning.toStdString() << " | " << c.content.toStdString() << " | " << c.message.toStdString() << " | "
        << c.finishReason.toStdString() << "}";
}
}  // namespace quillbox

// parseChunk() is the measure and must give `chunk` for each row. scanChunk() may give up by
// returning no value, but where it does answer, its answer must equal the parser's.
TEST(ModelChunk, TheScannerReadsWhatTheParserReadsOrLeavesItToIt)
{
    struct Case {
        const char *name;
        QByteArray json;
        bool scanned;  // the scanner is sure of it
        ModelChunk chunk;
    };
    const auto texts = [](QString reasoning, QString content, QString message, QString reason) {
        return ModelChunk{reasoning, content, message, reason};
    };
    const Case cases[] = {
        {"a provider's delta", R"({"id":"c1","object":"chat.completion.chunk","created":1734500000,"model":"m","choices":[{"index":0,"delta":{"content":"答"},"finish_reason":null}]})",
         true, texts({}, "答", {}, {})},
        {"reasoning and answer, role, blanks", " {\"choices\" : [ { \"delta\" : {\"role\":\"assistant\", \"reasoning_content\":\"想\",\"content\":\"答\"} } ] }\t",
         true, texts("想", "答", {}, {})},
        {"a whole message and its end", R"({"choices":[{"message":{"role":"assistant","content":"整"},"finish_reason":"length"}]})",
         true, texts({}, {}, "整", "length")},
        {"escapes", R"({"choices":[{"delta":{"content":"a\"b\\c\/d\n\t\u4e2d\u00e9\b\f\r"}}]})",
         true, texts({}, QString::fromUtf8("a\"b\\c/d\n\t中é\b\f\r"), {}, {})},
        {"keys spelled with escapes", R"({"ch\u006fices":[{"delta":{"c\u006fntent":"答"}}]})", true, texts({}, "答", {}, {})},
        {"numbers, literals and nesting elsewhere", R"({"usage":{"a":[1,-0.5,0,true,false,null,{"b":[[]]}]},"choices":[{"index":0,"logprobs":null,"delta":{"content":"答"}},{"delta":{"content":"别的"}}]})",
         true, texts({}, "答", {}, {})},
        {"no choices", R"({"usage":{"total_tokens":3}})", true, {}},
        {"empty choices", R"({"choices":[]})", true, {}},
        {"choices not a list", R"({"choices":{"delta":{"content":"答"}}})", true, {}},
        {"a first choice that is no object", R"({"choices":[1,{"delta":{"content":"答"}}]})", true, {}},
        {"texts that are no strings", R"({"choices":[{"delta":{"content":null,"reasoning_content":7},"message":"x","finish_reason":false}]})", true, {}},
        {"reasoning inside a message is not read", R"({"choices":[{"message":{"reasoning_content":"想","content":"整"}}]})", true, texts({}, {}, "整", {})},
        {"an escaped surrogate pair", R"({"choices":[{"delta":{"content":"\ud83d\ude00"}}]})", false, texts({}, QString::fromUtf8("😀"), {}, {})},
        {"a key looked for twice", R"({"choices":[{"delta":{"content":"甲","content":"乙"}}]})", false, texts({}, "乙", {}, {})},
        {"a number with an exponent", R"({"created":1e3,"choices":[{"delta":{"content":"答"}}]})", false, texts({}, "答", {}, {})},
        {"a trailing comma", R"({"choices":[{"delta":{"content":"答"}},]})", false, {}},
        {"cut short", R"({"choices":[{"delta":{"content":"答"})", false, {}},
        // the parser takes a raw control character inside a string; the scanner leaves it to it
        {"a raw line break in a string", "{\"choices\":[{\"delta\":{\"content\":\"a\nb\"}}]}", false, texts({}, "a\nb", {}, {})},
        {"text after the object", R"({"choices":[]} x)", false, {}},
        {"a list at the top", R"([{"choices":[{"delta":{"content":"答"}}]}])", false, {}},
        {"deep nesting elsewhere", "{\"x\":" + QByteArray(40, '[') + QByteArray(40, ']') + ",\"choices\":[{\"delta\":{\"content\":\"答\"}}]}",
         false, texts({}, "答", {}, {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ModelChunk> scanned = ModelEvents::scanChunk(c.json);
        const ModelChunk parsed = ModelEvents::parseChunk(c.json);
        // Giving up too often would not change any text, because the parser would still read it,
        // so how sure the scanner is gets its own check.
        EXPECT_EQ(scanned.has_value(), c.scanned);
        EXPECT_EQ(parsed, c.chunk);
        if (scanned)
            EXPECT_EQ(*scanned, parsed);
    }
}
