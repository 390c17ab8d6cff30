#pragma once

// Small path and number helpers that many scenes draw with.

#include "zq_paint/canvas.h"
#include "zq_paint/geometry.h"

#include <QBrush>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <initializer_list>

namespace zq::kit {

// The non-negative remainder, as the scenes' "mod" means (std::fmod keeps the dividend's sign).
inline double wrap(double value, double modulus)
{
    const double rest = std::fmod(value, modulus);
    return rest < 0 ? rest + modulus : rest;
}

// A closed path through the points, in order.
inline QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path = newPath();
    bool first = true;
    for (const QPointF &point : points) {
        if (first)
            path.moveTo(point);
        else
            path.lineTo(point);
        first = false;
    }
    path.closeSubpath();
    return path;
}

inline QPainterPath circle(double x, double y, double radius)
{
    QPainterPath path = newPath();
    path.addEllipse(QPointF(x, y), radius, radius);
    return path;
}

// The rectangle between two corners.
inline QPainterPath box(double left, double top, double right, double bottom)
{
    QPainterPath path = newPath();
    path.addRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
    return path;
}

inline QPainterPath line(QPointF from, QPointF to)
{
    QPainterPath path = newPath();
    path.moveTo(from);
    path.lineTo(to);
    return path;
}

// The ground below a ridge: height(x) sampled every 24 units across the visible width, closed down
// to the bottom of the visible area.
template <typename Height>
QPainterPath ridge(double bleedX, double bleedY, Height &&height)
{
    QPainterPath path = newPath();
    path.moveTo(-bleedX, 900 + bleedY);
    for (double x = -bleedX; x <= 1440 + bleedX; x += 24)
        path.lineTo(x, height(x));
    path.lineTo(1440 + bleedX, 900 + bleedY);
    path.closeSubpath();
    return path;
}

// A stroke with the paint's defaults, butt caps and miter joins; a width of 0 draws nothing (a
// QPen of width 0 would be a one-pixel line).
inline void plainStroke(Canvas &canvas, const QPainterPath &path, const QBrush &brush, double width)
{
    if (!(width > 0))
        return;
    QPainter &painter = canvas.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(path, QPen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.restore();
}

} // namespace zq::kit
