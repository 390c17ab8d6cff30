#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the watch party ("zq.watch").
Q_DECLARE_LOGGING_CATEGORY(zqWatch)

} // namespace zq
