// The signed-update service's readers and rules: semantic versions, the
// minisign public-key and signature files with real signatures made by the
// minisign tool, the update manifest, and replacing an installed tree.
#include "services/updaterinstall.h"
#include "services/updatermanifest.h"
#include "services/updatersignature.h"
#include "services/updaterversion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace quillbox;

namespace {

// Returns "" when the file cannot be opened, because readAll on an unopened QFile yields no bytes.
// A missing marker or readme then shows up as a failed comparison in the calling test, not as a
// crash.
std::string text(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

// Creates the missing parent folders and truncates a file that is already there. It must return
// void because ASSERT_TRUE expands to a plain return. A failed open is recorded and ends only this
// helper, so the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The execute bit is added to the permissions the file was created with, so the read and write
    // bits stay as they were.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// Runs a tool to its end and reports a failure without stopping the test, so callers may ignore
// the result. Standard error is merged into standard output so that the failure message holds what
// the tool complained about. An empty `dir` keeps the current working directory.
bool runTool(const QString &program, const QStringList &args, const QString &dir = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The order matters: the exit status means something only once the process has finished, and
    // the exit code only after a normal exit. A tool that is not installed, crashes, or runs
    // longer than 60 seconds therefore counts as failed.
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAll().toStdString();
    return ok;
}

/// A minisign key pair made for this test run, never kept.
struct KeyPair {
    // Paths of the two key files, not the keys themselves; they stay usable only while the
    // QTemporaryDir given to makeKey exists.
    QString pub, sec;
};

// The flag -W makes a secret key without a password, so neither this call nor a later signing
// stops to ask for one. The flag -f lets minisign overwrite key files of the same name.
KeyPair makeKey(const QTemporaryDir &dir, const QString &name)
{
    KeyPair k{dir.filePath(name + ".pub"), dir.filePath(name + ".key")};
    runTool("minisign", {"-G", "-W", "-f", "-p", k.pub, "-s", k.sec});
    return k;
}

/// Signs `file` and returns the signature file's text.
std::string sign(const KeyPair &key, const QString &file, bool legacy, const QString &trusted = "release 0.21.0")
{
    // The signature path is derived from `file`, so signing the same file again overwrites the
    // earlier signature. Callers rely on the returned text, which is read before the next call can
    // replace it.
    QStringList args{"-S", "-s", key.sec, "-m", file, "-x", file + ".minisig", "-t", trusted};
    if (legacy)
        args << "-l";
    runTool("minisign", args);
    return text(file + ".minisig");
}

/// `s` with the first `what` replaced by `with`.
std::string replaced(std::string s, const std::string &what, const std::string &with)
{
    // An absent `what` is reported here, and std::string::replace then throws std::out_of_range
    // for npos. A test therefore never goes on with text that was silently left unchanged.
    const std::size_t at = s.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return s.replace(at, what.size(), with);
}

}  // namespace

// The accepted rows show the latitude: one leading "v", hyphens inside a pre-release identifier,
// and build metadata of digits. The refused rows cover a wrong number of parts, empty identifiers,
// a numeric pre-release identifier with a leading zero ("1.2.3-01"), spaces and non-ASCII letters.
TEST(UpdaterVersion, ReadsOnlySemanticVersions)
{
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {
        {"0.20.0", true}, {"v1.2.3", true}, {"1.0.0-beta.2", true}, {"1.0.0-rc.1+build.7", true},
        {"10.20.30", true}, {"1.0.0+20130313144700", true}, {"1.0.0-alpha-a.b-c", true},
        {"1.2", false}, {"1.2.3.4", false}, {"01.2.3", false},   // should fail: leading zero
        {"1.2.3-", false}, {"1.2.3-01", false}, {"1.2.3-a..b", false}, {"1.2.3+", false},
        {"", false}, {"1.2.x", false}, {" 1.2.3", false}, {"1.2.3-é", false},
        {"99999999999999999999.0.0", false},  // should fail: does not fit
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseSemVersion(c.text).has_value(), c.valid) << c.text;
}

TEST(UpdaterVersion, OrdersAsSemanticVersioningSays)
{
    // Each row is strictly older than the next.
    const char *ascending[] = {"0.9.9", "0.19.0", "0.20.0-alpha", "0.20.0-alpha.1", "0.20.0-alpha.beta",
                               "0.20.0-beta", "0.20.0-beta.2", "0.20.0-beta.11", "0.20.0-rc.1", "0.20.0",
                               "0.20.1", "0.21.0", "1.0.0", "2.0.0", "10.0.0"};
    // Compares the 14 neighbouring pairs in both directions, so a comparison that is right one way
    // round but not antisymmetric is caught. Numbers must compare as numbers: 0.9.9 comes before
    // 0.19.0, and beta.2 before beta.11, where a text comparison would reverse both.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        // The optionals are dereferenced unchecked, so a row added to this table must be a version
        // that parseSemVersion accepts.
        const SemVersion older = *parseSemVersion(ascending[i]), newer = *parseSemVersion(ascending[i + 1]);
        EXPECT_LT(compareSemVersions(older, newer), 0) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(compareSemVersions(newer, older), 0) << ascending[i + 1] << " > " << ascending[i];
    }
    // A leading "v" and the build metadata take no part in the order, even when the metadata
    // differs or only one side has it.
    const std::pair<const char *, const char *> equal[] = {
        {"0.20.0", "v0.20.0"}, {"1.0.0+build.1", "1.0.0+build.2"}, {"1.0.0-rc.1", "1.0.0-rc.1+x"}};
    for (const auto &[a, b] : equal)
        EXPECT_EQ(compareSemVersions(*parseSemVersion(a), *parseSemVersion(b)), 0) << a << " = " << b;
}

