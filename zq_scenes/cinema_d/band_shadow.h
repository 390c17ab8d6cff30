#pragma once

// The soft shadow of a band hung between two sagging edges (a banner's cloth), worked out pixel by
// pixel. Across its width such a band's edges barely slope, so its blur is, well within a level,
// the blur across times the blur down at each column: two values of the normal distribution a
// pixel, no picture of the shape and none of its blur to enlarge and lay.

#include <QColor>
#include <QPainter>
#include <QRect>

namespace zq {

// Between x = left and x = right (left < right); its top edge runs through (left, top) and
// (right, top) as the quadratic curve whose control point lies `topControl` below their middle,
// top + 2u(1 - u) topControl at u = (x - left) / (right - left); the bottom edge likewise.
struct SaggingBand {
    double left = 0;
    double right = 0;
    double top = 0;
    double topControl = 0;
    double bottom = 0;
    double bottomControl = 0;
};

// Lays `colour` over `band` blurred by a Gaussian of `sigma` (the painter's units) as kit::soft lays
// it, leaving alone the device pixels in `covered`. False, having drawn nothing, where it cannot: the
// literal drawing, a transform other than a scale and a shift, another composition mode or an
// opacity, no picture behind the painter, or a band whose edges meet or cross.
bool layBandShadow(QPainter &painter, const SaggingBand &band, double sigma, const QColor &colour, const QRect &covered = {});

} // namespace zq
