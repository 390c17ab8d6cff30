#include "zq_scenes/cinema_b/gradient_fill.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/coverage_raster.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/solid_fill.h"

#include <QImage>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace zq::kit {
namespace {

// Qt's table of a gradient's colours: its pixel at t is the entry round(t × 1023).
constexpr int kTable = 1024;

struct Fill {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // t at a device pixel's centre (x + 0.5, y + 0.5) is a x + b y + c.
    double a = 0, b = 0, c = 0;
    const QRgb *table = nullptr;
    // The first and last entries of the stretch of the table that holds each entry's colour.
    const short *first = nullptr, *last = nullptr;
};

int entry(double t)
{
    return int(std::clamp(std::floor(t * (kTable - 1) + 0.5), 0.0, double(kTable - 1)));
}

void put(uint *dst, int length, uint colour)
{
    int i = 0;
    const __m128i four = _mm_set1_epi32(int(colour));
    for (; i + 4 <= length; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), four);
    for (; i < length; ++i)
        dst[i] = colour;
}

void fillRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Fill &fill = *static_cast<const Fill *>(user);
    if (row < fill.clip.top() || row > fill.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(fill.bits + row * fill.stride);
    const int left = fill.clip.left(), right = fill.clip.right() + 1;
    const double rowT = fill.b * (row + 0.5) + fill.c;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        if (to <= from)
            continue;
        const uint coverage = runs[i].coverage;
        if (coverage == 0)
            continue;
        if (coverage < 255) {
            // The smoothed edge, a pixel or a few: Qt's blend of the colour at that coverage.
            for (int x = from; x < to; ++x) {
                const uint source = byteMul(fill.table[entry(fill.a * (x + 0.5) + rowT)], coverage);
                line[x] = source + byteMul(line[x], 255 - (source >> 24));
            }
            continue;
        }
        // Inside: stretches of one colour, cut where t leaves the entries that hold it.
        for (int x = from; x < to;) {
            const int k = entry(fill.a * (x + 0.5) + rowT);
            int end = to;
            if (fill.a != 0 && (fill.a > 0 ? fill.last[k] < kTable - 1 : fill.first[k] > 0)) {
                // Where the colour changes, then checked for rounding.
                const double edge = ((fill.a > 0 ? fill.last[k] + 0.5 : fill.first[k] - 0.5) / (kTable - 1) - rowT) / fill.a - 0.5;
                end = std::clamp(int(std::ceil(edge)), x + 1, to);
                const uint colour = fill.table[k];
                while (end > x + 1 && fill.table[entry(fill.a * (end - 1 + 0.5) + rowT)] != colour)
                    --end;
                while (end < to && fill.table[entry(fill.a * (end + 0.5) + rowT)] == colour)
                    ++end;
            }
            put(line + x, end - x, fill.table[k]);
            x = end;
        }
    }
}

bool opaqueStops(const QLinearGradient &gradient)
{
    if (gradient.coordinateMode() != QGradient::LogicalMode || gradient.spread() != QGradient::PadSpread
        || gradient.interpolationMode() != QGradient::ColorInterpolation || gradient.stops().isEmpty())
        return false;
    for (const QGradientStop &stop : gradient.stops())
        if (stop.second.alpha() != 255)
            return false;
    return true;
}

// The gradient's colours as Qt's table holds them: a line of 1024 pixels whose centres fall on the
// table's positions, filled by Qt itself, with the stretches of equal colours in it. The last table
// is kept: a scene fills one card a frame.
struct Table {
    std::array<QRgb, kTable> colours{};
    std::array<short, kTable> first{}, last{};
};

const Table &colourTable(const QGradientStops &stops)
{
    static QGradientStops kept;
    static Table made;
    if (stops == kept)
        return made;
    auto &table = made.colours;
    QImage line(reinterpret_cast<uchar *>(table.data()), kTable, 1, kTable * 4, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient along(0.5, 0, kTable - 0.5, 0);
    along.setStops(stops);
    {
        QPainter p(&line);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(0, 0, kTable, 1), along);
    }
    for (int k = 0; k < kTable; ++k)
        made.first[size_t(k)] = short(k > 0 && table[size_t(k)] == table[size_t(k - 1)] ? made.first[size_t(k - 1)] : k);
    for (int k = kTable - 1; k >= 0; --k)
        made.last[size_t(k)] = short(k < kTable - 1 && table[size_t(k)] == table[size_t(k + 1)] ? made.last[size_t(k + 1)] : k);
    kept = stops;
    return made;
}

} // namespace

bool gradientFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient)
{
    if (!opaqueStops(gradient) || !solidPainter(painter))
        return false;
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform back = device.inverted(&invertible);
    if (!invertible || device.type() == QTransform::TxProject)
        return false;
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    constexpr double kFarthest = 1 << 20;
    if (!(std::abs(onDevice.left()) < kFarthest) || !(std::abs(onDevice.right()) < kFarthest) || !(std::abs(onDevice.top()) < kFarthest)
        || !(std::abs(onDevice.bottom()) < kFarthest))
        return false;
    const QPointF start = gradient.start(), stop = gradient.finalStop();
    const double dx = stop.x() - start.x(), dy = stop.y() - start.y(), length = dx * dx + dy * dy;
    if (!(length > 0))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    // t of a logical point is ((p - start) · (stop - start)) / |stop - start|², and the logical
    // point of a device one is `back` of it.
    Fill fill;
    fill.a = (back.m11() * dx + back.m12() * dy) / length;
    fill.b = (back.m21() * dx + back.m22() * dy) / length;
    fill.c = ((back.dx() - start.x()) * dx + (back.dy() - start.y()) * dy) / length;
    const Table &table = colourTable(gradient.stops());
    fill.table = table.colours.data();
    fill.first = table.first.data();
    fill.last = table.last.data();
    fill.bits = target.image->bits();
    fill.stride = target.image->bytesPerLine();
    fill.clip = target.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (fill.clip.isEmpty())
        return true;
    if (!renderCoverage(path, device, fill.clip, fillRuns, &fill))
        return false;
    return true;
}

} // namespace zq::kit
