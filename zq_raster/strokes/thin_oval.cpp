/*
 * Paints a translucent oval outline by working out each pixel's share of the pen from its distance
 * to the curve, instead of building a stroke path. strokeOval settles empty strokes, then offers
 * the oval to thinOvalWide and, if that declines, to thinOval. thinOval walks down the device in
 * bands of rows, finds the columns the pen can reach, fills small premultiplied pictures four
 * pixels at a time with SSE2 and lays them through Canvas. ovalStray corrects the ideal ellipse to
 * the curve Qt would draw. The stray table and the pixel buffer are statics kept between calls,
 * and the buffer has no lock, so one stroke must finish before another begins.
 */
#include "zq_raster/strokes/thin_oval_p.h"

#include "zq_paint/canvas.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zq::kit {
namespace {

// How far Qt's curve lies outside the unit circle, against u = cos²(2θ) from 0 to 1: its four
// quarters are alike and each is symmetric about its middle.
constexpr int kStraySteps = 256;

// Built on first use and kept. Entry j holds the radius of Qt's curve less 1 at u = j / 256, so
// entry 0 belongs to the diagonal and the last entry to the axis.
const std::array<double, kStraySteps + 1> &strayTable()
{
    static const std::array<double, kStraySteps + 1> table = [] {
        std::array<double, kStraySteps + 1> out{};
        QPainterPath unit;
        unit.addEllipse(QRectF(-1, -1, 2, 2));
        // The first quarter, from angle 0 on.
        const QPointF p0 = unit.elementAt(0), p1 = unit.elementAt(1), p2 = unit.elementAt(2), p3 = unit.elementAt(3);
        auto at = [&](double t) {
            const double s = 1 - t;
            return s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3;
        };
        // The absolute values fold the angle into 0 … π/2, so it does not matter which way round
        // Qt runs the quarter.
        auto angle = [](const QPointF &p) { return std::atan2(std::abs(p.y()), std::abs(p.x())); };
        for (int j = 0; j <= kStraySteps; ++j) {
            // The inverse of u = cos²(2θ): for j = 64, u is 0.25, its root 0.5, acos gives π/3 and
            // θ is π/6.
            const double theta = 0.5 * std::acos(std::sqrt(double(j) / kStraySteps)); // 0 … π/4
            double low = 0, high = 1; // the angle grows along the quarter
            // The curve's parameter is not its angle, so the t for θ is found by bisection; 60
            // halvings bring the interval below what a double near 1 can tell apart.
            for (int k = 0; k < 60; ++k) {
                const double mid = 0.5 * (low + high);
                (angle(at(mid)) < theta ? low : high) = mid;
            }
            const QPointF p = at(0.5 * (low + high));
            out[size_t(j)] = std::hypot(p.x(), p.y()) - 1;
        }
        return out;
    }();
    return table;
}


// The reused memory of the bands' pictures.
std::vector<quint32> &scratch()
{
    // Grows to the largest picture asked for and keeps its old contents, so whoever uses it must
    // clear the part it needs.
    static std::vector<quint32> pixels;
    return pixels;
}

// Also the size of the per-row span arrays. Taller bands would make wider pictures, as the curve
// moves sideways further within them; shorter ones would need more calls to lay.
constexpr int kBandRows = 16;

struct Span {
    int from = 0, to = -1; // columns, inclusive; empty when to < from
    bool empty() const { return to < from; }
    // Gives the hull, gap included: 2 … 4 with 9 … 12 becomes 2 … 12. Empty spans are passed over
    // because their bounds would otherwise stretch the hull.
    void unite(const Span &o)
    {
        if (o.empty())
            return;
        if (empty()) {
            *this = o;
            return;
        }
        from = std::min(from, o.from);
        to = std::max(to, o.to);
    }
};

} // namespace

double ovalStray(double u)
{
    const auto &table = strayTable();
    const double at = std::clamp(u, 0.0, 1.0) * kStraySteps;
    // The cap lets u = 1 use the last interval with a fraction of 1 instead of reading past the
    // table. For u = 0.3, at is 76.8, so the result lies 0.8 of the way from entry 76 to entry 77.
    const int i = std::min(kStraySteps - 1, int(at));
    return table[size_t(i)] + (at - i) * (table[size_t(i) + 1] - table[size_t(i)]);
}

