#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the relay and sign-in clients ("zq.api").
Q_DECLARE_LOGGING_CATEGORY(zqApi)

} // namespace zq
