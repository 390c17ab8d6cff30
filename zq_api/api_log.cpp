#include "zq_api/api_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqApi, "zq.api")

} // namespace zq
