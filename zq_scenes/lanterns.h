#pragma once

#include "zq_scenes/cinema_kit.h"

#include <QSizeF>

namespace zq {

// The values every layer of one lanterns frame shares (stage units and seconds).
struct LanternsFrame {
    double T = 0;  // the scene clock: 5.4 under reduced motion
    double M = 1;  // 0 under reduced motion: every idle wobble stands still
    double k = 0;  // fit scale; 0 for a shot without area
    double ox = 0; // where the stage box starts on the canvas
    double oy = 0;
    double bx = 40; // the visible reach beyond the box, plus a bleed of 40
    double by = 40;
    double D = 0; // dusk, 0 at sunset to 1 at night
    double P = 0; // vertical pan
    double Z = 1; // zoom about the stage centre
    double W = 0; // the walk-in
    double X = 0; // the sender's feet
    double Y = 0;
    double I = 0; // the lantern is lit
    double F = 0; // its flicker
    double R = 0; // the big lantern's rise
    double Lx = 0; // the big lantern's centre and size
    double Ly = 0;
    double S = 21;

    static LanternsFrame at(const QSizeF &size, double t, bool reduceMotion);
};

// The height of the meadow at x: a gentle hill topped at (430, 676).
double lanternsGroundAt(double x);

// The size of the message written on the big lantern of size S, by its number of code points.
double lanternsMessageSize(int runes, double S);

// The lanterns scene: dusk by a lake, the sender lets a paper lantern rise that carries the message.
void _lanterns(const Shot &shot);

} // namespace zq
