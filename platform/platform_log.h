#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the platform services ("zq.platform").
Q_DECLARE_LOGGING_CATEGORY(zqPlatform)

} // namespace zq
