#include "zq_scenes/cinema_d/laid_ring.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/scene_sprites.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

// The share of a pixel on the inner side of a straight edge `s` pixels from its centre, the edge's
// normal having the larger and smaller components `a` and `b`: the box filter of a half-plane.
// The two rims of a pixel share their normal, so what depends on it alone is worked out once.
struct Edge {
    double w, linear, overA, overTwoAB;

    Edge(double a, double b) : w((a + b) / 2), linear((a - b) / 2), overA(1 / a), overTwoAB(b > 0 ? 0.5 / (a * b) : 0) {}

    double share(double s) const
    {
        if (s <= -w)
            return 0;
        if (s >= w)
            return 1;
        if (std::abs(s) <= linear)
            return 0.5 + s * overA;
        const double rest = w - std::abs(s);
        const double corner = rest * rest * overTwoAB;
        return s > 0 ? 1 - corner : corner;
    }
};

// Beyond half a pixel's diagonal from a rim, a pixel lies wholly on one side of it.
constexpr double kReach = 0.75;

// Rows ahead whose pixels are fetched before they are laid.
constexpr int kAhead = 4;

} // namespace

bool layRing(QPainter &painter, const QPointF &centre, double inner, double outer, const QColor &colour)
{
    if (SceneSprites::literal() || colour.alpha() != 255 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() != 1 || !(inner > 0) || !(outer > inner + 2))
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || t.m11() != t.m22())
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QPointF c = t.map(centre);
    const double ro = outer * t.m11(), ri = inner * t.m11();
    // Rims under two pixels apart could share a pixel, which the sum of their shares below does not
    // allow for; and the picture's coordinates must stay within reach of an int.
    if (!(ro - ri > 2) || !(std::abs(c.x()) + ro < 1e6) || !(std::abs(c.y()) + ro < 1e6))
        return false;
    const QRect clip = target.clip & target.image->rect();
    const QRect box = QRect(QPoint(int(std::floor(c.x() - ro - 1)), int(std::floor(c.y() - ro - 1))),
                            QPoint(int(std::ceil(c.x() + ro + 1)), int(std::ceil(c.y() + ro + 1))))
        & clip;
    if (box.isEmpty())
        return true;
    const uint solid = qPremultiply(colour.rgba());
    uchar *const bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    const auto reachAt = [](double r, double dy2) { return r > 0 && r * r > dy2 ? std::sqrt(r * r - dy2) : -1.0; };
    for (int y = box.top(); y <= box.bottom(); ++y) {
        auto *line = reinterpret_cast<uint *>(bits + y * stride);
        // The rows of a large picture lie pages apart, where the processor does not fetch ahead:
        // the rims' places a few rows down are asked for now, so they have arrived when laid.
        if (y + kAhead <= box.bottom()) {
            const char *ahead = reinterpret_cast<const char *>(bits + (y + kAhead) * stride);
            for (const double at : {c.x() - ro, c.x() - ri, c.x() + ri, c.x() + ro}) {
                const int x = std::clamp(int(at), box.left(), box.right());
                _mm_prefetch(ahead + 4 * qsizetype(x), _MM_HINT_T0);
            }
        }
        const double dy = y + 0.5 - c.y(), dy2 = dy * dy;
        const double outside = reachAt(ro + kReach, dy2);
        if (outside < 0)
            continue;
        const double whole = reachAt(ro - kReach, dy2);    // within: inside the outer rim
        const double hole = reachAt(ri - kReach, dy2);     // within: inside the hole
        const double clear = reachAt(ri + kReach, dy2);    // beyond: outside the hole
        // Columns whose centre is `from` to `to` from the centre column, on either side.
        const auto columns = [&](double from, double to, bool right) {
            return right ? std::pair(int(std::ceil(c.x() + from - 0.5)), int(std::floor(c.x() + to - 0.5)))
                         : std::pair(int(std::ceil(c.x() - to - 0.5)), int(std::floor(c.x() - from - 0.5)));
        };
        const auto [leftFrom, leftTo] = columns(std::max(clear, 0.0), whole, false);
        const auto [rightFrom, rightTo] = columns(std::max(clear, 0.0), whole, true);
        const int holeFrom = hole < 0 ? 1 : int(std::ceil(c.x() - hole - 0.5)), holeTo = hole < 0 ? 0 : int(std::floor(c.x() + hole - 0.5));
        const int first = std::max(box.left(), int(std::floor(c.x() - outside))), last = std::min(box.right(), int(std::ceil(c.x() + outside)));
        for (int x = first; x <= last;) {
            if (whole >= 0 && x >= leftFrom && x <= leftTo) {
                const int to = std::min(leftTo, last);
                storeRun(line + x, to - x + 1, solid);
                x = to + 1;
                continue;
            }
            if (whole >= 0 && x >= rightFrom && x <= rightTo) {
                const int to = std::min(rightTo, last);
                storeRun(line + x, to - x + 1, solid);
                x = to + 1;
                continue;
            }
            if (x >= holeFrom && x <= holeTo) {
                x = holeTo + 1;
                continue;
            }
            const double dx = x + 0.5 - c.x(), d = std::sqrt(dx * dx + dy2);
            double share = 0;
            if (d > 0) {
                const double over = 1 / d, nx = std::abs(dx) * over, ny = std::abs(dy) * over;
                const Edge edge(std::max(nx, ny), std::min(nx, ny));
                share = edge.share(ro - d) + edge.share(d - ri) - 1;
            }
            const int level = int(std::clamp(share, 0.0, 1.0) * 255 + 0.5);
            if (level == 255)
                line[x] = solid;
            else if (level > 0)
                line[x] = byteMul(solid, uint(level)) + byteMul(line[x], uint(255 - level));
            ++x;
        }
    }
    return true;
}

} // namespace zq
