#include "zq_scenes/kit/scene_figures.h"

#include "zq_raster/raster.h"

#include "zq_paint/canvas.h"
#include "zq_paint/shapes.h"

namespace zq {

void SceneFigures::flat(const QPainterPath &path, const QColor &colour) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A translucent fill as large as the ground would go to Qt's thread pool, dozens of times a frame.
    kit::fillOnThread(painter, path, colour);
    painter.restore();
}

void SceneFigures::material(const QPainterPath &path, const QColor &colour) const
{
    flat(path, colour);
    const QRectF b = path.boundingRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    clipTo(painter, path);
    painter.fillRect(QRectF(b.left(), b.top(), b.width(), b.height() * 0.32), QColor(255, 255, 255, 26));
    painter.restore();
}

void SceneFigures::star(const QColor &colour, double x, double y, double r) const
{
    flat(starPath(x, y, r, 5, 0.43), colour);
}

void SceneFigures::heart(const QColor &colour, double x, double y, double size) const
{
    // Drawn in the design box's own units, so the light top follows the box.
    painter.save();
    painter.translate(x, y);
    painter.scale(size / 40, size / 40);
    material(heartPath(20, 20, 40), colour);
    painter.restore();
}

} // namespace zq
