#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRect>

namespace zq::kit {

// kit::glow(colour, centre, r) over a third of the window (light of radius 1.6 r), for device
// pixels wholly above stage row `hiddenBelow`. The kit stretches a small picture of it to the glow's size in every frame, which
// costs more than adding it; here the light is worked out at the device's own pixels once per size
// on a ladder of steps of about a percent (the zoom moves it a few percent in a show; a percent
// moves a faint glow's light by a fraction of a level) and its centre's whole pixel, and only added.
// Device pixels in `covered` are left out: opaque paint the caller lays later hides them. False,
// with nothing drawn, where the painter turns, stretches unevenly or draws literally, or the light
// is under 64 device pixels in radius.
bool wideGlow(QPainter &p, const QColor &colour, const QPointF &centre, double r, double hiddenBelow, const QRect &covered = {});

// The same glow while its strength changes from frame to frame, where each level would be a picture
// of its own, made for one frame: each pixel's light is worked out where it is added (a faint light
// as rings of one level, laid as runs), at the glow's own size and centre, and nothing is kept.
// False, with nothing drawn, where wideGlow is, and where the painter's picture is not known.
bool brighteningGlow(QPainter &p, const QColor &colour, const QPointF &centre, double r, double hiddenBelow);

} // namespace zq::kit
