#pragma once

namespace zq {

class AnimationSwitch;

// The platform's "disable animations" choice, which the Couch and other long-running decorations
// follow. It is not the app's own reduced-motion setting. True only while the desktop's switch says
// animations are off; where no desktop says (none answers, or it has no such switch), they run.
bool platformDisablesAnimations(const AnimationSwitch *source);

} // namespace zq
