#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the host program ("zq.host").
Q_DECLARE_LOGGING_CATEGORY(zqHost)

} // namespace zq
