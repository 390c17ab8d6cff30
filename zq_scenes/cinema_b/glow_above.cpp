/*
 * Draws a glow clipped to the device rows above an edge given in the painter's units, or the whole
 * glow where that edge can't be placed as a row.
 */
#include "zq_scenes/cinema_b/glow_above.h"

#include "zq_scenes/cinema_kit.h"
#include "zq_scenes/scene_sprites.h"
#include "zq_raster/raster.h"

#include <QPainter>
#include <QRect>
#include <QTransform>

#include <cmath>

namespace zq::kit {

void glowAbove(Canvas &canvas, const QColor &colour, double x, double y, double r, double coveredFrom)
{
    QPainter &p = canvas.painter();
    const QTransform device = p.deviceTransform();
    const double edge = device.map(QPointF(0, coveredFrom)).y();
    if (literalDrawing() || device.type() > QTransform::TxScale || !(device.m22() > 0) || !std::isfinite(edge)
        || std::abs(edge) > 1e6) {
        glow(canvas, colour, x, y, r);
        return;
    }
    // The row the fill's edge crosses is only partly covered: it keeps its light.
    const int end = int(std::ceil(edge));
    const QRect reach = Canvas::reachableDeviceRect(p);
    // An edge at 300.4 gives end = 301, so row 300 is the last one lit.
    if (end <= reach.top())
        return;
    p.save();
    const QTransform world = p.worldTransform();
    p.resetTransform();
    // Inverting what remains after the reset makes the clip's units device pixels; the world
    // transform then returns, so the glow keeps its place.
    p.setWorldTransform(p.deviceTransform().inverted());
    p.setClipRect(QRect(reach.left(), reach.top(), reach.width(), end - reach.top()), p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.setWorldTransform(world);
    glow(canvas, colour, x, y, r);
    p.restore();
}

} // namespace zq::kit
