/*
 * Turns an animation switch that may be absent into a plain yes or no; a null source gives false.
 */
#include "app/ui/platform_motion.h"

#include "platform/animation_switch.h"

namespace zq {

bool platformDisablesAnimations(const AnimationSwitch *source)
{
    return source && source->animationsEnabled() == false;
}

} // namespace zq
