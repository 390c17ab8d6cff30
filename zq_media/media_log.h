#pragma once

#include <QLoggingCategory>

namespace zq {

// The log category of the Couch's calls and video player ("zq.media").
Q_DECLARE_LOGGING_CATEGORY(zqMedia)

} // namespace zq
