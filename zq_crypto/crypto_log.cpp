#include "zq_crypto/crypto_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqCrypto, "zq.crypto")

} // namespace zq
