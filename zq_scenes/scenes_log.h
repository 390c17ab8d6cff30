#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the spark player and the scenes ("zq.scenes").
Q_DECLARE_LOGGING_CATEGORY(zqScenes)

} // namespace zq
