// The workspace search's matching rules (letter case and character width
// folded, positions kept) and the service around them: files in the order
// given, name matches, unreadable files passed over, bad requests refused.
#include "services/searchmatch.h"
#include "services/searchservice.h"

#include "test_app.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace quillbox;

namespace {

struct MatchCase {
    const char *name;
    const char *text;
    const char *query;
    int total;           // places found
    const char *first;   // the first hit as the text spells it ("" when none)
};

// `first` is the text's own spelling, so the query `abc` is answered with `ＡＢＣ`. In `aaaa` the
// query `aa` is found at 0 and 2 but not at 1, because places already used by a hit are not used
// again.
const MatchCase kMatchCases[] = {
    {"latin case is ignored", "Hello HELLO hello", "hello", 3, "Hello"},
    {"query case is ignored too", "markdown", "MarkDown", 1, "markdown"},
    {"full-width letters equal half-width", "ＡＢＣ abc", "abc", 2, "ＡＢＣ"},
    {"full-width query finds half-width text", "what? really?", "？", 2, "?"},
    {"half-width query finds full-width punctuation", "真的？是的?", "?", 2, "？"},
    {"full-width digits", "第１２章 第12章", "12", 2, "１２"},
    {"ideographic space equals a space", "春　眠 不觉", "春 眠", 1, "春　眠"},
    {"half-width katakana equal katakana", "ｶﾀｶﾅ カタカナ", "カタカナ", 2, "ｶﾀｶﾅ"},
    {"non-latin case folds as well", "ΑΒΓ αβγ", "αβγ", 2, "ΑΒΓ"},
    {"Chinese matches exactly", "读书笔记，读书", "读书", 2, "读书"},
    {"simplified and traditional stay apart", "讀書", "读书", 0, ""},
    {"hits never overlap", "aaaa", "aa", 2, "aa"},
    {"emoji", "今天😀开心😀", "😀", 2, "😀"},
    {"nothing found", "春眠不觉晓", "秋", 0, ""},
};

void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

class MatchRules : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchRules, FindsWhatTheRulesSay)
{
    const MatchCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    // The query is folded by the caller, while the text goes in as it is, so that offsets and
    // matches refer to the original. The limit of 20 lies above the largest total in the table, 3,
    // so it cuts no list short.
    const search::Found found = search::findAll(text, search::fold(QString::fromUtf8(c.query)), 20);
    EXPECT_EQ(found.total, c.total);
    if (c.total > 0) {
        ASSERT_FALSE(found.hits.isEmpty());
        const search::Hit &hit = found.hits.first();
        EXPECT_EQ(hit.match, QString::fromUtf8(c.first));
        // The offset points at the hit in the original text.
        EXPECT_EQ(text.mid(hit.offset, hit.length), hit.match);
    }
}

