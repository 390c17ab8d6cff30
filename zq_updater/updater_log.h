#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the updater ("zq.updater").
Q_DECLARE_LOGGING_CATEGORY(zqUpdater)

} // namespace zq
