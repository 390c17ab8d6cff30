/*
 * Defines the log category that the updater's sources write to.
 */
#include "zq_updater/updater_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqUpdater, "zq.updater")

} // namespace zq
