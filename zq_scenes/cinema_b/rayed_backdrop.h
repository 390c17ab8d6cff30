#pragma once

// A backdrop with faint light rays laid over it, written row by row in one pass.

#include <QColor>
#include <QList>
#include <QPainter>
#include <QSizeF>
#include <QTransform>

namespace zq::kit {

// A ray: the band between two straight edges running from `top` down to `bottom`, its left edge
// from topLeft to bottomLeft and its right edge from topRight to bottomRight (x at those heights).
struct Ray {
    double top = 0, bottom = 0;
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
};

// kit::backdrop(shot, colours) over (0, 0, size) under the painter's transform, then each ray filled
// in turn with `colour` under `rays` (device pixels of the ray units), as they look: the backdrop's
// rows are Qt's own colours (as kit::backdrop lays them), and each pixel of a ray gets the colour
// laid over it at the share of the pixel the ray covers. Qt blends every ray over the whole height
// of the window, a read and a write of most of its pixels; here each row is written once while it
// stays in the cache. False, with nothing drawn, where that does not hold (kit::backdrop would not
// lay rows, a turned or flipped transform, rays that do not reach past the top and bottom of the
// window, no known picture, the literal drawing) and where the rays are drawn at less than 1.5
// device pixels a unit: on short rows Qt's blend of the rays costs less than the bookkeeping of
// each row here. The caller then draws them as before.
bool rayedBackdrop(QPainter &painter, const QSizeF &size, const QList<QColor> &colours, const QTransform &rays,
                   const QList<Ray> &shapes, const QColor &colour);

} // namespace zq::kit
