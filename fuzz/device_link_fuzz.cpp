// The approving device's payload as the new device receives it, and the typed link code with the
// lookup made of it. Only CryptoFailure may leave receive(); only CryptoFormatError the code readers.

#include "fuzz/fuzz_support.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/device_link.h"
#include "zq_crypto/tests/fixed_random.h"

#include <QJsonObject>

using namespace zq;

namespace {

const LinkRequest &request()
{
    static const LinkRequest fixed = LinkRequest::create(fixedRandom(6));
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    (void)request();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    try {
        (void)normalizeLinkCode(text);
        (void)linkLookup(text);
    } catch (const CryptoFormatError &) {
    }
    const std::optional<QJsonValue> decoded = fuzz::jsonOf(bytes);
    if (!decoded || !decoded->isObject())
        return 0;
    try {
        (void)request().receive(decoded->toObject());
    } catch (const CryptoFailure &) {
    }
    return 0;
}
