#pragma once

// Internal to zq_motion: the painter of the hand-drawn creatures.

#include "zq_motion/character/look.h"

namespace zq {

class Painter;
struct Rig;

// A hand-drawn creature ("fox", "cat", "dragon", "bunny", "panda", "penguin") or, for any other
// identifier, the plain figure in the fox colour. `t` is the frame time as the renderer received it.
void _creature(const CharacterLook &look, const Painter &painter, const Rig &rig, double t);

} // namespace zq
