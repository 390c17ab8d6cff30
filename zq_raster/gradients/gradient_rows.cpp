#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace zq::kit {
namespace {

// Qt's table of a gradient's colours and its fixed-point steps along it.
constexpr int kTable = 1024;
constexpr int kFixedBits = 8;
constexpr int kFixed = 1 << kFixedBits;
constexpr int kFixedMost = INT_MAX >> (kFixedBits + 1);
// Qt fetches a span's colours this many pixels at a time, working the place out anew for each.
constexpr int kFetch = 2048;

// Qt's own colours: a column of the table's length, one entry a row, laid with Source; and for
// each entry, the first and the last of the entries of its colour around it.
struct Table {
    QGradientStops stops;
    std::vector<uint> colours;
    std::vector<int> first;
    std::vector<int> last;
};

const Table &tableOf(const QGradientStops &stops)
{
    // A scene fills with a few gradients, the same in every frame.
    thread_local std::vector<Table> kept;
    for (const Table &table : kept)
        if (table.stops == stops)
            return table;
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    QImage column(1, kTable, QImage::Format_ARGB32_Premultiplied);
    {
        QLinearGradient along(0, 0.5, 0, kTable - 0.5);
        along.setStops(stops);
        QPainter p(&column);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(column.rect(), along);
    }
    Table table{stops, std::vector<uint>(kTable), std::vector<int>(kTable), std::vector<int>(kTable)};
    for (int i = 0; i < kTable; ++i)
        table.colours[size_t(i)] = column.pixel(0, i);
    for (int i = 0; i < kTable; ++i)
        table.first[size_t(i)] = i > 0 && table.colours[size_t(i)] == table.colours[size_t(i - 1)] ? table.first[size_t(i - 1)] : i;
    for (int i = kTable; i-- > 0;)
        table.last[size_t(i)] = i + 1 < kTable && table.colours[size_t(i)] == table.colours[size_t(i + 1)] ? table.last[size_t(i + 1)] : i;
    kept.push_back(std::move(table));
    return kept.back();
}

// One row of `length` pixels from `x`: the entry at t, t + step, t + 2 step, ... (fixed point,
// rounded to the nearest entry and clamped to the table), laid as runs of one colour.
void row(uint *line, int x, int length, int t, int step, const Table &table)
{
    int k = 0;
    while (k < length) {
        const long long at = t + (long long)k * step + kFixed / 2;
        const int index = int(std::clamp<long long>(at >> kFixedBits, 0, kTable - 1));
        // The first pixel past the entries of this colour.
        long long more = length;
        if (step > 0 && table.last[size_t(index)] < kTable - 1)
            more = ((long long)(table.last[size_t(index)] + 1) * kFixed - at + step - 1) / step;
        else if (step < 0 && table.first[size_t(index)] > 0)
            more = (at - (long long)table.first[size_t(index)] * kFixed + 1 + (-step) - 1) / (-step);
        const int next = int(std::clamp<long long>(k + more, k + 1, length));
        storeRun(line + x + k, next - k, table.colours[size_t(index)]);
        k = next;
    }
}

} // namespace

bool gradientRows(QPainter &painter, const QRectF &rect, const QLinearGradient &gradient)
{
    if (literalDrawing() || painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || gradient.spread() != QGradient::PadSpread || gradient.coordinateMode() != QGradient::LogicalMode)
        return false;
    for (const QGradientStop &stop : gradient.stops())
        if (stop.second.alpha() != 255)
            return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.clip.isEmpty())
        return false;
    const QRectF onDevice = device.mapRect(rect.normalized());
    if (!(onDevice.left() <= target.clip.left()) || !(onDevice.right() >= target.clip.right() + 1) || !(std::abs(onDevice.top()) < 1 << 20)
        || !(std::abs(onDevice.bottom()) < 1 << 20))
        return false;
    // The gradient's place at a device pixel, as Qt works it out.
    const QTransform inverse = device.inverted();
    const QPointF origin = gradient.start(), end = gradient.finalStop();
    double gx = end.x() - origin.x(), gy = end.y() - origin.y();
    const double length2 = gx * gx + gy * gy;
    if (!(length2 > 0))
        return false;
    gx /= length2;
    gy /= length2;
    const double off = -gx * origin.x() - gy * origin.y();
    const double step = (gx * inverse.m11() + gy * inverse.m12()) * (kTable - 1);
    // Rows wholly within the rectangle are ours; the one or two it crosses (under a row each) are Qt's.
    const int top = std::max(int(std::ceil(onDevice.top())), target.clip.top());
    const int bottom = std::min(int(std::floor(onDevice.bottom())), target.clip.bottom() + 1);
    if (bottom <= top)
        return false;
    const auto stage = [&](double y) { return (y - device.dy()) / device.m22(); };
    if (onDevice.top() < top)
        painter.fillRect(QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), stage(top))), gradient);
    if (onDevice.bottom() > bottom && bottom <= target.clip.bottom())
        painter.fillRect(QRectF(QPointF(rect.left(), stage(bottom)), QPointF(rect.right(), rect.bottom())), gradient);
    const Table &table = tableOf(gradient.stops());
    const uint *colours = table.colours.data();
    const int left = target.clip.left(), width = target.clip.width();
    const bool flat = step > -1e-5 && step < 1e-5;
    if (!flat && !(std::abs(step) < kFixedMost && std::abs(step * width) < kFixedMost))
        return false;
    const int stepFixed = int(step * kFixed);
    QImage &image = *target.image;
    if (gx == 0) {
        // Qt lays a gradient straight down row by row, its place in fixed point from the first row.
        const int down = int((gy * inverse.m22() * (kTable - 1)) * kFixed);
        const int first = int((((gy * (inverse.m22() * 0.5 + inverse.dy()) + off) * (kTable - 1)) * kFixed));
        for (int y = top; y < bottom; ++y)
            storeRun(reinterpret_cast<uint *>(image.scanLine(y)) + left, width,
                     colours[std::clamp((down * y + first + kFixed / 2) >> kFixedBits, 0, kTable - 1)]);
        return true;
    }
    for (int y = top; y < bottom; ++y) {
        auto *line = reinterpret_cast<uint *>(image.scanLine(y));
        for (int x = left; x < left + width; x += kFetch) {
            const int count = std::min(kFetch, left + width - x);
            const double rx = inverse.m21() * (y + 0.5) + inverse.m11() * (x + 0.5) + inverse.dx();
            const double ry = inverse.m22() * (y + 0.5) + inverse.m12() * (x + 0.5) + inverse.dy();
            const double t = (gx * rx + gy * ry + off) * (kTable - 1);
            if (!(std::abs(t) < kFixedMost) || !(std::abs(t + step * count) < kFixedMost)) {
                // Far off the gradient's ends: one colour, as Qt's clamp has it.
                storeRun(line + x, count, colours[t < 0 ? 0 : kTable - 1]);
                continue;
            }
            if (flat) {
                storeRun(line + x, count, colours[std::clamp((int(t * kFixed) + kFixed / 2) >> kFixedBits, 0, kTable - 1)]);
                continue;
            }
            row(line, x, count, int(t * kFixed), stepFixed, table);
        }
    }
    return true;
}

} // namespace zq::kit