// Follows the path an update takes: read the public key, read the signature file, then verify the
// package bytes against both. Every row must pass the reading step, so a refusal comes from verify
// and not from a malformed file.
TEST(UpdaterSignature, VerifiesRealSignaturesAndRefusesEveryTampering)
{
    QTemporaryDir dir;
    const KeyPair maker = makeKey(dir, "maker"), stranger = makeKey(dir, "stranger");
    const QString package = dir.filePath("quillbox.tar.gz");
    // Mixes control bytes and multi-byte text, but holds no zero byte, since a std::string built
    // from a literal ends at the first one.
    const std::string data = "package bytes \x01\x02 包";
    writeFile(package, QByteArray::fromStdString(data));
    std::string error;
    const auto key = minisign::readPublicKey(text(maker.pub), &error);
    ASSERT_TRUE(key) << error;

    // All three calls write the same .minisig file; the strings keep each signature after the next
    // call overwrites it.
    const std::string prehashed = sign(maker, package, false);
    const std::string legacy = sign(maker, package, true);
    const std::string foreign = sign(stranger, package, false);
    std::string changed = data;
    // Flips the lowest bit of the fourth byte, turning the "k" of "package" into "j". The length
    // stays the same, so only the content can give the change away.
    changed[3] ^= 1;
    // The last line is the global signature: change one of its characters.
    std::string global = prehashed;
    // The text ends in a newline, so the search starts one character before it and finds the
    // newline that ends the third line. One further is the first character of the last line.
    const std::size_t last = global.rfind('\n', global.size() - 2) + 1;
    // Swapping one Base64 letter for another keeps the line decodable. The file still reads well,
    // and it is verify that must refuse it.
    global[last] = global[last] == 'A' ? 'B' : 'A';

    struct Case {
        const char *what;
        std::string signature;
        std::string data;
        const char *fails;  // part of the reason, or nullptr when it verifies
    } cases[] = {
        {"prehashed", prehashed, data, nullptr},
        {"legacy form", legacy, data, nullptr},
        {"one byte changed", prehashed, changed, "更新包的签名不符"},
        {"one byte changed, legacy form", legacy, changed, "更新包的签名不符"},
        {"another key", foreign, data, "不是更新公钥"},
        {"edited trusted comment", replaced(prehashed, "release 0.21.0", "release 0.22.0"), data, "受信注释"},
        {"edited global signature", global, data, "受信注释"},
    };

    for (const Case &c : cases) {
        const auto sig = minisign::readSignature(c.signature, &error);
        ASSERT_TRUE(sig) << c.what << ": " << error;
        const std::optional<std::string> failed = minisign::verify(*key, *sig, c.data);
        if (!c.fails) {
            EXPECT_FALSE(failed) << c.what << ": " << failed.value_or("");
        } else {
            // A refusal has to give the expected reason, not just any reason. Otherwise an edited
            // trusted comment could pass this test by failing as a package mismatch.
            ASSERT_TRUE(failed) << c.what;
            EXPECT_NE(failed->find(c.fails), std::string::npos) << c.what << ": " << *failed;
            // Calling rfind with position 0 is a test for "starts with": it can match only at the
            // very beginning.
            EXPECT_EQ(failed->rfind("minisign", 0), 0u) << "the page maps failures by this word";
        }
    }
    // The legacy form is really the other algorithm.
    EXPECT_FALSE(minisign::readSignature(legacy, &error)->prehashed);
    EXPECT_TRUE(minisign::readSignature(prehashed, &error)->prehashed);
}

