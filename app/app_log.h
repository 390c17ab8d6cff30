#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of App ("zq.app").
Q_DECLARE_LOGGING_CATEGORY(zqApp)

} // namespace zq
