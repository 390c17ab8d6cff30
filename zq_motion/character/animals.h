#pragma once

#include "zq_motion/character/look.h"
#include "zq_motion/character/rig.h"

#include <QColor>
#include <QRectF>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <array>
#include <functional>
#include <vector>
#include <span>
#include <string_view>

namespace zq {

class Painter;

// One row of the species table: the colours (six hexadecimal digits), kinds and features from
// which the one table-animal painter draws an animal. An empty text is an absent optional field.
struct Species {
    std::string_view label;
    std::string_view fur;
    std::string_view belly;
    std::string_view ears;
    std::string_view innerEar;
    std::string_view muzzle;
    std::string_view nose;
    std::string_view tail;
    std::string_view pattern;
    std::string_view patternColor;
    std::string_view eyeColor;
    std::string_view pawColor; // optional
    std::string_view neck;     // optional
    std::string_view held;     // optional
    std::string_view hat;      // optional
    std::array<std::string_view, 2> features;

    constexpr bool has(std::string_view feature) const
    {
        return !feature.empty() && (features[0] == feature || features[1] == feature);
    }
};

struct SpeciesEntry {
    std::string_view key;
    Species species;
};

// The 26 table animals in table order.
std::span<const SpeciesEntry> speciesTable();
// The row of an identifier, or null when it is not a key of the table.
const Species *findSpecies(const QString &id);
QString speciesLabel(const Species &species);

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

// The still layers of a frame, drawn as cached pictures (PictureCache) under the frame's moving
// transforms: drawings added one after another are drawn together as picture `group` of the look at
// the next flush. A group must hold the same drawings whenever it is flushed for the same look.
class StillLayers {
public:
    StillLayers(const CharacterLook &look, const Painter &painter) : _look(look), _painter(painter) {}
    ~StillLayers() { Q_ASSERT(_pending.empty()); }

    void add(std::function<void(const Painter &)> draw) { _pending.push_back(std::move(draw)); }
    void flush(int group, const QRectF &area = QRectF(-60, -60, 520, 580), const QString &variant = {});
    // One drawing as its own picture, at once.
    void draw(int group, std::function<void(const Painter &)> draw, const QRectF &area, const QString &variant = {});

private:
    const CharacterLook &_look;
    const Painter &_painter;
    std::vector<std::function<void(const Painter &)>> _pending;
};

// One animal eye at (x, y): closed, or the open eye flattened by `openness`, from the picture cache
// (a picture per flattening, at the device scale it is shown at).
void animalEye(StillLayers &layers, const Painter &painter, const QColor &iris, double x, double y, double openness);
// The shared animal mouth for the rig's mouth word, moved down by `dy`, from the picture cache.
void animalMouth(StillLayers &layers, const Painter &painter, const Rig &rig, double dy = 0);

// Turns the painter's canvas by `radians` (clockwise on screen) about (x, y).
void rotateAbout(const Painter &painter, double x, double y, double radians);

} // namespace zq
