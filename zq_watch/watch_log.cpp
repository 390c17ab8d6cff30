#include "zq_watch/watch_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqWatch, "zq.watch")

} // namespace zq
