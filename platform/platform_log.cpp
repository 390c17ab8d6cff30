/*
 * Defines the zqPlatform logging category once for the whole program.
 */
#include "platform/platform_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqPlatform, "zq.platform")

} // namespace zq
