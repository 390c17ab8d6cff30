#include "zq_scenes/cinema_d/strip_stroke.h"

#include "zq_scenes/cinema_kit.h"
#include "zq_raster/raster.h"
#include "zq_scenes/scene_sprites.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zq {
namespace {

// Device columns a picture: narrow enough that a sagging string's rows within it are few.
constexpr int kColumn = 96;

} // namespace

void stripStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width)
{
    if (colour.alpha() == 0 || !(width > 0))
        return;
    QPainter &painter = canvas.painter();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform device = painter.deviceTransform();
    const double deviceWidth = width * std::sqrt(std::abs(device.determinant()));
    // A hairline's pixels Source would lay over each other: the kit draws it as it is.
    if (literalDrawing() || colour.alpha() == 255 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || device.type() > QTransform::TxScale || std::abs(device.m11() - device.m22()) > 1e-9 * std::abs(device.m11())
        || !(deviceWidth > 1.5)) {
        kit::stroke(canvas, path, colour, width);
        return;
    }
    // The stroke's outline in device pixels, made once and filled in every column: stroking anew
    // for each would build the whole outline each time.
    const QPainterPath onPixels = device.map(path);
    QPainterPathStroker stroker;
    stroker.setWidth(deviceWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCurveThreshold(0.25); // as Qt strokes: a quarter of a device pixel
    const QPainterPath stroke = stroker.createStroke(onPixels);
    // The string as line segments; each column's rows come from the segments that reach into it.
    const QList<QPolygonF> outline = onPixels.toSubpathPolygons();
    // FreeType's coverage of that outline, blended straight into the picture, where it can be. Not
    // for a closed loop: along the level stretches of its rim FreeType's flattening of the curves
    // parts from Qt's by more than a few levels.
    const bool open = std::none_of(outline.begin(), outline.end(), [](const QPolygonF &line) { return line.isClosed(); });
    if (open && kit::solidPainter(painter) && kit::solidFill(painter, device.inverted().map(stroke), colour))
        return;
    const double reach = deviceWidth / 2 + 2;
    const QRectF onDevice = device.mapRect(path.controlPointRect()).adjusted(-reach, -reach, reach, reach);
    const QRect all = onDevice.toAlignedRect() & Canvas::reachableDeviceRect(painter);
    if (all.isEmpty() || !std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height()))
        return;
    const int columns = (all.width() + kColumn - 1) / kColumn;
    std::vector<double> top(size_t(columns), HUGE_VAL), bottom(size_t(columns), -HUGE_VAL);
    for (const QPolygonF &line : outline)
        for (qsizetype i = 0; i + 1 < line.size(); ++i) {
            const QPointF a = line[i], b = line[i + 1];
            const double left = std::min(a.x(), b.x()) - reach, right = std::max(a.x(), b.x()) + reach;
            const int first = std::clamp(int(std::floor((left - all.left()) / kColumn)), 0, columns - 1);
            const int last = std::clamp(int(std::floor((right - all.left()) / kColumn)), 0, columns - 1);
            for (int c = first; c <= last; ++c) {
                top[size_t(c)] = std::min({top[size_t(c)], a.y() - reach, b.y() - reach});
                bottom[size_t(c)] = std::max({bottom[size_t(c)], a.y() + reach, b.y() + reach});
            }
        }
    for (int c = 0; c < columns; ++c) {
        if (!(bottom[size_t(c)] > top[size_t(c)]))
            continue;
        const int left = all.left() + c * kColumn;
        const QRect box = QRect(QPoint(left, int(std::floor(top[size_t(c)]))),
                              QPoint(std::min(left + kColumn, all.right() + 1) - 1, int(std::ceil(bottom[size_t(c)]))))
            & all;
        if (!box.isEmpty())
            kit::throughCoverage(painter, box, true, [&](QPainter &q) {
                q.setTransform(QTransform::fromTranslate(-box.x(), -box.y()));
                q.fillPath(stroke, colour);
            });
    }
}

} // namespace zq
