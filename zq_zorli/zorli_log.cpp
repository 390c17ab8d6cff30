#include "zq_zorli/zorli_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqZorli, "zq.zorli")

} // namespace zq
