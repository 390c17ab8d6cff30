#include "zq_raster/raster.h"

#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QRegion>

#include <algorithm>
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

// Device pixels a band of a segment's cover spans along the segment: a slanted spoke is laid as a
// stair of boxes, not as the whole box of its diagonal. Each box costs a call to lay, about as
// much as a few thousand pixels: bands of this size balance the two.
constexpr int kBand = 64;
// A stroke's box smaller than this is laid whole.
constexpr qint64 kSmallBox = 128 * 128;

// Boxes of disjoint bands of rows (or columns, for a segment nearer level) across the segment from
// a to b, holding every pixel within `reach` of it.
void addBands(QVector<QRect> &boxes, QPointF a, QPointF b, double reach, bool upright)
{
    // Worked as upright; a level segment has its axes swapped going in and out.
    const auto swap = [upright](QPointF p) { return upright ? p : QPointF(p.y(), p.x()); };
    a = swap(a);
    b = swap(b);
    if (a.y() > b.y())
        std::swap(a, b);
    const int first = int(std::floor(a.y() - reach)), last = int(std::ceil(b.y() + reach));
    const double slope = b.y() > a.y() ? (b.x() - a.x()) / (b.y() - a.y()) : 0;
    for (int y0 = first; y0 < last; y0 += kBand) {
        const int y1 = std::min(y0 + kBand, last);
        const double from = std::clamp(y0 - reach, a.y(), b.y()), to = std::clamp(y1 + reach, a.y(), b.y());
        const double x0 = a.x() + slope * (from - a.y()), x1 = a.x() + slope * (to - a.y());
        const int left = int(std::floor(std::min(x0, x1) - reach)), right = int(std::ceil(std::max(x0, x1) + reach));
        const QRect band(QPoint(left, y0), QPoint(right - 1, y1 - 1));
        boxes.append(upright ? band : QRect(QPoint(band.top(), band.left()), QPoint(band.bottom(), band.right())));
    }
}

// Disjoint device boxes inside `box` that hold every pixel the stroke of `path` can touch, `reach`
// device pixels about each segment; none when they would spare little of `box`.
QVector<QRect> segmentCover(const QPainterPath &path, const QTransform &device, double reach, const QRect &box)
{
    if (qint64(box.width()) * box.height() < kSmallBox)
        return {};
    QVector<QRect> bands;
    int segments = 0;
    for (int i = 0; i + 1 < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i), f = path.elementAt(i + 1);
        if (!f.isLineTo())
            continue;
        const QPointF a = device.map(QPointF(e.x, e.y)), b = device.map(QPointF(f.x, f.y));
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
            return {};
        addBands(bands, a, b, reach, std::abs(b.y() - a.y()) >= std::abs(b.x() - a.x()));
        if (++segments > 64 || bands.size() > 256)
            return {};
    }
    QVector<QRect> cover;
    if (segments == 1) {
        for (const QRect &r : std::as_const(bands))
            if (const QRect inside = r & box; !inside.isEmpty())
                cover.append(inside);
    } else {
        QRegion region;
        for (const QRect &r : std::as_const(bands))
            region += r & box;
        cover = QVector<QRect>(region.begin(), region.end());
    }
    qint64 area = 0;
    for (const QRect &r : std::as_const(cover))
        area += qint64(r.width()) * r.height();
    if (cover.isEmpty() || area * 3 > qint64(box.width()) * box.height() * 2 || cover.size() > 256)
        return {};
    return cover;
}

// Device columns a picture: narrow enough that a sagging string's rows within it are few.
constexpr int kColumn = 96;

// Flat segments and discs for the caps and joins.
bool straightStroke(QPainter &painter, const QPainterPath &path, const QColor &colour, double width, double deviceWidth)
{
    const QTransform device = painter.deviceTransform();
    if (!straight(path) || !(deviceWidth > 1.5) || device.type() == QTransform::TxProject)
        return false;
    if (colour.alpha() == 255 && painter.opacity() >= 1) {
        // Opaque ends over opaque segments add up to the union straight on the canvas.
        draw(painter, path, colour, width);
        return true;
    }
    // FreeType's coverage of Qt's own outline, blended straight into the picture.
    if (kit::solidPainter(painter)) {
        const QPainterPath outline = kit::solidOutline(painter, path, QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (!outline.isEmpty() && kit::solidFill(painter, outline, colour))
            return true;
    }
    const double stretch = std::sqrt(device.m11() * device.m11() + device.m12() * device.m12() + device.m21() * device.m21()
                                     + device.m22() * device.m22());
    const double reach = width / 2 * stretch + 2;
    const QRectF onDevice = device.mapRect(path.controlPointRect()).adjusted(-reach, -reach, reach, reach);
    if (!std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height()))
        return false;
    const QRect box = onDevice.toAlignedRect() & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return true;
    // Source lays the colour at the ends' coverage over the segments', which in a clear picture is
    // the coverage of both together.
    kit::throughCoverage(painter, box, true, [&](QPainter &q) { draw(q, path, colour, width); },
                         segmentCover(path, device, reach, box));
    return true;
}

// Columns of pictures, each only as tall as the line within it.
bool stripStroke(QPainter &painter, const QPainterPath &path, const QColor &colour, double deviceWidth)
{
    const QTransform device = painter.deviceTransform();
    // A hairline's pixels Source would lay over each other: it is drawn as it is.
    if (colour.alpha() == 255 || device.type() > QTransform::TxScale || std::abs(device.m11() - device.m22()) > 1e-9 * std::abs(device.m11())
        || !(deviceWidth > 1.5))
        return false;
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
        return true;
    const double reach = deviceWidth / 2 + 2;
    const QRectF onDevice = device.mapRect(path.controlPointRect()).adjusted(-reach, -reach, reach, reach);
    const QRect all = onDevice.toAlignedRect() & Canvas::reachableDeviceRect(painter);
    if (all.isEmpty() || !std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height()))
        return true;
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
    return true;
}

} // namespace

bool strokePath(QPainter &painter, const QPainterPath &path, const QColor &colour, double width, const Hints &hints)
{
    if (colour.alpha() == 0 || !(width > 0))
        return true;
    painter.setRenderHint(QPainter::Antialiasing);
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double deviceWidth = width * deviceScale(painter.deviceTransform());
    if (hints.straight)
        return straightStroke(painter, path, colour, width, deviceWidth);
    if (hints.sparse)
        return stripStroke(painter, path, colour, deviceWidth);
    return false;
}

} // namespace zq
