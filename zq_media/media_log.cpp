#include "zq_media/media_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqMedia, "zq.media")

} // namespace zq
