#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace zq::kit {
namespace {

// Qt's table of a gradient's colours and its fixed-point steps along it.
constexpr int kTableSize = kGradientTableSize;
constexpr int kFixedBits = 8;
// A step along a row this long (a quarter of a place of the table) or longer gives runs of four
// pixels or fewer, cheaper looked up one by one.
constexpr int kSteep = (1 << kFixedBits) / 4;

struct Gradient {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // Device pixel centre to gradient place, times the table's last index: t = ax·x + ay·y + a0.
    double ax = 0, ay = 0, a0 = 0;
    std::array<uint, kTableSize> table{};
};

int placeOf(int fixed)
{
    return std::clamp((fixed + (1 << (kFixedBits - 1))) >> kFixedBits, 0, kTableSize - 1);
}

// Pixels from `fixed` on, `step` apart, that fall on the same place of the table: a gradient
// changes slowly across a row, so most runs are a few spans of one colour each.
int samePlace(int fixed, int step, int most)
{
    if (step == 0)
        return most;
    const int place = (fixed + (1 << (kFixedBits - 1))) >> kFixedBits;
    if ((step > 0 && place >= kTableSize - 1) || (step < 0 && place <= 0))
        return most;
    // The first fixed value that rounds to another place.
    const long long edge = step > 0 ? (static_cast<long long>(place) + 1) * (1 << kFixedBits) - (1 << (kFixedBits - 1))
                                    : static_cast<long long>(place) * (1 << kFixedBits) - (1 << (kFixedBits - 1)) - 1;
    const long long gap = step > 0 ? edge - fixed : fixed - edge;
    const long long stride = std::abs(step);
    return int(std::clamp<long long>((gap + stride - 1) / stride, 1, most));
}

void blendGradientRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Gradient &g = *static_cast<const Gradient *>(user);
    if (row < g.clip.top() || row > g.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(g.bits + row * g.stride);
    const int left = g.clip.left(), right = g.clip.right() + 1;
    const int step = int(g.ax * (1 << kFixedBits));
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        if (to <= from)
            continue;
        // Stepped in fixed point along the row from the run's first pixel, as Qt steps it.
        int fixed = int((g.ax * (from + 0.5) + g.ay * (row + 0.5) + g.a0) * (1 << kFixedBits));
        const uint coverage = runs[i].coverage;
        if (std::abs(step) >= kSteep) {
            // A colour every few pixels (a board-sized gradient across its diagonal): looked up
            // pixel by pixel, without the search for where each ends.
            for (int x = from; x < to; ++x, fixed += step) {
                const uint colour = g.table[size_t(placeOf(fixed))];
                line[x] = coverage == 255 ? colour : sourceOver(byteMul(colour, coverage), line[x]);
            }
            continue;
        }
        for (int x = from; x < to;) {
            const int n = samePlace(fixed, step, to - x);
            const uint colour = g.table[size_t(placeOf(fixed))];
            uint *dst = line + x;
            if (coverage == 255) {
                storeRun(dst, n, colour);
            } else {
                const uint source = byteMul(colour, coverage), rest = 255 - (source >> 24);
                for (int k = 0; k < n; ++k)
                    dst[k] = source + byteMul(dst[k], rest);
            }
            x += n;
            fixed += step * n;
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

bool linearFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient)
{
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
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
    static Gradient g; // its table is 4 KB: kept, not made on the stack every fill
    g.bits = target.image->bits();
    g.stride = target.image->bytesPerLine();
    g.clip = target.clip & device.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (length == 0) {
        g.ax = g.ay = g.a0 = 0;
    } else {
        // The device pixel's centre taken back to the path's units, then along the gradient.
        const QTransform back = device.inverted();
        const double ux = dx / length, uy = dy / length, off = -(ux * start.x() + uy * start.y());
        const double last = kTableSize - 1;
        g.ax = (ux * back.m11() + uy * back.m12()) * last;
        g.ay = (ux * back.m21() + uy * back.m22()) * last;
        g.a0 = (ux * back.dx() + uy * back.dy() + off) * last;
    }
    g.table = gradientTable(gradient.stops());
    return renderCoverage(path, device, g.clip, blendGradientRuns, &g);
}

const std::array<uint, kGradientTableSize> &gradientTable(const QGradientStops &stops)
{
    static QGradientStops kept;
    static std::array<uint, kGradientTableSize> made{};
    if (stops != kept) {
        made.fill(0);
        QImage line(reinterpret_cast<uchar *>(made.data()), kGradientTableSize, 1, kGradientTableSize * 4, QImage::Format_ARGB32_Premultiplied);
        QLinearGradient along(0.5, 0, kGradientTableSize - 0.5, 0);
        along.setStops(stops);
        QPainter p(&line);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, kGradientTableSize, 1), along);
        p.end();
        kept = stops;
    }
    return made;
}

} // namespace zq::kit
