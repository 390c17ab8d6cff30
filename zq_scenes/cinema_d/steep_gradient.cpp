#include "zq_scenes/cinema_d/steep_gradient.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/coverage_raster.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/scene_sprites.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace zq {
namespace {

// Qt's table of a gradient's colours and its fixed-point steps along it.
constexpr int kTableSize = 1024;
constexpr int kFixedBits = 8;

struct Fill {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // Device pixel centre to gradient place, times the table's last index: t = ax·x + ay·y + a0.
    double ax = 0, ay = 0, a0 = 0;
    QGradientStops stops;
    std::array<uint, kTableSize> table{};
};

// The colours as Qt's own table holds them: a line of 1024 pixels whose centres fall on the
// table's places, filled by Qt itself. Made again only when the stops change.
void makeTable(Fill &f, const QGradientStops &stops)
{
    if (stops == f.stops)
        return;
    QImage line(reinterpret_cast<uchar *>(f.table.data()), kTableSize, 1, kTableSize * 4, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient along(0.5, 0, kTableSize - 0.5, 0);
    along.setStops(stops);
    QPainter p(&line);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, kTableSize, 1), along);
    p.end();
    f.stops = stops;
}

inline uint colourAt(const Fill &f, int fixed)
{
    return f.table[size_t(std::clamp((fixed + (1 << (kFixedBits - 1))) >> kFixedBits, 0, kTableSize - 1))];
}

void blendRows(int row, int count, const CoverageRun *runs, void *user)
{
    const Fill &f = *static_cast<const Fill *>(user);
    if (row < f.clip.top() || row > f.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(f.bits + row * f.stride);
    const int left = f.clip.left(), right = f.clip.right() + 1;
    const int step = int(f.ax * (1 << kFixedBits));
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        if (to <= from)
            continue;
        // Stepped in fixed point along the row from the run's first pixel, as Qt steps it.
        int fixed = int((f.ax * (from + 0.5) + f.ay * (row + 0.5) + f.a0) * (1 << kFixedBits));
        const uint coverage = runs[i].coverage;
        if (coverage == 255) {
            for (int x = from; x < to; ++x, fixed += step)
                line[x] = colourAt(f, fixed);
        } else {
            for (int x = from; x < to; ++x, fixed += step)
                line[x] = sourceOver(byteMul(colourAt(f, fixed), coverage), line[x]);
        }
    }
}

bool opaqueStops(const QGradientStops &stops)
{
    if (stops.size() < 2)
        return false;
    for (const QGradientStop &s : stops)
        if (s.second.alpha() != 255)
            return false;
    return true;
}

} // namespace

bool steepLinearFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient)
{
    if (SceneSprites::literal() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || gradient.spread() != QGradient::PadSpread
        || gradient.coordinateMode() != QGradient::LogicalMode || gradient.interpolationMode() != QGradient::ColorInterpolation
        || !opaqueStops(gradient.stops()))
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() == QTransform::TxProject || !device.isInvertible())
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    const QPointF start = gradient.start(), stop = gradient.finalStop();
    const double dx = stop.x() - start.x(), dy = stop.y() - start.y(), length = dx * dx + dy * dy;
    static Fill f; // its table is 4 KB: kept with its stops, not made on the stack every fill
    f.bits = target.image->bits();
    f.stride = target.image->bytesPerLine();
    f.clip = target.clip & device.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (length == 0) {
        f.ax = f.ay = f.a0 = 0;
    } else {
        // The device pixel's centre taken back to the path's units, then along the gradient.
        const QTransform back = device.inverted();
        const double ux = dx / length, uy = dy / length, off = -(ux * start.x() + uy * start.y());
        const double last = kTableSize - 1;
        f.ax = (ux * back.m11() + uy * back.m12()) * last;
        f.ay = (ux * back.m21() + uy * back.m22()) * last;
        f.a0 = (ux * back.dx() + uy * back.dy() + off) * last;
    }
    makeTable(f, gradient.stops());
    return renderCoverage(path, device, f.clip, blendRows, &f);
}

} // namespace zq
