/*
 * Checks how a Release is read from feed text, matched against its site, compared by version and
 * verified by signature, and which archive listings it accepts. The tests are tables run by a
 * loop, and the failing row's name or input is printed. Feed text passes through
 * Release::fromManifest and then isValid, so a row counts as accepted when both agree. The
 * constants and entry() supply values that pass, and a refused row usually spoils one of them.
 */
#include "zq_core/encoding.h"
#include "zq_crypto/primitives.h"
#include "zq_updater/release.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace zq {
namespace {

const QUrl site(QStringLiteral("https://vimbozorli.app"));
// Sixty-four hex digits, the length of a SHA-256 written as text; the table below also tries 63
// and 65.
const QString hash = QString(64, QLatin1Char('a'));
const QString linux = QStringLiteral("linux-x86_64");

// Puts the release under "platforms" alone, with nothing at the top level to fall back on. The
// three-argument arg() fills the markers in one pass, so a % inside a URL is not taken for a
// marker.
QString entry(const QString &url, const QString &sha = hash, const QString &version = QStringLiteral("1.2.4"))
{
    return QStringLiteral(R"({"platforms": {"linux-x86_64": {"version": "%1", "url": "%2", "sha256": "%3"}}})")
        .arg(version, url, sha);
}

struct ManifestCase {
    const char *name;
    QString text;
    QString platform;
    bool accepted;
};

TEST(Release, ManifestAndSiteRules)
{
    const QString good = QStringLiteral("https://vimbozorli.app/d/1.2.4.zip");
    // Stops inside the open notes string, so the padding can follow without breaking the JSON.
    const QString head = QStringLiteral(R"({"version": "1.2.4", "url": "%1", "sha256": "%2", "notes": ")").arg(good, hash);
    // The 2 taken off makes room for the closing quote and brace, which brings the text to 16383
    // characters. One trailing space then gives 16384, which is accepted, and two give 16385,
    // which is refused. White space after the object is legal JSON, so length is the one thing
    // that differs.
    const QString padded = head + QString(16384 - 1 - head.size() - 2, QLatin1Char('n')) + QStringLiteral("\"}");
    ASSERT_EQ(padded.size(), 16384 - 1);
    // The rows also fix the fallback rules: macos can be served from the top level, while
    // linux-x86_64 needs its own entry. That entry may borrow the top-level version but not the
    // top-level url.
    const QList<ManifestCase> cases{
        {"platform entry", entry(good), linux, true},
        {"exactly 16384 characters", padded + QLatin1Char(' '), QStringLiteral("macos"), true},
        {"one character more", padded + QStringLiteral("  "), QStringLiteral("macos"), false},
        {"top level serves macos", QStringLiteral(R"({"version": "1.2.4", "url": "%1", "sha256": "%2"})").arg(good, hash),
         QStringLiteral("macos"), true},
        {"top level never serves linux",
         QStringLiteral(R"({"version": "1.2.4", "url": "%1", "sha256": "%2"})").arg(good, hash), linux, false},
        {"another platform only", entry(good), QStringLiteral("linux-aarch64"), false},
        {"entry takes the top-level version",
         QStringLiteral(R"({"version": "1.2.4", "platforms": {"linux-x86_64": {"url": "%1", "sha256": "%2"}}})").arg(good, hash),
         linux, true},
        {"entry without url, top level has one",
         QStringLiteral(R"({"url": "%1", "platforms": {"linux-x86_64": {"version": "1.2.4", "sha256": "%2"}}})").arg(good, hash),
         linux, false},
        {"not json", QStringLiteral("{"), linux, false},
        {"an array", QStringLiteral("[]"), linux, false},
        {"notes not text",
         QStringLiteral(R"({"platforms": {"linux-x86_64": {"version": "1.2.4", "url": "%1", "sha256": "%2", "notes": 3}}})")
             .arg(good, hash),
         linux, false},
        {"http", entry(QStringLiteral("http://vimbozorli.app/d.zip")), linux, false},
        {"another host", entry(QStringLiteral("https://vimbozorli.app.evil.example/d.zip")), linux, false},
        {"user information", entry(QStringLiteral("https://me@vimbozorli.app/d.zip")), linux, false},
        {"explicit 443", entry(QStringLiteral("https://vimbozorli.app:443/d.zip")), linux, false},
        {"explicit port", entry(QStringLiteral("https://vimbozorli.app:8443/d.zip")), linux, false},
        {"not a zip", entry(QStringLiteral("https://vimbozorli.app/d.tar")), linux, false},
        {"hash of 63", entry(good, QString(63, QLatin1Char('a'))), linux, false},
        {"hash of 65", entry(good, QString(65, QLatin1Char('a'))), linux, false},
        {"hash not hex", entry(good, QString(63, QLatin1Char('a')) + QLatin1Char('g')), linux, false},
        {"upper-case hash", entry(good, QString(64, QLatin1Char('A'))), linux, true},
        {"version of two parts", entry(good, hash, QStringLiteral("1.2")), linux, false},
        {"version with a suffix", entry(good, hash, QStringLiteral("1.2.4-beta")), linux, false},
    };
    for (const ManifestCase &c : cases) {
        const std::optional<Release> release = Release::fromManifest(c.text, c.platform);
        // A manifest that does not parse gives no Release, and the && then skips isValid. A
        // refusal may come from either step, and the row does not say which.
        EXPECT_EQ(release && release->isValid(site), c.accepted) << c.name;
    }
}

// Plain http is accepted when the site itself is a loopback http address. The port must still
// match: 4568 is refused, and so is a URL without a port, which means 80. The host is compared as
// written, so localhost does not stand in for 127.0.0.1.
TEST(Release, ALoopbackSiteKeepsItsPort)
{
    const QUrl loopback(QStringLiteral("http://127.0.0.1:4567"));
    const auto valid = [&](const QString &url) {
        const std::optional<Release> release = Release::fromManifest(entry(url), linux);
        return release && release->isValid(loopback);
    };
    EXPECT_TRUE(valid(QStringLiteral("http://127.0.0.1:4567/a.zip")));
    EXPECT_FALSE(valid(QStringLiteral("http://127.0.0.1:4568/a.zip")));
    EXPECT_FALSE(valid(QStringLiteral("http://127.0.0.1/a.zip")));
    EXPECT_FALSE(valid(QStringLiteral("http://localhost:4567/a.zip")));
}

TEST(Release, IsNewer)
{
    const struct {
        const char *a, *b;
        bool newer;
    } cases[] = {
        {"1.2.4", "1.2.3", true}, {"1.2.3", "1.2.3", false}, {"1.2.3", "1.2.4", false},
        {"1.10.0", "1.9.9", true}, {"2.0.0", "1.99.99", true}, {"1.02.0", "1.2.0", false},
        {"1.2.0", "1.02.0", false}, {"1.2", "1.1.0", false}, {"1.2.3.4", "1.0.0", false},
        {"v1.2.4", "1.2.3", false}, {"1.2.4", "x", false}, {"0.0.1", "0.0.0", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Release::isNewer(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.newer) << c.a << " vs " << c.b;
    // Twenty nines do not fit in 64 bits. Such a version has the right shape, so it raises an
    // exception instead of quietly counting as not newer.
    EXPECT_THROW(Release::isNewer(QStringLiteral("99999999999999999999.0.0"), QStringLiteral("1.0.0")), std::exception);
}

TEST(Release, Signatures)
{
    ensureSodium();
    // Fixed seeds give the same two key pairs on every run.
    const Ed25519KeyPair key = Ed25519KeyPair::fromSeed(QByteArray(32, '\x01'));
    const Ed25519KeyPair other = Ed25519KeyPair::fromSeed(QByteArray(32, '\x02'));
    const QString sha = QString(64, QLatin1Char('b'));
    // Signs the same text that isSignedBy has to rebuild from the release and the platform, so
    // changing one argument here yields a well-formed signature that does not match.
    const auto sign = [&](const Ed25519KeyPair &pair, const QString &platform, const QString &version, const QString &digest) {
        return base64UrlEncode(pair.sign(Release::signedText(platform, version, digest)));
    };
    Release release;
    release.version = QStringLiteral("1.2.4");
    release.sha256 = sha.toUpper(); // the feed may write it in upper case; the signature covers lower case
    const struct {
        const char *name;
        QString signature;
        bool valid;
    } cases[] = {
        {"valid", sign(key, linux, QStringLiteral("1.2.4"), sha), true},
        {"another key", sign(other, linux, QStringLiteral("1.2.4"), sha), false},
        {"another version", sign(key, linux, QStringLiteral("1.2.5"), sha), false},
        {"another hash", sign(key, linux, QStringLiteral("1.2.4"), QString(64, QLatin1Char('c'))), false},
        {"another platform", sign(key, QStringLiteral("macos"), QStringLiteral("1.2.4"), sha), false},
        {"missing", QString(), false},
        {"not base64url", QStringLiteral("!!!!"), false},
        {"too short", base64UrlEncode(QByteArray(63, 'x')), false},
    };
    for (const auto &c : cases) {
        // The version and hash stay the same through the loop; the signature alone decides the
        // result.
        release.signature = c.signature;
        EXPECT_EQ(release.isSignedBy(key.publicKey, linux), c.valid) << c.name;
    }
    // Takes the signature that has just passed, so the empty key is the sole reason for the
    // refusal.
    release.signature = cases[0].signature;
    EXPECT_FALSE(release.isSignedBy(QByteArray(), linux)) << "a build without a key trusts nothing";
}

// A listing holds one path per line, and one bad line refuses the whole of it. Two dots count only
// as a complete path part, so a..b/c passes while a/../b does not. A letter before a colon is read
// as a drive, a digit is not. A listing without any path is refused too.
TEST(Release, SafePaths)
{
    const struct {
        const char *listing;
        bool safe;
    } cases[] = {
        {"Vimbo Zorli/\nVimbo Zorli/bin/vimbozorli\n", true},
        {"a/../b", false}, {"..", false}, {"/x", false}, {"a\\b", false}, {"C:x", false}, {"z:/x", false},
        {"", false}, {"\n\n", false}, {"ok\n../x", false}, {"a..b/c", true}, {"1:x", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Release::safePaths(QString::fromUtf8(c.listing)), c.safe) << c.listing;
}

} // namespace
} // namespace zq
