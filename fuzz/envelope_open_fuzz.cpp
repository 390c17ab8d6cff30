// A sealed item as it comes from the relay, opened by a reader with fixed keys: every malformed or
// forged envelope must end in CryptoFailure or CryptoDataError, never a crash or a payload.

#include "fuzz/fuzz_support.h"
#include "zq_crypto/account_keys.h"
#include "zq_crypto/crypto_error.h"
#include "zq_crypto/envelope.h"
#include "zq_crypto/tests/fixed_random.h"

using namespace zq;

namespace {

struct Keys {
    AccountKeys sender = AccountKeys::generate(fixedRandom(1));
    AccountKeys reader = AccountKeys::generate(fixedRandom(2));
    MessageContext context{QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), QStringLiteral("user-a"),
                           QStringLiteral("user-b")};
};

const Keys &keys()
{
    static const Keys fixed;
    return fixed;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startApplication();
    (void)keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonValue> decoded = fuzz::jsonOf(fuzz::bytesOf(data, size));
    if (!decoded || !decoded->isObject())
        return 0;
    const QJsonObject envelope = decoded->toObject();
    const Keys &k = keys();
    try {
        (void)envelopeSigner(envelope);
    } catch (const CryptoDataError &) {
    }
    try {
        (void)PublicKeys::fromJson(envelope);
    } catch (const CryptoFailure &) {
    } catch (const CryptoDataError &) {
    }
    for (const AccountKeys *reader : {&k.reader, &k.sender}) {
        try {
            (void)open(k.context, envelope, *reader, k.sender.publicKeys());
        } catch (const CryptoFailure &) {
        } catch (const CryptoDataError &) {
        }
    }
    return 0;
}
