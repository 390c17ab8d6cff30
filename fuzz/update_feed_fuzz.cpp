// The update feed as the updater reads it: the entry for each platform, its site rule and its
// signature, the version order, and an archive listing's names.

#include "fuzz/fuzz_support.h"
#include "zq_core/encoding.h"
#include "zq_crypto/primitives.h"
#include "zq_updater/release.h"

#include <QStringList>

#include <cstdlib>
#include <exception>

using namespace zq;

namespace {

const QString kPlatforms[] = {QStringLiteral("linux-x86_64"), QStringLiteral("macos")};

const Ed25519KeyPair &signer()
{
    static const Ed25519KeyPair key = Ed25519KeyPair::fromSeed(QByteArray(32, '\x01'));
    return key;
}

void checkOrder(const QString &a, const QString &b)
{
    try {
        // An order: never both ways, never newer than itself.
        if (Release::isNewer(a, a) || (Release::isNewer(a, b) && Release::isNewer(b, a)))
            std::abort();
    } catch (const std::exception &) {
        // A version number past what a count holds is refused by throwing.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    ensureSodium();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzz::textOf(data, size);
    const QUrl site(QStringLiteral("https://vimbozorli.app"));
    for (const QString &platform : kPlatforms) {
        const std::optional<Release> release = Release::fromManifest(text, platform);
        if (!release)
            continue;
        (void)release->isValid(site);
        (void)release->isSignedBy(signer().publicKey, platform);
        // Whatever the feed says, a signature holds for its own platform, version and hash only.
        Release signed_ = *release;
        signed_.signature = base64UrlEncode(signer().sign(Release::signedText(platform, release->version, release->sha256)));
        if (!signed_.isSignedBy(signer().publicKey, platform))
            std::abort();
        const QString other = platform == kPlatforms[0] ? kPlatforms[1] : kPlatforms[0];
        if (signed_.isSignedBy(signer().publicKey, other))
            std::abort();
        checkOrder(release->version, QStringLiteral("1.2.3"));
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    checkOrder(lines.value(0), lines.value(1));
    if (Release::safePaths(text)) {
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('/')) || line.contains(QLatin1Char('\\')) || line.split(QLatin1Char('/')).contains(QStringLiteral("..")))
                std::abort();
        }
    }
    return 0;
}
