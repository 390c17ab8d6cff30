#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the shared models and services ("zq.core").
Q_DECLARE_LOGGING_CATEGORY(zqCore)

} // namespace zq
