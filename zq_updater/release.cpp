/*
 * Turns the update feed's JSON into a Release and holds the rules a release must meet.
 * fromManifest() checks little more than types and that the address parses, so isValid() and
 * isSignedBy() are separate steps on the result. signedText() builds the message for the signature
 * check, isNewer() orders two versions by number, and safePaths() judges a listing of archive
 * names.
 */
#include "zq_updater/release.h"

#include "zq_core/encoding.h"
#include "zq_crypto/primitives.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>
#include <stdexcept>

namespace zq {

namespace {

const QRegularExpression &semver()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    return pattern;
}

const QRegularExpression &hex64()
{
    static const QRegularExpression pattern(QStringLiteral("^[a-fA-F0-9]{64}$"));
    return pattern;
}

// The three numbers; none when one does not fit (a version too large to read).
std::optional<std::array<qulonglong, 3>> numbers(const QString &version)
{
    // Callers must have matched the text against semver() first, since three parts are indexed
    // without a check.
    const QStringList parts = version.split(QLatin1Char('.'));
    std::array<qulonglong, 3> result{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        result[static_cast<size_t>(i)] = parts[i].toULongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return result;
}

} // namespace

std::optional<Release> Release::fromManifest(const QString &text, const QString &platform)
{
    // The limit counts UTF-16 units of the decoded text, not bytes, and applies before any
    // parsing.
    if (text.size() > manifestLimit)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    QJsonObject entry;
    const QJsonValue platforms = root.value(QStringLiteral("platforms"));
    if (platforms.isObject() && platforms.toObject().value(platform).isObject())
        entry = platforms.toObject().value(platform).toObject();
    else if (platform == QStringLiteral("macos"))
        entry = root;
    else
        return std::nullopt;

    // The entry's own version wins, and the top-level one fills in when the key is absent. A
    // version of the wrong type in the entry is refused below rather than replaced by the
    // top-level one.
    const QJsonValue version = entry.contains(QStringLiteral("version")) ? entry.value(QStringLiteral("version"))
                                                                         : root.value(QStringLiteral("version"));
    const QJsonValue url = entry.value(QStringLiteral("url"));
    const QJsonValue sha = entry.value(QStringLiteral("sha256"));
    if (!version.isString() || !url.isString() || !sha.isString())
        return std::nullopt;
    QJsonValue notes = entry.contains(QStringLiteral("notes")) ? entry.value(QStringLiteral("notes"))
                                                               : root.value(QStringLiteral("notes"));
    // Absent notes become empty text, while notes of another type, null included, refuse the
    // release.
    if (notes.isUndefined())
        notes = QString();
    if (!notes.isString())
        return std::nullopt;
    const QJsonValue signature = entry.value(QStringLiteral("sig"));

    Release release;
    release.version = version.toString();
    release.url = QUrl(url.toString(), QUrl::StrictMode);
    if (!release.url.isValid())
        return std::nullopt;
    release.sha256 = sha.toString();
    release.notes = notes.toString();
    // A missing or non-text signature doesn't stop parsing; it becomes empty, which isSignedBy()
    // refuses.
    release.signature = signature.isString() ? signature.toString() : QString();
    return release;
}

bool Release::isValid(const QUrl &site) const
{
    // port() is -1 when the address names none, so with a site given without a port even an
    // explicit :443 on https fails the comparison.
    return semver().match(version).hasMatch() && url.scheme() == site.scheme() && !url.host().isEmpty()
           && url.host() == site.host() && url.userInfo().isEmpty() && url.port() == site.port()
           && url.path().endsWith(QStringLiteral(".zip")) && hex64().match(sha256).hasMatch();
}

QByteArray Release::signedText(const QString &platform, const QString &version, const QString &sha256)
{
    // The hash is lowercased so that either spelling in the feed gives the same bytes. For linux
    // and 1.2.4 the lines are zq-release-v1, linux, 1.2.4 and the hash, with no newline at the
    // end.
    return "zq-release-v1\n" + platform.toUtf8() + '\n' + version.toUtf8() + '\n' + sha256.toLower().toUtf8();
}

bool Release::isSignedBy(const QByteArray &publicKey, const QString &platform) const
{
    if (publicKey.size() != keyBytes || signature.isEmpty())
        return false;
    const std::optional<QByteArray> bytes = base64UrlDecode(signature);
    if (!bytes || bytes->size() != signatureBytes)
        return false;
    return ed25519Verify(publicKey, signedText(platform, version, sha256), *bytes);
}

bool Release::isNewer(const QString &a, const QString &b)
{
    if (!semver().match(a).hasMatch() || !semver().match(b).hasMatch())
        return false;
    const auto left = numbers(a);
    const auto right = numbers(b);
    if (!left || !right)
        throw std::out_of_range("a version number too large to read");
    // Arrays compare from the first number on, so 1.10.0 is newer than 1.9.9, which a text
    // comparison would get wrong. Equal versions give false.
    return *left > *right;
}

bool Release::safePaths(const QString &listing)
{
    QStringList lines = listing.split(QLatin1Char('\n'));
    // Blank lines, such as the one after a final newline, are dropped before the test for an empty
    // listing.
    lines.removeAll(QString());
    if (lines.isEmpty())
        return false;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    for (const QString &line : lines) {
        // The name is split at slashes so that only a whole ".." part is refused: a/../b fails,
        // while a..b passes.
        if (line.startsWith(QLatin1Char('/')) || line.contains(QLatin1Char('\\')) || drive.match(line).hasMatch()
            || line.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;
    }
    return true;
}

} // namespace zq