// The valid forms are checked first, so that the refusals below come from the damage done to each
// text and not from a reader that refuses everything.
TEST(UpdaterSignature, RefusesMalformedFiles)
{
    QTemporaryDir dir;
    const KeyPair maker = makeKey(dir, "maker");
    writeFile(dir.filePath("f"), "x");
    const std::string good = sign(maker, dir.filePath("f"), false);
    const std::string pub = text(maker.pub);
    std::string error;
    EXPECT_TRUE(minisign::readPublicKey(pub, &error));
    // Cuts everything up to the first newline, which leaves the key without its comment line.
    EXPECT_TRUE(minisign::readPublicKey(pub.substr(pub.find('\n') + 1), &error)) << "the key line alone";
    // Works on a copy because insert changes the string in place and `good` is needed again below.
    // Only the first line gets a CRLF ending, so mixed line endings are accepted too.
    EXPECT_TRUE(minisign::readSignature(std::string(good).insert(good.find('\n'), "\r"), &error)) << "CRLF";

    // Each text breaks one rule of the four-line form. The third has the right lines and valid
    // Base64, but its payloads are only two and three bytes long. A fifth line is refused, not
    // ignored, and so is "Untrusted" with a capital letter.
    const std::string signatures[] = {
        "",
        good.substr(0, good.rfind('\n', good.size() - 2)),  // should fail: three lines
        "untrusted comment: x\nRUQ=\ntrusted comment: y\nAAAA\n",
        replaced(good, "untrusted", "Untrusted"),
        replaced(good, "\ntrusted", "\nTrusted"),
        replaced(good, "\nRU", "\nRX"),  // should fail: unknown algorithm
        good + "extra line\n",
        std::string(good).insert(good.find("\ntrusted"), "!"),  // not Base64
    };
    for (const std::string &s : signatures)
        EXPECT_FALSE(minisign::readSignature(s, &error)) << s;
    // The last entry is two complete key files joined together: it is refused as a whole, and the
    // first key is not picked out of it.
    const std::string keys[] = {"", "untrusted comment: x\n", "untrusted comment: x\nAAAA\n",
                                replaced(pub, "\nRW", "\nRX"), pub + pub};
    for (const std::string &k : keys)
        EXPECT_FALSE(minisign::readPublicKey(k, &error)) << k;
}

