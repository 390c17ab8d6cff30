#pragma once

// Internal to zq_motion: the table-animal painter, its parts, and what the creatures share with it.

#include "zq_motion/character/animals.h"
#include "zq_motion/character/look.h"
#include "zq_motion/character/still_layers_p.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <string_view>

namespace zq {

class Painter;
struct Rig;

// The table-animal painter: tail, body, head group, neck item, blanket, arms and held item of one
// row in the character box. `t` is the frame time as the renderer received it.
void _species(const CharacterLook &look, const Painter &painter, const Rig &rig, const Species &species, double t);
// Ears that sit behind the head.
void _ears(const Painter &painter, const Species &species, const QColor &fur, const QColor &innerEar, double t);
// Two floppy ears over the sides of the head.
void _floppy(const Painter &painter, const QColor &colour, double t);
// Hats (inside the head group) and neck items (in the body's frame); unknown names draw nothing.
void _hat(const Painter &painter, std::string_view hat, double t);
void _neck(const Painter &painter, std::string_view neck, double t);
// The animal's own held item with its frame at `anchor`; unknown names draw nothing.
void _hold(const Painter &painter, std::string_view item, QPointF anchor, double t);

// True when the held item at the hand would hide the face (the hand raised to it, as in "sob",
// "shy" or a hug); the animal then keeps its item out of sight.
bool heldItemCoversFace(std::string_view item, QPointF hand);
// Whether the animal's own item shows with this rig: not while a prop is in the hands or the
// hands are clasped, and not through a gesture that in full swing brings it over the face. That
// last is decided once per gesture, so the item goes and comes back once, never for a frame as a
// paw passes the face.
bool heldItemShown(std::string_view item, const Rig &rig);

// Path data shared by the table animals and the hand-drawn creatures.
namespace animal_paths {
QPainterPath head();
QPainterPath nose();
QPainterPath pointedEar();
QPainterPath pointedInnerEar();
QPainterPath thinTail();
QPainterPath bushyTail();
QPainterPath scarfWrap();
QPainterPath scarfFold();
QPainterPath whiskers(); // three a side
} // namespace animal_paths

// One animal eye at (x, y): closed, or the open eye flattened by `openness`, from the picture cache
// (a picture per flattening, at the device scale it is shown at).
void animalEye(StillLayers &layers, const Painter &painter, const QColor &iris, double x, double y, double openness);
// The shared animal mouth for the rig's mouth word, moved down by `dy`, from the picture cache.
void animalMouth(StillLayers &layers, const Painter &painter, const Rig &rig, double dy = 0);

// Turns the painter's canvas by `radians` (clockwise on screen) about (x, y).
void rotateAbout(const Painter &painter, double x, double y, double radians);

} // namespace zq
