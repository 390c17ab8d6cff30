// zq-release: makes the key pair that signs releases and signs a release archive.
//
//   zq-release keygen SECRET_FILE
//       writes a new secret key (base64url) to SECRET_FILE, which must not exist yet, readable by
//       the owner only, and prints the public key for ZQ_UPDATE_PUBLIC_KEY.
//   zq-release sign SECRET_FILE PLATFORM VERSION URL ARCHIVE [NOTES]
//       prints the feed entry of the archive for that platform: version, url, sha256, notes, sig.

#include "zq_core/encoding.h"
#include "zq_crypto/primitives.h"
#include "zq_updater/release.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Returns 2 for a wrong command line, so a calling script can tell it from the 1 that fail()
// returns.
int usage()
{
    std::fputs("usage: zq-release keygen SECRET_FILE\n"
               "       zq-release sign SECRET_FILE PLATFORM VERSION URL ARCHIVE [NOTES]\n",
               stderr);
    return 2;
}

// Writes to stderr, which keeps stdout free for the public key or the feed entry.
int fail(const char *message)
{
    std::fprintf(stderr, "zq-release: %s\n", message);
    return 1;
}

// Stores the seed rather than the expanded key; sign() derives the same pair from it again.
int keygen(const QString &secretPath)
{
    const QByteArray seed = zq::randomBytes(zq::keyBytes);
    const zq::Ed25519KeyPair pair = zq::Ed25519KeyPair::fromSeed(seed);
    // O_EXCL refuses an existing file, so a key in use is not overwritten. The mode is given at
    // creation, so the file is at no time readable by others.
    const int fd = ::open(QFile::encodeName(secretPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail("the secret key file cannot be created (does it exist already?)");
    const QByteArray text = zq::base64UrlEncode(seed).toLatin1() + '\n';
    // A short write counts as a failure too.
    const bool written = ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
    // close() is evaluated first, so the descriptor is released even when the write failed.
    if (::close(fd) != 0 || !written)
        return fail("the secret key file could not be written");
    std::printf("%s\n", qPrintable(zq::base64UrlEncode(pair.publicKey)));
    return 0;
}

// Expects at least five arguments, which main() has counted; they are indexed here without another
// test.
int sign(const QStringList &arguments)
{
    QFile secretFile(arguments[0]);
    if (!secretFile.open(QIODevice::ReadOnly))
        return fail("the secret key file cannot be read");
    // Trimming removes the newline that keygen() writes after the key.
    const std::optional<QByteArray> seed = zq::base64UrlDecode(QString::fromLatin1(secretFile.readAll()).trimmed());
    if (!seed || seed->size() != zq::keyBytes)
        return fail("the secret key file does not hold a key");
    const QString platform = arguments[1];
    const QString version = arguments[2];
    if (!QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$")).match(version).hasMatch())
        return fail("the version must be major.minor.patch");
    QFile archive(arguments[4]);
    if (!archive.open(QIODevice::ReadOnly))
        return fail("the archive cannot be read");
    // toHex() gives lower case, the form the signature covers.
    const QString sha = QString::fromLatin1(zq::sha256(archive.readAll()).toHex());
    const zq::Ed25519KeyPair pair = zq::Ed25519KeyPair::fromSeed(*seed);
    // value(5) yields an empty string when no notes were given, where an index would be out of
    // range. The platform is signed but not printed, so the entry must go under that platform in
    // the feed.
    QJsonObject entry{
        {QStringLiteral("version"), version},
        {QStringLiteral("url"), arguments[3]},
        {QStringLiteral("sha256"), sha},
        {QStringLiteral("notes"), arguments.value(5)},
        {QStringLiteral("sig"), zq::base64UrlEncode(pair.sign(zq::Release::signedText(platform, version, sha)))},
    };
    std::printf("%s\n", QJsonDocument(entry).toJson(QJsonDocument::Indented).constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    const QString command = arguments.takeFirst();
    // Comes before both commands, since each of them derives a key pair.
    zq::ensureSodium();
    if (command == QStringLiteral("keygen") && arguments.size() == 1)
        return keygen(arguments[0]);
    if (command == QStringLiteral("sign") && (arguments.size() == 5 || arguments.size() == 6))
        return sign(arguments);
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return usage();
}
