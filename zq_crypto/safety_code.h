#pragma once

#include "zq_crypto/account_keys.h"

#include <QString>

namespace zq {

// The 60-digit code two friends compare: 3 lines of 4 groups of 5 digits. The same for (a, b) and
// (b, a), since the key sets are ordered by their signing keys first.
QString safetyCode(const PublicKeys &a, const PublicKeys &b);

} // namespace zq
