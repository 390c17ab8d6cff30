#pragma once

#include <QPainterPath>

namespace zq {

// Shapes that recur across the drawings, each a new closed path with the nonzero fill rule.

// The ellipse inscribed in (x, y, w, h).
QPainterPath oval(double x, double y, double w, double h);
// A rounded rectangle (x, y, w, h) with circular corners of radius r.
QPainterPath rounded(double x, double y, double w, double h, double r);
// 2 × points vertices about (x, y), the first straight above it, at distance r and inner × r in
// turn, running clockwise on screen.
QPainterPath starPath(double x, double y, double r, int points = 5, double inner = 0.45);
// The heart of the 40-unit design box scaled by size / 40 and centred on (x, y): its tip 16 units
// below the centre, its notch 15 above. heartPath(20, 20, 40) is the design box itself, tip at
// (20, 36) and notch at (20, 5).
QPainterPath heartPath(double x, double y, double size);

} // namespace zq
