#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of character animation ("zq.motion").
Q_DECLARE_LOGGING_CATEGORY(zqMotion)

} // namespace zq
