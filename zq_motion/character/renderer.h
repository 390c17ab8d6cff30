#pragma once

#include "zq_motion/character/look.h"

#include <QPainter>
#include <QSizeF>
#include <QString>

namespace zq {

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
    CharacterRenderer() = delete;

    // One frame of `look` fitted into `size` (centred, the 400 × 460 box as large as fits): a person,
    // a table animal or a hand-drawn creature with the gesture's props, decorations and effect.
    // The painter's state is the same afterwards.
    static void draw(QPainter &canvas, const QSizeF &size, const CharacterLook &look, const DrawOptions &options = {});
};

} // namespace zq
