#include "zq_paint/paint_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqPaint, "zq.paint")

} // namespace zq
