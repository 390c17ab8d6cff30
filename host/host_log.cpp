#include "host/host_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqHost, "zq.host")

} // namespace zq
