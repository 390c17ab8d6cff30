#pragma once

#include "zq_motion/character/look.h"
#include "zq_motion/character/rig.h"

#include <QColor>
#include <QPainter>
#include <QSizeF>
#include <QString>

namespace zq {

class Painter;

// How one frame of a character is drawn.
struct DrawOptions {
    QString gesture = QStringLiteral("idle");
    double time = 0;        // seconds since the gesture began ("idle": a free-running clock)
    bool reduced = false;   // reduced motion
    bool sleeping = false;
    bool peeking = false;   // hands raised to the chin
    bool still = false;     // the rig at time 0 whatever `time` says
    bool eyesClosed = false;
};

// Draws characters; a class of static functions.
class CharacterRenderer {
public:
    // One frame of `look` fitted into `size` (centred, the 400 × 460 box as large as fits).
    // The painter's state is the same afterwards.
    static void draw(QPainter &canvas, const QSizeF &size, const CharacterLook &look, const DrawOptions &options = {});

    // The rig a frame draws with: the sampled gesture plus the frame's peeking, mood, sleep and
    // closed-eye overrides.
    static Rig frameRig(const CharacterLook &look, const DrawOptions &options);

    // A whole person in the character box: body, clothing, head with face and hair, then the arms.
    static void _human(const CharacterLook &look, const Painter &painter, const Rig &rig);
    // Both arms with their hands, and the coffee cup when the rig holds one.
    static void _arms(const CharacterLook &look, const Painter &painter, const Rig &rig, const QColor &handColour,
                      const QColor &armColour, bool person);
    static void _hair(const CharacterLook &look, const Painter &painter, const QColor &hair, bool longHair);
    static void _headwear(const CharacterLook &look, const Painter &painter, const QColor &topColour);
    // The blanket over the body and under the arms; the body painters call it for "blanket".
    static void _blanket(const Painter &painter);
    // A hand-drawn creature ("fox", "cat", "dragon", "bunny", "panda", "penguin") or, for any other
    // identifier, the plain figure in the fox colour. `t` is the frame time as draw received it.
    static void _creature(const CharacterLook &look, const Painter &painter, const Rig &rig, double t);
    // The floating effect of a gesture: blown heart, bobbing hearts, sleepy letters or confetti.
    static void _effects(const Painter &painter, const QString &gesture, const Rig &rig, double t);
    // The birthday jumper and party hat over any outfit.
    static void _birthday(const Painter &painter);

    // The body width of a look's build.
    static double bodyWidth(const CharacterLook &look);
};

} // namespace zq
