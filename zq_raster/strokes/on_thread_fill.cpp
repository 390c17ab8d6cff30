#include "zq_raster/raster.h"


#include "zq_paint/canvas.h"

#include <QImage>
#include <QRegion>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zq::kit {
namespace {

// Below this many device rows a shape makes too few spans for Qt to hand its blend over (an
// anti-aliased outline makes several spans a row).
constexpr double kFewRows = 8;

bool takesTheShortcut(const QPainter &painter, const QBrush &brush, const QRectF &onDevice)
{
    const bool translucent = brush.style() == Qt::SolidPattern && brush.color().alpha() > 0 && brush.color().alpha() < 255;
    return !literalDrawing() && translucent
           && painter.compositionMode() == QPainter::CompositionMode_SourceOver && onDevice.height() >= kFewRows
           && std::isfinite(onDevice.width()) && std::isfinite(onDevice.height());
}


// An opaque shape taller than this many device rows is left to Qt, which lays its rows of one colour
// as plain fills, which our blend of runs does not beat.
constexpr double kTallestOpaque = 400;

// Subpaths (or a stroke's segments) farther apart than this share no cover.
constexpr int kMostPieces = 512;

// Disjoint device rectangles inside `box` that hold everything `path` can paint under `device`:
// each subpath's box (a stroke: each segment's), `grow` device pixels wider. Empty when they would
// not spare much of `box`, or there are too many to be worth it.
QVector<QRect> sparseCover(const QPainterPath &path, const QTransform &device, double grow, bool segments, const QRect &box)
{
    QVector<QRect> pieces;
    QRectF piece;
    QPointF last;
    auto close = [&] {
        if (!piece.isNull())
            pieces.append(device.mapRect(piece).adjusted(-grow, -grow, grow, grow).toAlignedRect() & box);
        piece = QRectF();
    };
    auto add = [&](const QPointF &p) { piece = piece.isNull() ? QRectF(p, QSizeF(1e-9, 1e-9)) : piece.united(QRectF(p, QSizeF(1e-9, 1e-9))); };
    for (int i = 0; i < path.elementCount() && pieces.size() <= kMostPieces; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo() || (segments && e.type != QPainterPath::CurveToDataElement)) {
            close();
            if (!e.isMoveTo())
                add(last);
        }
        add(p);
        last = p;
    }
    close();
    if (pieces.size() > kMostPieces)
        return {};
    QRegion cover;
    for (const QRect &r : std::as_const(pieces))
        if (!r.isEmpty())
            cover += r;
    qint64 area = 0;
    for (const QRect &r : cover)
        area += qint64(r.width()) * r.height();
    if (area * 3 > qint64(box.width()) * box.height() * 2)
        return {};
    return QVector<QRect>(cover.begin(), cover.end());
}

// The subpaths of `path` when there are several and none comes within `apart` of another (in the
// path's units, boxes compared), else none. Qt fills a path of many small shapes spread over the
// window several times slower than the same shapes one by one, and shapes that lie apart look the
// same either way, whatever the fill rule and composition.
QList<QPainterPath> apartPieces(const QPainterPath &path, double apart, const QTransform &device)
{
    const int count = path.elementCount();
    if (count < 2 || literalDrawing())
        return {};
    // A fill costs Qt about a microsecond a row of the whole path's height and a few more for each
    // call: only shapes spread thinly over many rows are worth filling one by one. Counted before
    // anything is copied: most paths are one shape.
    int shapes = 0;
    for (int i = 0; i < count && shapes <= kMostPieces; ++i)
        shapes += path.elementAt(i).isMoveTo();
    if (shapes < 2 || shapes > kMostPieces || shapes * 10 > device.mapRect(path.controlPointRect()).height())
        return {};
    QList<QPainterPath> pieces;
    pieces.reserve(shapes);
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            pieces.append(QPainterPath());
            pieces.back().setFillRule(path.fillRule());
            pieces.back().moveTo(e.x, e.y);
        } else if (e.isLineTo()) {
            pieces.back().lineTo(e.x, e.y);
        } else if (e.isCurveTo() && i + 2 < count) {
            const QPainterPath::Element c = path.elementAt(i + 1), end = path.elementAt(i + 2);
            pieces.back().cubicTo(e.x, e.y, c.x, c.y, end.x, end.y);
            i += 2;
        }
    }
    std::vector<QRectF> boxes;
    boxes.reserve(size_t(pieces.size()));
    for (const QPainterPath &piece : std::as_const(pieces))
        boxes.push_back(piece.controlPointRect().adjusted(-apart, -apart, apart, apart));
    std::sort(boxes.begin(), boxes.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size() && boxes[j].left() < boxes[i].right(); ++j)
            if (boxes[j].top() < boxes[i].bottom() && boxes[i].top() < boxes[j].bottom())
                return {};
    return pieces;
}

