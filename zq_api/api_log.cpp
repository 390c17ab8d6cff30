#include "zq_api/api_log.h"

namespace zq {

Q_LOGGING_CATEGORY(lcApi, "zq.api")

} // namespace zq
