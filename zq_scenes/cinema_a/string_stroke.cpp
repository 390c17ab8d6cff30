#include "zq_scenes/cinema_a/string_stroke.h"

#include "zq_scenes/cinema_kit.h"
#include "zq_raster/raster.h"
#include "zq_scenes/scene_sprites.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq::kit {
namespace {

// Device columns a strip: narrow enough that a sagging line's strip is a thin one, wide enough that
// the strips stay few.
constexpr int kStripColumns = 160;

struct Rows {
    double top = INFINITY;
    double bottom = -INFINITY;
};

} // namespace

void stringStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing); // as kit::stroke leaves it
    const QTransform device = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(device.determinant()));
    const bool translucent = colour.alpha() > 0 && colour.alpha() < 255;
    // Where the kit renders the line straight into the picture, no picture of its box is laid at all.
    if (literalDrawing() || !translucent || device.type() > QTransform::TxScale || !(width * scale > 1.5)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || solidPainter(painter)) {
        stroke(canvas, path, colour, width);
        return;
    }
    // The same reach and box the whole line's picture would have.
    const double reach = width / 2 + 1;
    const QRectF onDevice = device.mapRect(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
    if (!std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height()) || onDevice.height() < 2 * kStripColumns / 5.0) {
        stroke(canvas, path, colour, width);
        return;
    }
    const QRect box = onDevice.toAlignedRect().adjusted(-1, -1, 1, 1) & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return;
    // Which rows the line runs through in each strip, from the line laid flat on the device; a
    // segment counts for every strip its columns touch, with all its rows.
    const int strips = (box.width() + kStripColumns - 1) / kStripColumns;
    std::vector<Rows> rows(static_cast<size_t>(strips));
    const double grow = reach * scale + 2;
    for (const QPolygonF &line : path.toSubpathPolygons(device)) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QPointF a = line[i], b = line[std::min(i + 1, line.size() - 1)];
            const double left = std::min(a.x(), b.x()) - grow - box.left(), right = std::max(a.x(), b.x()) + grow - box.left();
            const int first = std::max(0, int(std::floor(left / kStripColumns)));
            const int last = std::min(strips - 1, int(std::floor(right / kStripColumns)));
            for (int s = first; s <= last; ++s) {
                rows[size_t(s)].top = std::min({rows[size_t(s)].top, a.y(), b.y()});
                rows[size_t(s)].bottom = std::max({rows[size_t(s)].bottom, a.y(), b.y()});
            }
        }
    }
    const QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (int s = 0; s < strips; ++s) {
        const Rows &r = rows[size_t(s)];
        if (!(r.bottom >= r.top))
            continue;
        const int top = int(std::floor(r.top - grow)), bottom = int(std::ceil(r.bottom + grow));
        const QRect strip = QRect(box.left() + s * kStripColumns, top, kStripColumns, bottom - top + 1) & box;
        if (!strip.isEmpty())
            throughCoverage(painter, strip, true, [&](QPainter &q) { q.strokePath(path, pen); });
    }
}

} // namespace zq::kit
