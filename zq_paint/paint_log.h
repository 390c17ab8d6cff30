#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the painting kit ("zq.paint").
Q_DECLARE_LOGGING_CATEGORY(zqPaint)

} // namespace zq
