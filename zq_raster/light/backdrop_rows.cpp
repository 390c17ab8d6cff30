/*
 * Turns colours into gradient stops, samples those stops into one premultiplied colour per row,
 * and separately finds the whole-pixel rectangle a size covers under a scaling transform, or
 * nothing if an edge falls between pixels.
 */
#include "zq_raster/raster.h"

#include "zq_paint/easing.h"

#include <QImage>
#include <QLinearGradient>

#include <cmath>

namespace zq {

QGradientStops backdropStops(const QList<QColor> &colours, const QList<double> &stops)
{
    QLinearGradient g;
    const qsizetype n = colours.size();
    // A colour without a stop of its own is placed by its index: three colours and no stops give
    // 0, 0.5 and 1.
    for (qsizetype i = 0; i < n; ++i)
        g.setColorAt(clamp01(i < stops.size() ? stops[i] : (n > 1 ? double(i) / double(n - 1) : 0.0)), colours[i]);
    return g.stops();
}

void backdropRows(const QGradientStops &stops, int rows, std::vector<QRgb> &out)
{
    out.assign(size_t(std::max(0, rows)), 0);
    if (rows <= 0)
        return;
    QLinearGradient along(0, 0, rows, 0);
    along.setStops(stops);
    // The image borrows the vector's memory, so painting the one-pixel-high line fills `out`
    // itself.
    QImage line(reinterpret_cast<uchar *>(out.data()), rows, 1, rows * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&line);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, rows, 1), along);
}

std::optional<QRect> wholePixelPlace(const QTransform &t, const QSizeF &size)
{
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0))
        return std::nullopt;
    const QPointF from = t.map(QPointF(0, 0)), to = t.map(QPointF(size.width(), size.height()));
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6 && std::abs(v) < 1e6; };
    if (!whole(from.x()) || !whole(from.y()) || !whole(to.x()) || !whole(to.y()))
        return std::nullopt;
    // QRect corners are inclusive, hence the - 1: edges at 10 and 30 give pixels 10 to 29.
    return QRect(QPoint(int(std::lround(from.x())), int(std::lround(from.y()))), QPoint(int(std::lround(to.x())) - 1, int(std::lround(to.y())) - 1));
}

} // namespace zq
