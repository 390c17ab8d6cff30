#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the backend clients. Never a token, key, code or password in it.
Q_DECLARE_LOGGING_CATEGORY(lcApi)

} // namespace zq