// True means the oval is drawn or has nothing to show; false is returned only before anything is
// painted, so the caller can still draw it another way.
bool thinOval(QPainter &painter, const QRectF &oval, const QColor &colour, double width)
{
    const QTransform device = painter.deviceTransform();
    // With one positive scale and no rotation, the pen has the same width in pixels all round and
    // the oval's axes stay along the pixel rows and columns, which the formulas below rely on.
    if (device.type() > QTransform::TxScale || !(device.m11() > 0) || !(device.m22() > 0)
        || std::abs(device.m11() / device.m22() - 1) > 1e-9 || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || colour.alpha() == 255)
        return false;
    const double scale = device.m11();
    const double half = 0.5 * width * scale; // the pen's half width in device pixels
    const double cx = device.m11() * oval.center().x() + device.dx(), cy = device.m22() * oval.center().y() + device.dy();
    const double A = 0.5 * oval.width() * scale, B = 0.5 * oval.height() * scale;
    // Thinner than about a pixel and a half Qt draws as a hairline; where the curve bends within a
    // few pen widths an edge is no longer straight across a pixel.
    const double bend = std::min(A * A / B, B * B / A);
    // The tightest radius of curvature must exceed 4 (half + 1)². With A = 100 and B = 50 it is
    // 25: half = 1 needs more than 16 and passes, half = 2 needs more than 36 and is refused. The
    // negated comparisons also turn away NaN, as from an oval with no size.
    if (!(half > 0.75) || !(half < 8) || !(bend > 4 * (half + 1) * (half + 1)) || !std::isfinite(A + B + cx + cy))
        return false;
    if (colour.alpha() == 0)
        return true;
    const QRect reach = Canvas::reachableDeviceRect(painter);
    if (reach.isEmpty())
        return true;

    // Rows and columns near the curve: between the ovals grown and shrunk by m, the pen's reach with
    // room for Qt's stray (an oval grown by m on both axes lies at least m · 2√(AB) / (A + B) from it).
    const double m = (half + 0.75) * (A + B) / (2 * std::sqrt(A * B)) + 0.5 + 3e-4 * std::max(A, B);
    // For a circle with A = B = 100 and half = 1, m is 1.75 + 0.5 + 0.03 = 2.28.
    const double Ao = A + m, Bo = B + m, Ai = A - m, Bi = B - m;
    const int top = std::max(reach.top(), int(std::floor(cy - Bo))), bottom = std::min(reach.bottom(), int(std::ceil(cy + Bo)));
    if (top > bottom)
        return true;

    const QRgb premultiplied = qPremultiply(colour.rgba());
    const double channel[4] = {double(qBlue(premultiplied)), double(qGreen(premultiplied)), double(qRed(premultiplied)),
                               double(qAlpha(premultiplied))};
    const float invA = float(1 / A), invB = float(1 / B);
    // A pixel's corner is about 0.707 from its centre, so 0.75 leaves a little room.
    const float edge = float(half + 0.75); // beyond it from the curve a pixel holds none of the pen
    const float halfPen = float(half);
    const __m128 one = _mm_set1_ps(1), zero = _mm_setzero_ps(), halfOne = _mm_set1_ps(0.5f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 steps = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f);
    // The share of each pixel (centred on 0) on the side n·p ≤ s of a straight edge, a ≥ b ≥ 0 the
    // normal's parts.
    auto halfPlane4 = [&](__m128 s, __m128 a, __m128 b, __m128 invLong, __m128 invAB) {
        // The edge crosses the pixel while s is between -high and high. Between -low and low the
        // share is linear, 0.5 + s / a; nearer the ends it is a corner triangle, t² / (2ab), or
        // one less that. The pieces meet: with a = 0.8 and b = 0.6, low is 0.1, and at s = -0.1
        // both 0.6² / 0.96 and 0.5 - 0.125 give 0.375.
        const __m128 high = _mm_mul_ps(halfOne, _mm_add_ps(a, b)), low = _mm_mul_ps(halfOne, _mm_sub_ps(a, b));
        const __m128 t0 = _mm_max_ps(zero, _mm_add_ps(s, high)), t1 = _mm_max_ps(zero, _mm_sub_ps(high, s));
        const __m128 corner = _mm_mul_ps(_mm_mul_ps(t0, t0), invAB);
        const __m128 linear = _mm_add_ps(halfOne, _mm_mul_ps(s, invLong));
        const __m128 far = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(t1, t1), invAB));
        const __m128 lowSide = _mm_cmple_ps(s, _mm_sub_ps(zero, low)), highSide = _mm_cmpge_ps(s, low);
        __m128 v = _mm_or_ps(_mm_and_ps(lowSide, corner), _mm_andnot_ps(lowSide, linear));
        v = _mm_or_ps(_mm_and_ps(highSide, far), _mm_andnot_ps(highSide, v));
        return _mm_min_ps(one, _mm_max_ps(zero, v));
    };
    const __m128 chB = _mm_set1_ps(float(channel[0])), chG = _mm_set1_ps(float(channel[1]));
    const __m128 chR = _mm_set1_ps(float(channel[2])), chA = _mm_set1_ps(float(channel[3]));
    // Four pixels of row y from column x on.
    auto pixels4 = [&](int x, int y, quint32 *out, int count) {
        const float qy = float((y + 0.5 - cy) * invB);
        const float gy = qy * invB;
        // The stray changes slowly, so it is taken once, at the middle of the four pixels: their
        // centres run from x + 0.5 to x + 3.5.
        const double mid = (x + 2 - cx) * invA;
        const double midR2 = mid * mid + double(qy) * qy;
        // This is cos 2θ on the unit circle, from (x² - y²) / (x² + y²); its square is the u that
        // ovalStray expects.
        const double c2 = midR2 > 0 ? (mid * mid - double(qy) * qy) / midR2 : 0;
        const __m128 bend = _mm_set1_ps(float(1 + ovalStray(c2 * c2)));
        const __m128 qx = _mm_mul_ps(_mm_add_ps(_mm_set1_ps(float(x - cx)), steps), _mm_set1_ps(invA));
        const __m128 qyv = _mm_set1_ps(qy), gyv = _mm_set1_ps(gy);
        const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qyv, qyv)));
        const __m128 gx = _mm_mul_ps(qx, _mm_set1_ps(invA));
        const __m128 invG = _mm_div_ps(one, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(gx, gx), _mm_mul_ps(gyv, gyv))));
        // Distance to the curve in pixels, to first order: the excess in r divided by the length
        // of r's gradient. On a circle of radius 100 with no stray, a point 103 out has r = 1.03
        // and a gradient of 0.01, giving 3. Negative inside.
        const __m128 d = _mm_mul_ps(_mm_sub_ps(r, bend), _mm_mul_ps(r, invG));
        const __m128 nx = _mm_mul_ps(_mm_and_ps(gx, absMask), invG), ny = _mm_mul_ps(_mm_and_ps(gyv, absMask), invG);
        const __m128 a = _mm_max_ps(nx, ny), b = _mm_min_ps(nx, ny);
        // The floor keeps the division finite where the edge runs along an axis and b is 0; low
        // then equals high, and the corner term is 0 wherever it is chosen.
        const __m128 invLong = _mm_div_ps(one, a), invAB = _mm_div_ps(halfOne, _mm_max_ps(_mm_mul_ps(a, b), _mm_set1_ps(1e-12f)));
        const __m128 h = _mm_set1_ps(halfPen);
        // The share within the pen's outer edge less the share within its inner one. For a level
        // edge and half = 1, d = 0 gives 1 - 0 and d = 1 gives 0.5 - 0.
        __m128 cover = _mm_sub_ps(halfPlane4(_mm_sub_ps(h, d), a, b, invLong, invAB),
                                  halfPlane4(_mm_sub_ps(_mm_sub_ps(zero, h), d), a, b, invLong, invAB));
        cover = _mm_and_ps(cover, _mm_cmplt_ps(_mm_and_ps(d, absMask), _mm_set1_ps(edge)));
        // At the exact centre the normal is 0 times infinity; the mask clears the NaN that follows
        // from it.
        cover = _mm_and_ps(cover, _mm_cmpgt_ps(r, zero));
        // Adding a half makes the truncation round to nearest. All channels share one cover, so no
        // colour ends up above alpha, as the premultiplied format requires.
        auto channelOf = [&](__m128 c) { return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, cover), halfOne)); };
        const __m128i bgra = _mm_or_si128(_mm_or_si128(channelOf(chB), _mm_slli_epi32(channelOf(chG), 8)),
                                          _mm_or_si128(_mm_slli_epi32(channelOf(chR), 16), _mm_slli_epi32(channelOf(chA), 24)));
        alignas(16) quint32 lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), bgra);
        // The last group of a span may run past its end, so only the wanted pixels are written.
        std::copy(lanes, lanes + count, out);
    };

    std::vector<quint32> &pixels = scratch();
    for (int bandTop = top; bandTop <= bottom; bandTop += kBandRows) {
        const int bandBottom = std::min(bottom, bandTop + kBandRows - 1);
        Span left[kBandRows], right[kBandRows];
        Span leftAll, rightAll;
        for (int y = bandTop; y <= bandBottom; ++y) {
            const double dy = y + 0.5 - cy;
            // Past the outer oval the root below would be of a negative number; the row's spans
            // stay empty.
            if (std::abs(dy) >= Bo)
                continue;
            const double xo = Ao * std::sqrt(1 - (dy / Bo) * (dy / Bo));
            // -1 marks a row that misses the hole, where a single span runs right across.
            const double xi = Bi > 0 && Ai > 0 && std::abs(dy) < Bi ? Ai * std::sqrt(1 - (dy / Bi) * (dy / Bi)) : -1;
            // Pixel x has its centre at x + 0.5, hence the -0.5; floor and ceil widen outwards.
            // With cx = 100, xo = 30.2 and xi = 27.1 the spans are 69 … 73 and 126 … 130.
            Span l{int(std::floor(cx - xo - 0.5)), xi < 0 ? int(std::ceil(cx + xo - 0.5)) : int(std::ceil(cx - xi - 0.5))};
            Span r = xi < 0 ? Span{} : Span{int(std::floor(cx + xi - 0.5)), int(std::ceil(cx + xo - 0.5))};
            if (!r.empty() && r.from <= l.to + 1) {
                l.unite(r);
                r = Span{};
            }
            // A span wholly outside the reach ends up with to below from, which counts as empty
            // and is left out of the hulls.
            l.from = std::max(l.from, reach.left());
            l.to = std::min(l.to, reach.right());
            r.from = std::max(r.from, reach.left());
            r.to = std::min(r.to, reach.right());
            left[y - bandTop] = l;
            right[y - bandTop] = r;
            leftAll.unite(l);
            rightAll.unite(r);
        }
        // One picture for each side of the band, or one for both where they meet.
        Span parts[2] = {leftAll, rightAll};
        // The two pictures must share no column, since a translucent pixel laid twice would come
        // out too strong.
        if (!parts[1].empty() && !parts[0].empty() && parts[1].from <= parts[0].to + 1) {
            parts[0].unite(parts[1]);
            parts[1] = Span{};
        }
        for (const Span &part : parts) {
            if (part.empty())
                continue;
            const int w = part.to - part.from + 1, h = bandBottom - bandTop + 1;
            if (pixels.size() < size_t(w) * size_t(h))
                pixels.resize(size_t(w) * size_t(h));
            std::fill(pixels.begin(), pixels.begin() + qsizetype(w) * h, 0u);
            for (int y = bandTop; y <= bandBottom; ++y) {
                quint32 *row = pixels.data() + size_t(y - bandTop) * size_t(w);
                // Each span is cut to the part: the other side's comes out empty, while a joined
                // part receives both.
                for (const Span &s : {left[y - bandTop], right[y - bandTop]}) {
                    const int from = std::max(s.from, part.from), to = std::min(s.to, part.to);
                    for (int x = from; x <= to; x += 4)
                        pixels4(x, y, row + (x - part.from), std::min(4, to - x + 1));
                }
            }
            // The image wraps the buffer without copying, so it has to be laid before the next
            // part overwrites the pixels.
            const QImage picture(reinterpret_cast<const uchar *>(pixels.data()), w, h, w * 4, QImage::Format_ARGB32_Premultiplied);
            Canvas::drawDeviceImage(painter, QPointF(part.from, bandTop), picture);
        }
    }
    return true;
}

} // namespace zq::kit

namespace zq {

bool strokeOval(QPainter &painter, const QRectF &oval, const QColor &colour, double width)
{
    // Written as a negation so that a NaN width also counts as nothing to draw.
    if (colour.alpha() == 0 || !(width > 0))
        return true;
    return kit::thinOvalWide(painter, oval, colour, width) || kit::thinOval(painter, oval, colour, width);
}

} // namespace zq