// A device pixel in the painter's units.
double devicePixel(const QPainter &painter)
{
    return 1 / std::max(1e-9, deviceScale(painter.deviceTransform()));
}

void fillPieces(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    const QList<QPainterPath> pieces = apartPieces(path, 2 * devicePixel(painter), painter.deviceTransform());
    if (pieces.isEmpty()) {
        painter.fillPath(path, brush);
        return;
    }
    for (const QPainterPath &piece : pieces)
        painter.fillPath(piece, brush);
}

void strokePieces(QPainter &painter, const QPainterPath &path, const QPen &pen, double reach)
{
    const QList<QPainterPath> pieces = pen.isCosmetic() ? QList<QPainterPath>() : apartPieces(path, reach, painter.deviceTransform());
    if (pieces.isEmpty()) {
        painter.strokePath(path, pen);
        return;
    }
    for (const QPainterPath &piece : pieces)
        painter.strokePath(piece, pen);
}

} // namespace

std::vector<uchar> &coverageScratch()
{
    static std::vector<uchar> bytes;
    return bytes;
}

void fillOnThread(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    const QRectF onDevice = painter.deviceTransform().mapRect(path.controlPointRect());
    if (brush.style() == Qt::SolidPattern && (brush.color().alpha() < 255 || onDevice.height() <= kTallestOpaque)
        && solidFill(painter, path, brush.color(), apartPieces(path, 2 * devicePixel(painter), painter.deviceTransform())))
        return;
    if (!takesTheShortcut(painter, brush, onDevice)) {
        fillPieces(painter, path, brush);
        return;
    }
    const QRect box = onDevice.toAlignedRect().adjusted(-1, -1, 1, 1) & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return;
    throughCoverage(painter, box, painter.testRenderHint(QPainter::Antialiasing), [&](QPainter &q) { fillPieces(q, path, brush); },
                    sparseCover(path, painter.deviceTransform(), 2, false, box));
}

void strokeOnThread(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    const QPainterPath outline = literalDrawing() ? QPainterPath() : solidOutline(painter, path, pen);
    if (!outline.isEmpty() && solidFill(painter, outline, pen.color(), apartPieces(outline, 2 * devicePixel(painter), painter.deviceTransform())))
        return;
    const QTransform device = painter.deviceTransform();
    // A pen a device pixel wide or less is drawn as a hairline, whose pixels Source would lay over
    // each other instead of adding.
    const double width = pen.widthF() * deviceScale(device);
    const double reach = pen.widthF() / 2
                             * std::max(pen.joinStyle() == Qt::MiterJoin ? std::max(1.0, pen.miterLimit()) : 1.0,
                                        pen.capStyle() == Qt::SquareCap ? M_SQRT2 : 1.0)
                         + 1;
    const QRectF onDevice = device.mapRect(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
    if (pen.style() != Qt::SolidLine || pen.isCosmetic() || !(width > 1.5) || !takesTheShortcut(painter, pen.brush(), onDevice)) {
        strokePieces(painter, path, pen, reach);
        return;
    }
    const QRect box = onDevice.toAlignedRect().adjusted(-1, -1, 1, 1) & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return;
    throughCoverage(painter, box, painter.testRenderHint(QPainter::Antialiasing), [&](QPainter &q) { strokePieces(q, path, pen, reach); },
                    sparseCover(path, device, reach * deviceScale(device) + 2, true, box));
}

void throughCoverage(QPainter &painter, const QRect &box, bool antialiased, const std::function<void(QPainter &)> &draw,
                     const QVector<QRect> &cover)
{
    const qsizetype bytesPerLine = qsizetype(box.width()) * 4, size = bytesPerLine * box.height();
    std::vector<uchar> &bytes = coverageScratch();
    if (qsizetype(bytes.size()) < size)
        bytes.resize(size_t(size));
    // Only what is laid must start clear: what `draw` paints outside the cover is never laid.
    if (cover.isEmpty())
        std::memset(bytes.data(), 0, size_t(size));
    for (const QRect &r : cover)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(bytes.data() + (y - box.y()) * bytesPerLine + (r.x() - box.x()) * 4, 0, size_t(r.width()) * 4);
    QImage picture(bytes.data(), box.width(), box.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing, antialiased);
        q.setTransform(painter.deviceTransform() * QTransform::fromTranslate(-box.x(), -box.y()));
        q.setCompositionMode(QPainter::CompositionMode_Source);
        draw(q);
    }
    if (cover.isEmpty()) {
        Canvas::drawDeviceImage(painter, QPointF(box.topLeft()), picture);
        return;
    }
    for (const QRect &r : cover) {
        const QImage part(bytes.data() + (r.y() - box.y()) * bytesPerLine + (r.x() - box.x()) * 4, r.width(), r.height(), bytesPerLine,
                          QImage::Format_ARGB32_Premultiplied);
        Canvas::drawDeviceImage(painter, QPointF(r.topLeft()), part);
    }
}

} // namespace zq::kit
