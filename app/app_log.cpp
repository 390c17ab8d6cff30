#include "app/app_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqApp, "zq.app")

} // namespace zq
