/*
 * Fills a path with a two-colour gradient by writing pixels straight into the painter's picture.
 * shadedFill first turns down what it cannot draw, then gathers in a Shading the picture's memory,
 * the clip, the gradient's position as a linear function of the pixel and a table of colours.
 * renderCoverage is given that along with shadeRuns, which looks up a colour for each covered
 * pixel inside the clip and stores or blends it.
 */
#include "zq_scenes/cinema_c/shaded_fill.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/coverage_raster.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/solid_fill.h"

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace zq {
namespace {

// Qt's gradient table size.
constexpr int kTable = 1024;

struct Shading {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // The gradient's position at a device pixel's centre: px · dx + py · dy + at, with px, py the
    // pixel's corner.
    double dx = 0, dy = 0, at = 0;
    std::array<uint, kTable> colours{};

    uint colourAt(double t) const
    {
        // Rounded to the nearest entry: 0.5 gives 512. The clamp pads the gradient, so positions
        // before 0 or past 1 take the end colours.
        const int i = int(t * (kTable - 1) + 0.5);
        return colours[size_t(std::clamp(i, 0, kTable - 1))];
    }
};

void shadeRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Shading &s = *static_cast<const Shading *>(user);
    if (row < s.clip.top() || row > s.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(s.bits + row * s.stride);
    const int left = s.clip.left(), right = s.clip.right() + 1;
    const double rowAt = row * s.dy + s.at;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        if (to <= from)
            continue;
        const uint coverage = runs[i].coverage;
        if (coverage == 0)
            continue;
        // Starts at the clipped `from`, not at the run's own x, so that cutting a run does not
        // shift its colours.
        double t = from * s.dx + rowAt;
        if (coverage == 255) {
            for (int x = from; x < to; ++x, t += s.dx)
                line[x] = s.colourAt(t);
        } else {
            for (int x = from; x < to; ++x, t += s.dx) {
                // The table's colours are opaque, so scaling one by the coverage also makes its
                // alpha; the picture keeps the remainder.
                const uint source = byteMul(s.colourAt(t), coverage);
                line[x] = source + byteMul(line[x], 255 - (source >> 24));
            }
        }
    }
}

// What the rasterizer takes, as for the solid fills.
constexpr int kMostPoints = 32000;
constexpr double kFarthest = 1 << 20;

} // namespace

bool shadedFill(QPainter &painter, const QPainterPath &path, const QPointF &from, QRgb first, const QPointF &to, QRgb last)
{
    if (qAlpha(first) != 255 || qAlpha(last) != 255 || !kit::solidPainter(painter) || path.elementCount() >= kMostPoints)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform toLogical = device.inverted(&invertible);
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    // Written as negated comparisons so that a NaN bound is refused too.
    if (!invertible || device.type() == QTransform::TxProject || !(std::abs(onDevice.left()) < kFarthest)
        || !(std::abs(onDevice.right()) < kFarthest) || !(std::abs(onDevice.top()) < kFarthest)
        || !(std::abs(onDevice.bottom()) < kFarthest))
        return false;
    const QPointF along = to - from;
    const double length2 = QPointF::dotProduct(along, along);
    if (!(length2 > 0) || !std::isfinite(length2))
        return false;
    Shading s;
    s.bits = target.image->bits();
    s.stride = target.image->bytesPerLine();
    s.clip = target.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    // The position is affine in the device's pixels: its steps along a device row and column.
    auto position = [&](double x, double y) { return QPointF::dotProduct(toLogical.map(QPointF(x, y)) - from, along) / length2; };
    // Taken at pixel centres, so shadeRuns can count in whole pixels: for a gradient from y = 0 to
    // 200 at scale 1, `at` is 0.0025 and `dy` 0.005.
    const double origin = position(0.5, 0.5);
    s.dx = position(1.5, 0.5) - origin;
    s.dy = position(0.5, 1.5) - origin;
    s.at = origin;
    for (int i = 0; i < kTable; ++i) {
        const uint w = uint(i * 256 / (kTable - 1)); // 0..256, cut as Qt cuts it
        // Mixed at 16 bits a channel and brought back to 8 with rounding, as Qt makes its table.
        auto channel = [&](int a, int b) {
            // White to white: 255 · 257 is 65535, the weights add up to 256, and the two shifts
            // bring it back to 255; the sum stays within an int.
            const uint mixed = uint(a * 257 * int(256 - w) + b * 257 * int(w)) >> 8;
            return (mixed - (mixed >> 8) + 0x80) >> 8;
        };
        s.colours[size_t(i)] = 0xFF000000u | (channel(qRed(first), qRed(last)) << 16) | (channel(qGreen(first), qGreen(last)) << 8)
                               | channel(qBlue(first), qBlue(last));
    }
    // Nothing would show inside the clip, which counts as done: false would make the caller fill
    // with Qt.
    if (s.clip.isEmpty())
        return true;
    return renderCoverage(path, device, s.clip, shadeRuns, &s);
}

} // namespace zq
