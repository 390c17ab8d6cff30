#pragma once

// What the lanterns scene's own test reads; the scene itself registers from lanterns.cpp.

#include "zq_paint/text_block.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace zq {

// The values every layer of one lanterns frame shares (stage units and seconds).
struct LanternsFrame {
    double time = 0;       // the scene clock: 5.4 under reduced motion
    double motion = 1;     // 0 under reduced motion: every idle wobble stands still
    double scale = 0;      // fit scale; 0 for a shot without area
    double offsetX = 0;    // where the stage box starts on the canvas
    double offsetY = 0;
    double bleedX = 40;    // the visible reach beyond the box, plus a bleed of 40
    double bleedY = 40;
    double dusk = 0;       // 0 at sunset to 1 at night
    double pan = 0;        // the scenery sinks by depth × pan as the view follows the lantern up
    double zoom = 1;       // about the stage centre
    double walk = 0;       // progress of the sender's walk-in
    double feetX = 0;      // where the sender stands
    double feetY = 0;
    double lit = 0;        // the lantern in the sender's hand is lit
    double flicker = 0;    // its light
    double rise = 0;       // the big lantern's rise
    double lanternX = 0;   // the big lantern's centre and size
    double lanternY = 0;
    double lanternSize = 21;

    static LanternsFrame at(const QSizeF &size, double time, bool reduceMotion);
};

// The height of the meadow at x: a gentle hill topped at (430, 676).
double lanternsGroundAt(double x);

// The size of the message written on the big lantern of that size, by its number of code points.
double lanternsMessageSize(int runes, double lanternSize);

// The title and the message as they are written on a lantern of `size`, in the lantern's own
// frame (its centre at the origin, unturned).
struct LanternsWriting {
    TextBlock title;
    TextBlock message;
    QPointF titleAt;    // top-left corners
    QPointF messageAt;
    double messageSize = 0; // the size the message is set in
};

// The message keeps its size and its place centred on the upper body wherever it clears the title;
// otherwise it moves down the body, then shrinks down to a floor, and only then is cut to its six
// lines with "…". Lines break between words unless one word alone is wider than the line.
LanternsWriting lanternsWriting(const QString &title, const QString &message, const QString &family, double size);

} // namespace zq
