#include "zq_motion/motion_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqMotion, "zq.motion")

} // namespace zq
