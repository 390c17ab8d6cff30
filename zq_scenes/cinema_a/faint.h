#pragma once

// Faint fills over large areas: light shafts, rays, washes. At an alpha this low an edge pixel can
// be off by only a few levels, so they are filled without anti-aliasing, which costs a fraction of
// the anti-aliased fill of a tall shape. Literal drawing keeps the anti-aliased fill.

#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace zq::kit {

inline void faintFill(Canvas &canvas, const QPainterPath &path, const QBrush &brush)
{
    if (brush.style() == Qt::SolidPattern && brush.color().alpha() == 0)
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, SceneSprites::literal());
    kit::fillPath(p, path, brush);
    p.restore();
}

// A faint stroke with round caps and joins, as kit::stroke draws it.
inline void faintStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, SceneSprites::literal());
    p.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.restore();
}

} // namespace zq::kit
