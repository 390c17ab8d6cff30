#pragma once

// Internal to zq_motion: the person painter and the arms every kind of character shares.

#include "zq_motion/character/look.h"

#include <QColor>

namespace zq {

class Painter;
struct Rig;

// A whole person in the character box: body, clothing, head with face and hair, then the arms.
void _human(const CharacterLook &look, const Painter &painter, const Rig &rig);
// The birthday jumper, over any outfit.
void _birthdayJumper(const Painter &painter);
// Both arms with their hands (paws or flippers when not a person), and the coffee cup when the rig
// holds one; a birthday look's jumper first, under them.
void _arms(const CharacterLook &look, const Painter &painter, const Rig &rig, const QColor &handColour,
           const QColor &armColour, bool person);

} // namespace zq