INSTANTIATE_TEST_SUITE_P(Search, MatchRules, testing::ValuesIn(kMatchCases),
                         [](const testing::TestParamInfo<MatchCase> &info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so `latin case is ignored` becomes `latin_case_is_ignored`. Two
                             // rows must not differ in spaces or punctuation alone.
                             std::string name;
                             // The cast matters because isalnum() is undefined for negative char
                             // values.
                             for (const char *p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(SearchHits, GiveLineAndContextAndStopListingAtTheLimit)
{
    QString text = QStringLiteral("标题\r\n\n第一行没有\n");
    text += QStringLiteral("这是一段很长很长的文字，前面有许多许多许多许多许多许多许多的字，然后才是目标词，后面还有");
    text += QString(100, u'尾') + u'\n';
    for (int i = 0; i < 30; ++i)
        text += QStringLiteral("目标词\n");
    const search::Found found = search::findAll(text, search::fold(QStringLiteral("目标词")), 5);
    // Counting goes on after the list is full: 31 found, 5 listed.
    EXPECT_EQ(found.total, 31);
    ASSERT_EQ(found.hits.size(), 5);
    const search::Hit &first = found.hits.first();
    EXPECT_EQ(first.line, 4);
    EXPECT_EQ(first.before.size(), search::kContextBefore);
    EXPECT_TRUE(first.before.endsWith(QStringLiteral("然后才是")));
    EXPECT_EQ(first.after.size(), search::kContextAfter);
    EXPECT_TRUE(first.after.startsWith(QStringLiteral("，后面还有尾")));
    EXPECT_EQ(found.hits.at(1).line, 5);
    // This hit fills its line, and context stops at the line's ends, so both sides are empty
    // although the neighbouring lines hold text.
    EXPECT_EQ(found.hits.at(1).before, QString());
    EXPECT_EQ(found.hits.at(1).after, QString());
}

// Turns the service's callback into a plain return value. Callers run ensureApp() first, as
// processEvents() needs an application object.
Result ask(SearchService &service, const QJsonObject &args)
{
    std::optional<Result> answer;
    service.handle(QStringLiteral("findInFiles"), args, [&](const Result &r) { answer = r; });
    QDeadlineTimer deadline(30000);
    // Handles this thread's events while waiting, so that an answer delivered through the event
    // queue can arrive; a plain blocking wait would hold it back. After 30 seconds the wait ends
    // in a failed Result.
    while (!answer && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return answer.value_or(Result::failure(QStringLiteral("no answer")));
}

TEST(SearchService, AnswersFilesInTheOrderGivenWithNameMatches)
{
    ensureApp();
    QTemporaryDir dir;
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    const QString z = put(QStringLiteral("z.md"), "Quill 在 z\n");
    const QString a = put(QStringLiteral("a.md"), "no\nquill here and QUILL there\n");
    const QString named = put(QStringLiteral("Quill笔记.md"), "nothing\n");
    // The length 8 covers `quill ` and two bytes that are not UTF-8. The file holds the word
    // searched for, so it would show up in the answer if it were not passed over.
    const QString binary = put(QStringLiteral("bad.md"), QByteArray("quill \xff\xfe", 8));
    const QString none = put(QStringLiteral("none.md"), "nothing\n");
    QThreadPool pool;
    SearchService service(&pool);
    // z.md stands before a.md so that an answer sorted by name would fail. Three of the six paths
    // are left out: none.md has no match, bad.md is not valid text and missing.md does not exist.
    const QJsonArray paths{z, none, binary, a, named, dir.filePath(QStringLiteral("missing.md"))};
    const Result result = ask(service, {{"paths", paths}, {"query", QStringLiteral("ＱＵＩＬＬ")}});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    const QJsonArray files = result.value.toArray();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0][QLatin1String("path")].toString(), z);
    EXPECT_EQ(files[1][QLatin1String("path")].toString(), a);
    EXPECT_EQ(files[1][QLatin1String("total")].toInt(), 2);
    const QJsonObject hit = files[1][QLatin1String("hits")][1].toObject();
    EXPECT_EQ(hit[QLatin1String("line")].toInt(), 2);
    EXPECT_EQ(hit[QLatin1String("match")].toString(), QStringLiteral("QUILL"));
    EXPECT_EQ(hit[QLatin1String("before")].toString(), QStringLiteral("quill here and "));
    EXPECT_EQ(files[2][QLatin1String("path")].toString(), named);
    EXPECT_TRUE(files[2][QLatin1String("nameMatch")].toBool());
    EXPECT_EQ(files[2][QLatin1String("total")].toInt(), 0);
}

TEST(SearchService, RefusesBadRequests)
{
    ensureApp();
    QThreadPool pool;
    SearchService service(&pool);
    QJsonArray tooMany;
    // Counting with `<=` makes one path more than the limit.
    for (int i = 0; i <= SearchService::kMaxPaths; ++i)
        tooMany.append(QStringLiteral("/tmp/%1.md").arg(i));
    // Each row breaks one rule and is well formed otherwise, so that a refusal points to that
    // rule.
    const struct {
        const char *name;
        QJsonObject args;
    } cases[] = {
        {"relative path", {{"paths", QJsonArray{"notes/a.md"}}, {"query", "a"}}},
        {"paths not a list", {{"paths", "/tmp/a.md"}, {"query", "a"}}},
        {"too many paths", {{"paths", tooMany}, {"query", "a"}}},
        {"blank query", {{"paths", QJsonArray{"/tmp/a.md"}}, {"query", "  "}}},
        {"query too long", {{"paths", QJsonArray{"/tmp/a.md"}}, {"query", QString(201, u'x')}}},
        {"no query", {{"paths", QJsonArray{"/tmp/a.md"}}}},
    };
    for (const auto &c : cases) {
        const Result result = ask(service, c.args);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
    }
}

}  // namespace