TEST(UpdaterManifest, ReadsTheDocumentedFormat)
{
    std::string error;
    const auto full = readUpdateManifest(R"({"version":"0.21.0","notes":"修正","pub_date":"2026-12-16T10:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://h/q.tar.gz","signature":"c2ln"},
                     "darwin-aarch64":{"url":"https://h/q.app.tar.gz","signature":"c2ln"}}})", &error);
    ASSERT_TRUE(full) << error;
    EXPECT_EQ(full->version, "0.21.0");
    EXPECT_EQ(full->notes, "修正");
    EXPECT_EQ(full->pubDate, "2026-12-16T10:00:00Z");
    EXPECT_EQ(full->platforms.size(), 2u);
    EXPECT_EQ(full->platforms.at("linux-x86_64").url, "https://h/q.tar.gz");
    // The notes may be left out and then read as empty, and the platforms object may be empty. It
    // must be present, though: the same manifest without it is among the refusals below.
    const auto bare = readUpdateManifest(R"({"version":"1.0.0","platforms":{}})", &error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(bare->notes, "");

    // Each reason is a fragment that the message must contain, so the wording around it may
    // change. The version is checked twice over: 21 fails for its type, while "0.21" is a string
    // but not a semantic version. Text after the closing brace spoils the whole manifest.
    struct Case {
        const char *json;
        const char *reason;
    } bad[] = {
        {"", "不是 JSON 对象"},
        {"[]", "不是 JSON 对象"},
        {R"({"version":"0.21.0"})", "platforms"},
        {R"({"platforms":{}})", "version"},
        {R"({"version":21,"platforms":{}})", "version"},
        {R"({"version":"0.21","platforms":{}})", "语义化版本"},
        {R"({"version":"1.0.0","notes":3,"platforms":{}})", "notes"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h"}}})", "缺少下载地址或签名"},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://h"}})", "linux-x86_64"},
        {R"({"version":"1.0.0","platforms":{}} trailing)", "不是 JSON 对象"},
    };
    // The same `error` serves all rows, so each refusal has to overwrite it; a reason left from
    // the row before would not contain the expected fragment in most cases.
    for (const Case &c : bad) {
        EXPECT_FALSE(readUpdateManifest(c.json, &error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " → " << error;
    }
    // Two mebibytes of spaces are refused as well; only the refusal is checked here, not its
    // reason.
    EXPECT_FALSE(readUpdateManifest(std::string(2 * 1024 * 1024, ' '), &error));
}

// The trusted comment has four fields separated by spaces: program, version, platform and file
// name. Each is compared with what the manifest offered, so a validly signed package cannot be
// passed off as a different release.
TEST(UpdaterManifest, ChecksWhatTheSignatureVouchesFor)
{
    // In order: the offered version, the running version, the platform and the package file name.
    const ExpectedRelease expected{"0.21.0", "0.20.0", "linux-x86_64", "quillbox-0.21.0-linux-x86_64.tar.gz"};
    struct Case {
        const char *comment;
        const char *refused;  // nullptr: accepted
    } cases[] = {
        {"quillbox 0.21.0 linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz", nullptr},
        {"quillbox v0.21.0 linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz", nullptr},
        // An old signed package relabelled as the offered version.
        {"quillbox 0.19.0 linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz", "清单说是 0.21.0"},
        {"quillbox 0.21.0-rc.1 linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz", "清单说是 0.21.0"},
        // Another platform's package.
        {"quillbox 0.21.0 darwin-aarch64 quillbox-0.21.0-linux-x86_64.tar.gz", "签名的平台是 darwin-aarch64"},
        {"quillbox 0.21.0 linux-x86_64 quillbox-0.21.0-darwin-aarch64.tar.gz", "签名的文件是"},
        {"other 0.21.0 linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz", "签名的不是本程序"},
        {"quillbox 0.21.0 linux-x86_64", "应为"},
        {"quillbox 0.21.0 linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz extra", "应为"},
        {"", "应为"},
        {"quillbox latest linux-x86_64 quillbox-0.21.0-linux-x86_64.tar.gz", "不是语义化版本"},
    };
    // Versions are compared by meaning, not by spelling: "v0.21.0" matches the offered 0.21.0,
    // while "0.21.0-rc.1" is an earlier version and is refused. Three fields and five fields fail
    // alike, with the message that states the expected form.
    for (const Case &c : cases) {
        const std::optional<std::string> failed = checkReleaseComment(c.comment, expected);
        if (!c.refused) {
            EXPECT_FALSE(failed) << c.comment << " → " << failed.value_or("");
            continue;
        }
        ASSERT_TRUE(failed) << c.comment;
        EXPECT_NE(failed->find(c.refused), std::string::npos) << c.comment << " → " << *failed;
        // The page shows the signature message for every one of these.
        EXPECT_EQ(failed->rfind("minisign", 0), 0u) << *failed;
    }
    // Signed for exactly the running version: an offer that changes nothing.
    EXPECT_TRUE(checkReleaseComment("quillbox 0.20.0 linux-x86_64 q.tar.gz", {"0.20.0", "0.20.0", "linux-x86_64", "q.tar.gz"}));

    // The name is the last segment of the URL's path, percent-decoded, without query or fragment.
    // For "q%2D1.tar.gz?token=a/b#x" the slash inside the query does not count, and the result is
    // "q-1.tar.gz". A URL with no path, or one ending in a slash, gives an empty name.
    struct Name {
        const char *url;
        const char *file;
    } names[] = {
        {"https://h/updates/quillbox-0.21.0-linux-x86_64.tar.gz", "quillbox-0.21.0-linux-x86_64.tar.gz"},
        {"https://h/updates/q%2D1.tar.gz?token=a/b#x", "q-1.tar.gz"},
        {"https://h", ""},
        {"https://h/", ""},
        {"https://h/a/%E5%A2%A8.tar.gz", "墨.tar.gz"},
    };
    for (const Name &n : names)
        EXPECT_EQ(packageFileName(n.url), n.file) << n.url;
}

namespace {

/// An installed tree: the executable, the marker and one more file.
void makeTree(const QString &root, const QByteArray &version)
{
    // The version is written into all three files, so a test can tell which tree is in place, and
    // can see from the readme that the rest of the tree came along with the marker.
    writeFile(root + "/quillbox", "#!/bin/sh\necho " + version + "\n", true);
    writeFile(root + "/" + kTreeMarker, version);
    writeFile(root + "/share/readme.txt", "version " + version);
}

/// A .tar.gz holding `folder` (a tree) under the name `name`.
QByteArray packTree(const QTemporaryDir &dir, const QString &folder, const QString &name)
{
    const QString stage = dir.filePath("pack-" + name);
    // A tree may be packed twice under one name. Without this removal, the second cp would find
    // the folder already there and copy the tree inside it, one level too deep.
    QDir(stage).removeRecursively();
    QDir().mkpath(stage);
    // The flag -a keeps the permissions, so the executable bit set by makeTree reaches the
    // archive.
    runTool("cp", {"-a", folder, stage + "/" + name});
    // With -C the entries are stored relative to the stage folder and start with `name`, not with
    // the temporary path. The archive file is reused by each call; callers keep the returned
    // bytes.
    runTool("tar", {"-czf", dir.filePath("pkg.tar.gz"), "-C", stage, name});
    QFile f(dir.filePath("pkg.tar.gz"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(UpdaterInstall, SwapsInTheNewTreeOrLeavesTheOldOneWhole)
{
    QTemporaryDir dir;
    const QString installed = dir.filePath("lib/quillbox");
    const QString fresh = dir.filePath("fresh/quillbox");
    makeTree(fresh, "0.21.0");
    const QByteArray good = packTree(dir, fresh, "quillbox");
    const QByteArray wrongName = packTree(dir, fresh, "other");
    // Removed only after the two archives above were made, so just the third one lacks the
    // executable.
    QFile::remove(fresh + "/quillbox");
    const QByteArray noExecutable = packTree(dir, fresh, "quillbox");

    // The rows share one installed tree and run in order. The successful install has to stay last,
    // because each refusal expects to find version 0.20.0 still in place.
    struct Case {
        const char *what;
        QByteArray package;
        const char *fails;
    } cases[] = {
        {"not an archive", "not a tar.gz", "无法解开更新包"},
        {"folder named otherwise", wrongName, "更新包中没有 quillbox/quillbox"},
        {"no executable", noExecutable, "更新包中没有 quillbox/quillbox"},
        {"the new version", good, nullptr},
    };
    makeTree(installed, "0.20.0");
    const InstallTree tree = installTreeOf(installed + "/quillbox");
    EXPECT_EQ(tree.root, installed);
    EXPECT_EQ(tree.executable, "quillbox");
    for (const Case &c : cases) {
        const std::optional<QString> failed = installPackage(c.package, tree);
        if (c.fails) {
            ASSERT_TRUE(failed) << c.what;
            EXPECT_TRUE(failed->contains(c.fails)) << c.what << ": " << failed->toStdString();
            EXPECT_EQ(text(installed + "/" + kTreeMarker), "0.20.0") << c.what << ": the old tree stays";
            EXPECT_TRUE(QFile::exists(installed + "/share/readme.txt")) << c.what;
        } else {
            EXPECT_FALSE(failed) << failed.value_or(QString()).toStdString();
            EXPECT_EQ(text(installed + "/" + kTreeMarker), "0.21.0");
            EXPECT_EQ(text(installed + "/share/readme.txt"), "version 0.21.0");
        }
        // Nothing is left beside the tree: no staging folder, no old tree.
        EXPECT_EQ(QDir(dir.filePath("lib")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"quillbox"}) << c.what;
    }
}

TEST(UpdaterInstall, RefusesTreesItMayNotReplace)
{
    QTemporaryDir dir;
    // A program run from a folder that no install made (a build folder, /usr/bin).
    writeFile(dir.filePath("bin/quillbox"), "x", true);
    // The package "x" is no archive, yet the message names the marker file. The check for the
    // marker therefore comes before any unpacking.
    const std::optional<QString> unmarked = installPackage("x", installTreeOf(dir.filePath("bin/quillbox")));
    ASSERT_TRUE(unmarked);
    EXPECT_TRUE(unmarked->contains(kTreeMarker)) << unmarked->toStdString();
    EXPECT_EQ(QDir(dir.filePath("bin")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"quillbox"});

    // A folder the program may not write to; root writes anywhere except
    // on a file system that refuses everyone.
    QString locked = "/sys/kernel/quillbox/quillbox";
    // The superuser is not held back by permission bits, so a read-only folder would prove nothing
    // there; that run uses the path under /sys instead.
    if (geteuid() != 0) {
        makeTree(dir.filePath("locked/quillbox"), "0.20.0");
        // Write permission is taken from the parent folder, not from the tree, since creating or
        // renaming entries beside the tree needs write access to the parent. It must follow
        // makeTree, which writes there itself.
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
        locked = dir.filePath("locked/quillbox/quillbox");
    }
    const std::optional<QString> denied = installPackage("x", installTreeOf(locked));
    ASSERT_TRUE(denied);
    EXPECT_TRUE(denied->contains("permission denied")) << denied->toStdString();
    // Gives write permission back so that QTemporaryDir can delete the folder when the test ends.
    // When running as root the folder was never made, and the call simply fails.
    QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A macOS bundle is found from its executable.
    const InstallTree bundle = installTreeOf("/Applications/墨笺Quillbox.app/Contents/MacOS/quillbox");
    // The root is the .app folder, and the executable is kept as a path relative to it. The test
    // creates nothing at this location.
    EXPECT_EQ(bundle.root, "/Applications/墨笺Quillbox.app");
    EXPECT_EQ(bundle.executable, "Contents/MacOS/quillbox");
}

namespace {

/// Renames that fail from the `failFrom`-th call on, and then only
/// `failing` times (counted across the calls of one install).
int gMoveCalls = 0, gFailFrom = 0, gFailing = 0;
// Returns 0 or an errno value. Calls are numbered from 1, and those in the window from gFailFrom
// up to gFailFrom + gFailing fail without touching the disk. With 2 and 1, the first and third
// calls really rename and the second returns EIO; with gFailing at 0 the window is empty.
int countedMove(const QByteArray &from, const QByteArray &to)
{
    const int call = ++gMoveCalls;
    if (call >= gFailFrom && call < gFailFrom + gFailing)
        return EIO;
    return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}
// Stands for a file system that cannot swap two folders in one step, which drives the install onto
// its sequence of separate renames.
int noExchange(const QByteArray &, const QByteArray &) { return EINVAL; }

// Lists the folder that holds the tree, including the tree itself, so a tidy result is exactly
// "quillbox".
QStringList besideTree(const QTemporaryDir &dir)
{
    return QDir(dir.filePath("lib")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Covers the three-rename path and its way back. When the second rename fails, the third returns
// the old tree to its place; when that fails too, the old tree must survive elsewhere and the
// message must say where.
TEST(UpdaterInstall, WithoutAnAtomicExchangeTheOldTreeIsPutBackOrKeptNeverDeleted)
{
    struct Case {
        const char *what;
        int failFrom, failing;  // which renames fail: 1 moves the old tree aside,
                                // 2 puts the new one in place, 3 moves the old one back
        const char *fails;
        QByteArray installedAfter;
    } cases[] = {
        {"every rename works", 0, 0, nullptr, "0.21.0"},
        {"the old tree cannot be moved aside", 1, 1, "无法移开已安装的程序", "0.20.0"},
        {"the new tree cannot be put in place", 2, 1, "无法把新版本放到位", "0.20.0"},
        {"nor can the old one be moved back", 2, 2, "原来的程序也无法移回", ""},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString installed = dir.filePath("lib/quillbox");
        makeTree(dir.filePath("fresh/quillbox"), "0.21.0");
        const QByteArray good = packTree(dir, dir.filePath("fresh/quillbox"), "quillbox");
        makeTree(installed, "0.20.0");
        // The counters are globals that outlive an install, so they are reset for each row;
        // otherwise the call numbers would run on and the failure window would miss its target.
        gMoveCalls = 0;
        gFailFrom = c.failFrom;
        gFailing = c.failing;
        const std::optional<QString> failed =
            installPackage(good, installTreeOf(installed + "/quillbox"), {noExchange, countedMove});
        if (!c.fails) {
            EXPECT_FALSE(failed) << c.what << ": " << failed.value_or(QString()).toStdString();
        } else {
            ASSERT_TRUE(failed) << c.what;
            EXPECT_TRUE(failed->contains(c.fails)) << c.what << ": " << failed->toStdString();
        }
        // An empty `installedAfter` marks the row in which neither version ends up at the
        // installed path; the checks after this block are for that row alone.
        if (!c.installedAfter.isEmpty()) {
            EXPECT_EQ(text(installed + "/" + kTreeMarker), c.installedAfter.toStdString()) << c.what;
            EXPECT_EQ(besideTree(dir), QStringList{"quillbox"}) << c.what << ": nothing left beside the tree";
            continue;
        }
        // The installed program is in neither place it should be: it is kept
        // whole where the message says, and only the new tree is gone.
        EXPECT_FALSE(QFileInfo::exists(installed)) << c.what;
        const QStringList beside = besideTree(dir);
        // Fatal because first() below needs a non-empty list. The folder's name is taken from the
        // listing, so the test does not depend on how it is chosen.
        ASSERT_EQ(beside.size(), 1) << c.what;
        const QString kept = dir.filePath("lib/" + beside.first() + "/previous");
        // The message must hold the full path, since that is how the user can find the old program
        // and put it back.
        EXPECT_TRUE(failed->contains(kept)) << failed->toStdString();
        EXPECT_EQ(text(kept + "/" + kTreeMarker), "0.20.0");
        EXPECT_EQ(text(kept + "/share/readme.txt"), "version 0.20.0");
        EXPECT_EQ(QDir(dir.filePath("lib/" + beside.first())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"previous"});
    }
}

TEST(UpdaterInstall, LeavesAProgramThePackageManagerOwnsAlone)
{
    QTemporaryDir dir;
    const QString installed = dir.filePath("usr/lib/quillbox");
    makeTree(installed, "0.20.0");
    makeTree(dir.filePath("fresh/quillbox"), "0.21.0");
    const QByteArray good = packTree(dir, dir.filePath("fresh/quillbox"), "quillbox");
    const QString exe = installed + "/quillbox";
    // A dpkg database of its own, as dpkg-query reads it.
    const QString admin = dir.filePath("dpkg");
    // Builds a minimal database with one installed package. The old one is deleted first, so the
    // file list of the previous package cannot still claim a path.
    const auto database = [&](const QByteArray &package, const QByteArray &files) {
        QDir(admin).removeRecursively();
        QDir().mkpath(admin + "/updates");
        // The empty line at the end closes the package's record in the status file.
        writeFile(admin + "/status", "Package: " + package + "\nStatus: install ok installed\nPriority: optional\n"
                                     "Section: editors\nMaintainer: Q <q@example.org>\nArchitecture: amd64\n"
                                     "Version: 0.20.0\nDescription: test\n\n");
        writeFile(admin + "/info/" + package + ".list", "/.\n/usr\n" + files);
    };
    // A package that lists another file does not own the executable. No owner is reported as an
    // empty string, and a database folder that does not exist gives the same answer.
    database("other", "/usr/lib/quillbox/quillbox-other\n");
    EXPECT_EQ(packageOwnerOf(exe, admin), "");
    EXPECT_EQ(packageOwnerOf(exe, dir.filePath("no-database")), "");

    database("quillbox", "/usr/bin/quillbox\n" + exe.toUtf8() + "\n/usr/share/doc\n");
    InstallTree tree = installTreeOf(exe);
    // The owner is set from the test's own database, so the outcome does not depend on the
    // packages installed on the machine running the test.
    tree.packageOwner = packageOwnerOf(exe, admin);
    EXPECT_EQ(tree.packageOwner, "quillbox");
    // The archive is valid and the tree carries its marker, so the package owner is the only thing
    // left that can cause the refusal.
    const std::optional<QString> refused = installPackage(good, tree);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains("软件包管理器")) << refused->toStdString();
    EXPECT_EQ(text(installed + "/" + kTreeMarker), "0.20.0");
    EXPECT_EQ(QDir(dir.filePath("usr/lib")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"quillbox"});
    EXPECT_EQ(packageManagedMessage("0.21.0", "quillbox"),
              "新版本 0.21.0 已发布。本程序由系统的软件包管理器安装（软件包 quillbox），不会自行覆盖它的文件；"
              "请通过软件包管理器更新，例如：sudo apt update && sudo apt upgrade");
}

