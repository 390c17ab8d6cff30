#include "zq_raster/raster.h"


#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// Device pixels.
constexpr double kShortestFade = 32;

// The steps [lo, hi] of a row where from + step · by lies within [low, high].
void narrow(double from, double by, double low, double high, double &lo, double &hi)
{
    if (by == 0) {
        if (from < low || from > high)
            hi = lo - 1;
        return;
    }
    double a = (low - from) / by, b = (high - from) / by;
    if (a > b)
        std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
}

// A premultiplied pixel scaled by keep / 255, as Qt's byte multiply rounds it.
inline uint scaled(uint pixel, uint keep)
{
    uint rb = (pixel & 0xff00ff) * keep, ag = ((pixel >> 8) & 0xff00ff) * keep;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return rb | ag;
}

} // namespace

bool layWipe(QPainter &painter, const QRectF &area, double fade)
{
    if (painter.opacity() != 1 || !(fade > 0) || !area.isValid())
        return false;
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform toArea = device.inverted(&invertible);
    if (!invertible || device.type() == QTransform::TxProject)
        return false;
    // The rect's smoothed left edge is not worked out either: it removes at most 64 / fade levels,
    // under two along a fade this long.
    if (fade * std::hypot(device.m11(), device.m12()) < kShortestFade)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QRect rows = target.clip & device.mapRect(area).toAlignedRect();
    if (rows.isEmpty())
        return true;
    const double start = area.left(), end = area.left() + fade;
    // constBits: the painter writes into this same memory, which a detach would take from it.
    uchar *bits = const_cast<uchar *>(target.image->constBits());
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        // The area's coordinates of each pixel's centre along the row.
        const QPointF at = toArea.map(QPointF(rows.left() + 0.5, y + 0.5));
        const double du = toArea.m11(), dv = toArea.m12();
        double lo = 0, hi = rows.width() - 1;
        narrow(at.y(), dv, area.top(), area.bottom(), lo, hi);
        auto *line = reinterpret_cast<uint *>(bits + y * stride) + rows.left();
        // Past the gradient's end everything goes; along it each pixel keeps what the gradient leaves.
        double clearLo = lo, clearHi = hi;
        narrow(at.x(), du, end, area.right(), clearLo, clearHi);
        if (const int from = int(std::ceil(clearLo)), to = int(std::floor(clearHi)); from <= to)
            std::fill(line + from, line + to + 1, 0u);
        narrow(at.x(), du, start, end, lo, hi);
        for (int x = int(std::ceil(lo)), last = int(std::floor(hi)); x <= last; ++x) {
            const double u = at.x() + x * du;
            const int gone = std::clamp(int(std::lround((u - start) / fade * 255)), 0, 255);
            if (gone > 0)
                line[x] = scaled(line[x], uint(255 - gone));
        }
    }
    return true;
}

} // namespace zq
