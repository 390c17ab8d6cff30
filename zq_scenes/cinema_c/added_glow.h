#pragma once

// The kit's round glow, added straight into the picture the painter draws on; for the scenes of
// this folder and the lanterns, whose glows span much of the window.

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRect>

namespace zq {

// Adds the glow kit::glow(colour, x, y, r) draws (light of radius 1.6 r, the colour at its alpha in
// the middle, 0.45 of it at 0.4 of the radius, clear at the rim) by writing the sum into the
// painter's picture, a few times faster than Qt adds a kept picture of it. `covered` (device
// pixels) is left alone: the caller paints it opaque right after. False, having drawn nothing,
// where the painter does not draw on a premultiplied picture, clips, turns the glow out of round,
// or draws literally; the caller then draws the glow with the kit.
bool addGlow(QPainter &painter, const QColor &colour, double x, double y, double r, const QRect &covered = {});

} // namespace zq
