#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the envelope cryptography ("zq.crypto").
Q_DECLARE_LOGGING_CATEGORY(zqCrypto)

} // namespace zq
