#include "zq_scenes/cinema_d/straight_stroke.h"

#include "zq_scenes/cinema_kit.h"
#include "zq_scenes/on_thread_fill.h"
#include "zq_scenes/scene_sprites.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <cstring>
#include <vector>

namespace zq {
namespace {

// True when the path has only moves and lines.
bool straight(const QPainterPath &path)
{
    for (int i = 0; i < path.elementCount(); ++i)
        if (path.elementAt(i).type == QPainterPath::CurveToElement)
            return false;
    return true;
}

// Flat segments with bevelled joins and a disc at every end and corner: the same shape as the
// round stroke (a bevel lies within the round join's disc).
void draw(QPainter &painter, const QPainterPath &path, const QColor &colour, double width)
{
    painter.strokePath(path, QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    QPainterPath ends;
    ends.setFillRule(Qt::WindingFill);
    const double r = width / 2;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A lone move draws nothing, as the stroke has it.
        const bool drawn = e.isLineTo() || (i + 1 < path.elementCount() && path.elementAt(i + 1).isLineTo());
        if (drawn)
            ends.addEllipse(QPointF(e.x, e.y), r, r);
    }
    painter.fillPath(ends, colour);
}

} // namespace

void straightStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform device = painter.deviceTransform();
    const double deviceWidth = width * std::sqrt(std::abs(device.determinant()));
    if (SceneSprites::literal() || !straight(path) || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || !(deviceWidth > 1.5) || device.type() == QTransform::TxProject) {
        kit::stroke(canvas, path, colour, width);
        return;
    }
    if (colour.alpha() == 255 && painter.opacity() >= 1) {
        // Opaque ends over opaque segments add up to the union straight on the canvas.
        draw(painter, path, colour, width);
        return;
    }
    const double stretch = std::sqrt(device.m11() * device.m11() + device.m12() * device.m12() + device.m21() * device.m21()
                                     + device.m22() * device.m22());
    const double reach = width / 2 * stretch + 2;
    const QRectF onDevice = device.mapRect(path.controlPointRect()).adjusted(-reach, -reach, reach, reach);
    if (!std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height())) {
        kit::stroke(canvas, path, colour, width);
        return;
    }
    const QRect box = onDevice.toAlignedRect() & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return;
    // Source lays the colour at the ends' coverage over the segments', which in a clear picture is
    // the coverage of both together.
    kit::throughCoverage(painter, box, true, [&](QPainter &q) { draw(q, path, colour, width); });
}

} // namespace zq
