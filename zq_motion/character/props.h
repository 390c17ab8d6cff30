#pragma once

#include "zq_motion/character/look.h"
#include "zq_motion/character/rig.h"

#include <QColor>
#include <QString>

namespace zq {

class Painter;

// How one prop is drawn: the partner variant and a uniform scale (stroke widths scale with it).
struct PropOptions {
    bool partner = false;
    double scale = 1;
};

// What a gesture adds to a character besides its pose: the prop in the hands, the decorations
// around the character and the partner variants. Static drawing functions; nothing is kept.
class Props {
public:
    Props() = delete;

    // The held prop, the gesture's decorations and, for a partner look, the floating heart and
    // cheek glows. The canvas is in the body's frame; `t` is the gesture time.
    static void details(const QString &gesture, const CharacterLook &look, const Rig &rig, const Painter &painter,
                        double t);

    // One prop with its frame's origin at (x, y), scaled uniformly; unknown names draw nothing.
    static void prop(const QString &name, const Painter &painter, double x, double y, PropOptions options = {});

    // A five-pointed star centred at (cx, cy), first point straight up.
    static void star(const Painter &painter, const QColor &colour, double cx, double cy, double r);
    // A small flower centred at (4, −20) of the current frame.
    static void flower(const Painter &painter, const QColor &colour);
};

} // namespace zq
