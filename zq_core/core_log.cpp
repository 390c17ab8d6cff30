#include "zq_core/core_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqCore, "zq.core")

} // namespace zq
