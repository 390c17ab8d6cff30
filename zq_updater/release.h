#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace zq {

// One installable version from the update feed, with the rules that make it acceptable.
struct Release {
    QString version;   // major.minor.patch
    QUrl url;          // the zip archive
    QString sha256;    // 64 hex digits, either case
    QString notes;     // "" when absent
    QString signature; // base64url Ed25519 signature of signedText()

    // The feed's entry for `platform`; none at the first rule that fails. Only "macos" falls back to
    // the document's own top-level entry.
    static std::optional<Release> fromManifest(const QString &text, const QString &platform);

    // Well formed and pointing only at `site`: same scheme and host, no user information, and the
    // site's own port (none on the real site, so any explicit port is refused).
    bool isValid(const QUrl &site) const;
    // The entry was signed for this platform, version and hash by the holder of `publicKey`.
    bool isSignedBy(const QByteArray &publicKey, const QString &platform) const;

    // The exact text a release signature covers.
    static QByteArray signedText(const QString &platform, const QString &version, const QString &sha256);
    // Whether version text `a` is newer than `b`; false unless both are major.minor.patch.
    static bool isNewer(const QString &a, const QString &b);
    // Every line of the listing is a relative name with no "..", backslash or drive letter; an empty
    // listing is refused.
    static bool safePaths(const QString &listing);

    static constexpr qsizetype manifestLimit = 16384;
};

} // namespace zq
