#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"

#include <QImage>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zq::kit {

bool rayedBackdrop(QPainter &painter, const QSizeF &size, const QList<QColor> &colours, const QTransform &rays,
                   const QList<Ray> &shapes, const QColor &colour)
{
    const double w = size.width(), h = size.height();
    if (literalDrawing() || colours.isEmpty() || !(w > 0) || !(h > 0) || painter.opacity() < 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    for (const QColor &c : colours)
        if (c.alpha() != 255)
            return false;
    const QTransform t = painter.deviceTransform();
    if (rays.type() > QTransform::TxScale || !(rays.m11() >= 1.5) || !(rays.m22() > 0))
        return false;
    const std::optional<QRect> place = wholePixelPlace(t, size);
    if (!place)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    const int top = place->top(), columns = place->width(), rows = place->height();
    const QRect area = *place & target.clip;
    // Every ray must run past the rows drawn, so that no row meets a ray's top or bottom.
    for (const Ray &ray : shapes)
        if (!(rays.map(QPointF(0, ray.top)).y() <= area.top()) || !(rays.map(QPointF(0, ray.bottom)).y() >= area.bottom() + 1))
            return false;
    if (area.isEmpty() || columns <= 0 || rows <= 0)
        return true;
    static std::vector<QRgb> base;
    backdropRows(backdropStops(colours), rows, base);
    const uint source = qPremultiply(colour.rgba());
    const int x0 = area.left(), x1 = area.right() + 1;
    std::vector<std::pair<int, int>> steps; // (pixel, +1 where a ray's inside begins, -1 where it ends)
    std::vector<std::pair<int, uint>> edges; // pixels a ray covers in part, and the colour it lays there
    std::vector<uint> shades;                // the row's colour under 0, 1, 2 … rays
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<uint *>(target.image->scanLine(y));
        const uint under = base[size_t(y - top)];
        // The ray units at the row's middle.
        const double sy = (y + 0.5 - rays.dy()) / rays.m22();
        steps.clear();
        edges.clear();
        for (const Ray &ray : shapes) {
            const double f = (sy - ray.top) / (ray.bottom - ray.top);
            const double l = rays.m11() * (ray.topLeft + f * (ray.bottomLeft - ray.topLeft)) + rays.dx();
            const double r = rays.m11() * (ray.topRight + f * (ray.bottomRight - ray.topRight)) + rays.dx();
            if (!(r > l) || source >> 24 == 0)
                continue;
            const int reachFrom = std::clamp(int(std::floor(l)), x0, x1), reachTo = std::clamp(int(std::ceil(r)), x0, x1);
            const int inFrom = std::clamp(int(std::ceil(l)), x0, x1), inTo = std::clamp(int(std::floor(r)), x0, x1);
            if (inTo > inFrom) {
                steps.push_back({inFrom, 1});
                steps.push_back({inTo, -1});
            }
            auto edge = [&](int x) {
                const double share = std::min(r, x + 1.0) - std::max(l, double(x));
                const uint c = uint(std::clamp(share * 255 + 0.5, 0.0, 255.0));
                if (c > 0)
                    edges.push_back({x, c == 255 ? source : byteMul(source, c)});
            };
            if (inTo <= inFrom) {
                for (int x = reachFrom; x < reachTo; ++x)
                    edge(x);
                continue;
            }
            for (int x = reachFrom; x < inFrom; ++x)
                edge(x);
            for (int x = inTo; x < reachTo; ++x)
                edge(x);
        }
        // Stretches under the same number of rays are one colour: the ray's colour laid that many
        // times over the row's.
        std::sort(steps.begin(), steps.end());
        shades.assign(1, under);
        int depth = 0, at = x0;
        for (const auto &[x, change] : steps) {
            if (x > at)
                storeRun(line + at, x - at, shades[size_t(depth)]);
            at = std::max(at, x);
            depth += change;
            while (int(shades.size()) <= depth)
                shades.push_back(sourceOver(source, shades.back()));
        }
        if (x1 > at)
            storeRun(line + at, x1 - at, shades[size_t(depth)]);
        // A pixel an edge crosses already holds the rays wholly over it; each ray over part of it is
        // laid at that share (laying one colour over another at two strengths is the same either
        // way round).
        for (const auto &[x, colour] : edges)
            line[x] = sourceOver(colour, line[x]);
    }
    return true;
}

} // namespace zq::kit
