/*
 * Fills paths on the caller's canvas with small shape helpers. The star goes through the flat fill
 * and the heart through the material fill, which itself starts with a flat one. Painter state
 * changed along the way is saved and restored, so calls can follow each other in any order.
 */
#include "zq_motion/scene_draw.h"

#include "zq_paint/canvas.h"
#include "zq_paint/geometry.h"

#include <cmath>

namespace zq {

void D::flat(const QPainterPath &path, const QColor &colour) const
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(colour);
    canvas.drawPath(path);
    canvas.restore();
}

QPainterPath D::oval(double left, double top, double width, double height) const
{
    QPainterPath p = newPath();
    p.addEllipse(QRectF(left, top, width, height));
    return p;
}

void D::material(const QPainterPath &path, const QColor &colour) const
{
    flat(path, colour);
    const QRectF b = path.boundingRect();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    clipTo(canvas, path);
    // White at alpha 26 of 255 is roughly a tenth opaque; the clip keeps the band inside the path,
    // and the restore removes that clip.
    canvas.fillRect(QRectF(b.left(), b.top(), b.width(), b.height() * 0.32), QColor(255, 255, 255, 26));
    canvas.restore();
}

void D::star(const QColor &colour, double x, double y, double r) const
{
    QPainterPath p = newPath();
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart alternate between the outer radius and 0.43 of it, starting
        // at (x, y - r).
        const double radius = i % 2 == 0 ? r : 0.43 * r, theta = i * M_PI / 5;
        const QPointF point(x + radius * std::sin(theta), y - radius * std::cos(theta));
        if (i == 0)
            p.moveTo(point);
        else
            p.lineTo(point);
    }
    p.closeSubpath();
    flat(p, colour);
}

void D::heart(const QColor &colour, double x, double y, double size) const
{
    canvas.save();
    canvas.translate(x, y);
    canvas.scale(size / 40, size / 40);
    QPainterPath p = newPath();
    p.moveTo(20, 36);
    p.cubicTo(-16, 14, 3, -9, 20, 5);
    p.cubicTo(37, -9, 56, 14, 20, 36);
    p.closeSubpath();
    material(p, colour);
    canvas.restore();
}

} // namespace zq
