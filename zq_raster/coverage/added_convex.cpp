#include "zq_raster/raster.h"


#include <QImage>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <emmintrin.h>

namespace zq {
namespace {

// The colour as Qt lays it: premultiplied the way its raster engine rounds a brush.
quint32 premultiplied(const QColor &colour)
{
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    QPainter p(&one);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, 1, 1), colour);
    p.end();
    return *reinterpret_cast<const quint32 *>(one.constScanLine(0));
}

void addRun(quint32 *dst, int length, quint32 value)
{
    const __m128i four = _mm_set1_epi32(int(value));
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        auto *at = reinterpret_cast<__m128i *>(dst + i);
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), four));
    }
    for (; i < length; ++i) {
        const __m128i sum = _mm_adds_epu8(_mm_cvtsi32_si128(int(dst[i])), four);
        dst[i] = quint32(_mm_cvtsi128_si32(sum));
    }
}

} // namespace

bool addConvex(QPainter &painter, const QPolygonF &convex, const QColor &colour)
{
    if (literalDrawing() || painter.opacity() < 1)
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxShear)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    if (colour.alpha() == 0 || convex.size() < 3)
        return true;
    // Qt's scan converter without anti-aliasing, step for step: corners in 26.6 fixed point, each
    // edge's x in 16.16 stepped row by row; a pixel is covered where its centre lies right of the
    // left edge and not right of the right one, on rows whose centre lies below an edge's top and
    // not below its bottom.
    struct Edge {
        int top, bottom;  // rows
        qint32 x, step;   // 16.16 at the top row, and a row
    };
    QVarLengthArray<Edge, 16> edges;
    const QPolygonF points = device.map(convex);
    constexpr double kFar = 16384;
    for (const QPointF &p : points)
        if (!(std::abs(p.x()) < kFar) || !(std::abs(p.y()) < kFar))
            return false;
    const qsizetype n = points.size();
    int first = std::numeric_limits<int>::max(), last = std::numeric_limits<int>::min();
    for (qsizetype i = 0; i < n; ++i) {
        QPointF from = points[i], to = points[(i + 1) % n];
        qint32 ax = qRound(from.x() * 64), ay = qRound(from.y() * 64), bx = qRound(to.x() * 64), by = qRound(to.y() * 64);
        if (ay == by)
            continue;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        const int top = (ay + 32) >> 6, bottom = (by - 32) >> 6;
        if (top > bottom)
            continue;
        const qint32 at = 0x8000 + ax * 1024;
        qint32 step = 0, x = at;
        if (bx != ax) {
            step = qint32((bx - ax) / double(by - ay) * 65536);
            x = at + qint32((qint64(step) * (qint64(top) * 65536 + 0x8000 - qint64(ay) * 1024)) >> 16);
        }
        edges.append({top, bottom, x, step});
        first = std::min(first, top);
        last = std::max(last, bottom);
    }
    const QRect clip = target.clip;
    first = std::max(first, clip.top());
    last = std::min(last, clip.bottom());
    if (edges.isEmpty() || first > last)
        return true;
    const quint32 value = premultiplied(colour);
    QImage &image = *target.image;
    for (int y = first; y <= last; ++y) {
        qint32 left = std::numeric_limits<qint32>::max(), right = std::numeric_limits<qint32>::min();
        for (const Edge &e : edges) {
            if (y < e.top || y > e.bottom)
                continue;
            const qint32 x = e.x + (y - e.top) * e.step;
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (right <= left)
            continue;
        const int from = std::max(clip.left(), int(left >> 16));
        const int to = std::min(clip.right() + 1, int(right >> 16));
        if (to > from)
            addRun(reinterpret_cast<quint32 *>(image.scanLine(y)) + from, to - from, value);
    }
    return true;
}

} // namespace zq
