#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the assistant ("zq.zorli").
Q_DECLARE_LOGGING_CATEGORY(zqZorli)

} // namespace zq
