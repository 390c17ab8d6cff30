#include "zq_scenes/scenes_log.h"

namespace zq {

Q_LOGGING_CATEGORY(zqScenes, "zq.scenes")

} // namespace zq
