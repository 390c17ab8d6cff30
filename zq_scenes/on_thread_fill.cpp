/*
 * Fills and strokes paths so that a translucent solid colour reaches the painter as a single
 * picture. fillOnThread and strokeOnThread find the shape's device rectangle and let
 * takesTheShortcut decide; what does not qualify goes straight to the painter. The rest goes
 * through throughCoverage, which renders it with Source into cleared scratch memory and lays the
 * result at its place. That memory is shared, so a `draw` callback must not come back to
 * throughCoverage.
 */
#include "zq_scenes/on_thread_fill.h"

#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"

#include <QImage>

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
    return !SceneSprites::literal() && translucent
           && painter.compositionMode() == QPainter::CompositionMode_SourceOver && onDevice.height() >= kFewRows
           && std::isfinite(onDevice.width()) && std::isfinite(onDevice.height());
}


} // namespace

std::vector<uchar> &coverageScratch()
{
    static std::vector<uchar> bytes;
    return bytes;
}

void fillOnThread(QPainter &painter, const QPainterPath &path, const QBrush &brush)
{
    // The control points' rectangle encloses the curves, so it may be too large but never too
    // small.
    const QRectF onDevice = painter.deviceTransform().mapRect(path.controlPointRect());
    if (!takesTheShortcut(painter, brush, onDevice)) {
        painter.fillPath(path, brush);
        return;
    }
    // One more pixel on each side leaves room for smoothed edges, and the cut to the reachable
    // area bounds the picture's memory.
    const QRect box = onDevice.toAlignedRect().adjusted(-1, -1, 1, 1) & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return;
    throughCoverage(painter, box, painter.testRenderHint(QPainter::Antialiasing), [&](QPainter &q) { q.fillPath(path, brush); });
}

void strokeOnThread(QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    const QTransform device = painter.deviceTransform();
    // A pen a device pixel wide or less is drawn as a hairline, whose pixels Source would lay over
    // each other instead of adding.
    const double width = pen.widthF() * std::sqrt(std::abs(device.determinant()));
    // A miter corner sticks out beyond half the pen's width: width 4 with limit 2 gives 4 / 2 * 2
    // + 1 = 5 units.
    const double reach = pen.widthF() / 2 * (pen.joinStyle() == Qt::MiterJoin ? std::max(1.0, pen.miterLimit()) : 1.0) + 1;
    const QRectF onDevice = device.mapRect(path.controlPointRect().adjusted(-reach, -reach, reach, reach));
    if (pen.style() != Qt::SolidLine || pen.isCosmetic() || !(width > 1.5) || !takesTheShortcut(painter, pen.brush(), onDevice)) {
        painter.strokePath(path, pen);
        return;
    }
    const QRect box = onDevice.toAlignedRect().adjusted(-1, -1, 1, 1) & Canvas::reachableDeviceRect(painter);
    if (box.isEmpty())
        return;
    throughCoverage(painter, box, painter.testRenderHint(QPainter::Antialiasing), [&](QPainter &q) { q.strokePath(path, pen); });
}

void throughCoverage(QPainter &painter, const QRect &box, bool antialiased, const std::function<void(QPainter &)> &draw)
{
    const qsizetype bytesPerLine = qsizetype(box.width()) * 4, size = bytesPerLine * box.height();
    std::vector<uchar> &bytes = coverageScratch();
    if (qsizetype(bytes.size()) < size)
        bytes.resize(size_t(size));
    // The buffer only grows and still holds the last picture, so the part used now must be cleared
    // each time.
    std::memset(bytes.data(), 0, size_t(size));
    QImage picture(bytes.data(), box.width(), box.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing, antialiased);
        // The shift comes after the device transform, so the box's top left corner lands on pixel
        // (0, 0).
        q.setTransform(painter.deviceTransform() * QTransform::fromTranslate(-box.x(), -box.y()));
        q.setCompositionMode(QPainter::CompositionMode_Source);
        draw(q);
    }
    Canvas::drawDeviceImage(painter, QPointF(box.topLeft()), picture);
}

} // namespace zq::kit
