#include "app/ui/platform_motion.h"

namespace zq {

bool platformDisablesAnimations()
{
    return false;
}

} // namespace zq
