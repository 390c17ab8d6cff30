/*
 * Fills a path with a conical gradient by finding each covered pixel's angle about the gradient's
 * centre and blending the matching table colour over the picture. sweepFill tries the eight-pixel
 * way first and falls back to narrowSweepFill, which refuses what it can't draw, then loads a
 * Sweep with the picture, clip and inverse transform for renderCoverage. Runs of coverage come
 * back to blendSweepRuns, which does the blending.
 */
#include "zq_raster/gradients/sweep_fill_p.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"

#include <QImage>
#include <QLinearGradient>

#include <array>
#include <cmath>

namespace zq::kit {
namespace {

constexpr int kTableSize = kGradientTableSize;

// atan2 within 2e-5 radians (a minimax polynomial on [0, 1], folded into the other octants): the
// table's places lie 6e-3 radians apart.
inline double fastAtan2(double y, double x)
{
    const double ax = std::abs(x), ay = std::abs(y);
    const double big = std::max(ax, ay), small = std::min(ax, ay);
    if (big == 0)
        return 0;
    // The folds below must keep their order, diagonal before y axis. For y = 2, x = -1, z is 0.5
    // and a is 0.4636; ay > ax turns it into 1.1071, then x < 0 into 2.0344.
    const double z = small / big, z2 = z * z;
    double a = z * (0.99997726 + z2 * (-0.33262347 + z2 * (0.19354346 + z2 * (-0.11643287 + z2 * (0.05265332 + z2 * -0.01172120)))));
    if (ay > ax)
        a = M_PI_2 - a;
    if (x < 0)
        a = M_PI - a;
    return y < 0 ? -a : a;
}

struct Sweep {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // Device pixel centre to the gradient's units about its centre.
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0, dx = 0, dy = 0;
    double angle = 0;
    const std::array<uint, kTableSize> *table = nullptr;
};

void blendSweepRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Sweep &s = *static_cast<const Sweep *>(user);
    if (row < s.clip.top() || row > s.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(s.bits + row * s.stride);
    const int left = s.clip.left(), right = s.clip.right() + 1;
    const double cy = row + 0.5;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        const uint coverage = runs[i].coverage;
        for (int x = from; x < to; ++x) {
            const double cx = x + 0.5;
            const double rx = s.m11 * cx + s.m21 * cy + s.dx, ry = s.m12 * cx + s.m22 * cy + s.dy;
            // As Qt places it: a turn from the gradient's angle, counter-clockwise, repeated.
            const double place = 1 - (fastAtan2(ry, rx) + s.angle) * (0.5 / M_PI);
            // At angle 0, rx = 0 and ry = -1 give place 1.25, which wraps to about a quarter of
            // the table.
            int index = int(place * (kTableSize - 1) + 0.5) % kTableSize;
            // % keeps the dividend's sign: a gradient angle of 270 degrees and an arc tangent of π
            // give place -0.25.
            if (index < 0)
                index += kTableSize;
            uint colour = (*s.table)[size_t(index)];
            if (coverage != 255)
                colour = byteMul(colour, coverage);
            if (colour != 0)
                line[x] = sourceOver(colour, line[x]);
        }
    }
}

} // namespace

bool narrowSweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient)
{
    if (!plainSweep(painter, gradient))
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() == QTransform::TxProject || !device.isInvertible())
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    static Sweep s;
    s.bits = target.image->bits();
    s.stride = target.image->bytesPerLine();
    // A curve stays inside the box of its control points, so this box, rounded outwards, bounds
    // the shape.
    s.clip = target.clip & device.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    // Nothing to draw counts as done, so the caller needs no other way.
    if (s.clip.isEmpty())
        return true;
    const QTransform back = device.inverted();
    s.m11 = back.m11();
    s.m12 = back.m12();
    s.m21 = back.m21();
    s.m22 = back.m22();
    s.dx = back.dx() - gradient.center().x();
    s.dy = back.dy() - gradient.center().y();
    s.angle = gradient.angle() * M_PI / 180;
    s.table = &gradientTable(gradient.stops());
    return renderCoverage(path, device, s.clip, blendSweepRuns, &s);
}

} // namespace zq::kit

namespace zq {

bool sweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient)
{
    // A false from the wide way must mean untouched pixels, or the narrow one would blend them
    // twice.
    return kit::wideSweepFill(painter, path, gradient) || kit::narrowSweepFill(painter, path, gradient);
}

} // namespace zq
