#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_raster/lanes/row_steps_p.h"

#include "zq_paint/canvas.h"

#include <QPainterPath>
#include <QTransform>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace zq {
namespace {

// True when the outer two rows and columns of the picture are clear.
bool clearRim(const QImage &image)
{
    const int w = image.width(), h = image.height();
    bool clear = w >= 5 && h >= 5;
    for (int y = 0; clear && y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (y < 2 || y >= h - 2) {
            for (int x = 0; clear && x < w; ++x)
                clear = qAlpha(row[x]) == 0;
        } else {
            clear = qAlpha(row[0]) == 0 && qAlpha(row[1]) == 0 && qAlpha(row[w - 2]) == 0 && qAlpha(row[w - 1]) == 0;
        }
    }
    return clear;
}

// A picture ready for sampling: premultiplied, as Qt's fetch makes each texel before it
// interpolates, and for each pair of rows y, y + 1 the columns where either holds anything, so that
// the clear parts are passed over without reading the picture.
struct Samplable {
    QImage picture;
    std::vector<int> first, last;
    // The pairs of rows that hold anything, and the columns x whose texels x, x + 1 may.
    int top = 0, bottom = -1, left = 0, right = -1;
};

// The picture ready for sampling when its rim is clear; one with a null picture otherwise. Made
// once a picture: pictures arrive as they were read from their files, unpremultiplied.
const Samplable &samplable(const QImage &image)
{
    struct Entry {
        qint64 key = -1;
        Samplable ready;
    };
    static std::array<Entry, 8> entries;
    static size_t next = 0;
    const qint64 key = image.cacheKey();
    for (const Entry &entry : entries)
        if (entry.key == key)
            return entry.ready;
    const bool known = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32;
    QImage premultiplied = known ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    Entry &entry = entries[next];
    next = (next + 1) % entries.size();
    entry.key = key;
    entry.ready = {};
    if (premultiplied.isNull() || !clearRim(premultiplied))
        return entry.ready;
    const int w = premultiplied.width(), h = premultiplied.height();
    std::vector<int> first(size_t(h), w), last(size_t(h), -1);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if (row[x] != 0) {
                first[size_t(y)] = std::min(first[size_t(y)], x);
                last[size_t(y)] = x;
            }
    }
    entry.ready.first.resize(size_t(h));
    entry.ready.last.resize(size_t(h));
    for (int y = 0; y < h; ++y) {
        const size_t below = size_t(std::min(y + 1, h - 1));
        entry.ready.first[size_t(y)] = std::min(first[size_t(y)], first[below]);
        entry.ready.last[size_t(y)] = std::max(last[size_t(y)], last[below]);
    }
    for (int y = 0; y < h - 1; ++y) {
        if (entry.ready.first[size_t(y)] > entry.ready.last[size_t(y)])
            continue;
        if (entry.ready.top > entry.ready.bottom)
            entry.ready.top = y, entry.ready.left = w, entry.ready.right = -1;
        entry.ready.bottom = y;
        entry.ready.left = std::min(entry.ready.left, std::max(0, entry.ready.first[size_t(y)] - 1));
        entry.ready.right = std::max(entry.ready.right, std::min(w - 2, entry.ready.last[size_t(y)]));
    }
    entry.ready.picture = std::move(premultiplied);
    return entry.ready;
}

// Qt's mix of two premultiplied pixels with weights out of 256.
inline uint mix256(uint x, uint a, uint y, uint b)
{
    uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t >>= 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x &= 0xff00ff00;
    return x | t;
}

// x a + y b over 255, as Qt's SourceAtop rounds it.
inline uint mix255(uint x, uint a, uint y, uint b)
{
    uint t = (x & 0xff00ff) * a + (y & 0xff00ff) * b;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a + ((y >> 8) & 0xff00ff) * b;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

// The tint and the light laid atop a sampled pixel, as the kit lays them on its figure's layer.
class Wash {
public:
    Wash(const PictureWash &wash, const QRectF &target, const QImage &image)
        : _tint(wash.tint ? qPremultiply(wash.tint->rgba()) : 0)
        , _lit(wash.lightAmount > 0 && wash.lightRadius > 0)
        , _light(wash.light.rgb() & 0xffffff)
        , _amount(std::clamp(wash.lightAmount, 0.0, 1.0))
        , _radius2(wash.lightRadius * wash.lightRadius)
        , _full(255 * _amount + 0.5)
        , _perUnit(_lit ? 255 * _amount / wash.lightRadius : 0)
        , _ux(target.width() / image.width() / 65536)
        , _vy(target.height() / image.height() / 65536)
        , _x0(target.left() + 0.5 * target.width() / image.width() - wash.lightAt.x())
        , _y0(target.top() + 0.5 * target.height() / image.height() - wash.lightAt.y())
    {
    }

    // `s` sampled at texel (u, v) (16.16, half a texel back).
    uint operator()(uint s, int u, int v) const
    {
        const uint a = s >> 24;
        if (_tint != 0)
            s = mix255(_tint, a, s, 255 - (_tint >> 24));
        if (_lit) {
            const double x = u * _ux + _x0, y = v * _vy + _y0;
            const double d2 = x * x + y * y;
            // Most of the figure lies outside the light: the root only within it. A single-precision
            // root (a level is a 255th; the figure's radius a few hundred units), a product for the
            // division and a plain rounding (the level is never negative) keep the pixel cheap.
            if (d2 < _radius2) {
                const float d = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(float(d2))));
                const uint level = uint(std::max(0.0, _full - _perUnit * d));
                const uint g = qPremultiply((level << 24) | _light);
                s = mix255(g, a, s, 255 - level);
            }
        }
        return s;
    }

private:
    uint _tint;
    bool _lit;
    uint _light;
    double _amount, _radius2, _full, _perUnit, _ux, _vy, _x0, _y0;
};

// The weights of two pixels, each in the four 16-bit lanes of its half: w0 w0 w0 w0 w1 w1 w1 w1.
inline __m128i pairWeights(__m128i fourWeights, bool high)
{
    const __m128i both = _mm_or_si128(fourWeights, _mm_slli_epi32(fourWeights, 16));
    return high ? _mm_unpackhi_epi32(both, both) : _mm_unpacklo_epi32(both, both);
}

// (x a + y b) >> 8 in each 16-bit lane, a + b = 256: Qt's mix of two pixels, a channel a lane.
inline __m128i mixLanes(__m128i x, __m128i a, __m128i y, __m128i b)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, a), _mm_mullo_epi16(y, b)), 8);
}

// The bilinear samples of two pixels whose top-left texels are at `p` and `q`, their channels in
// 16-bit lanes; `dx`, `dy` their weights as pairWeights has them.
inline __m128i samplePair(const uchar *p, const uchar *q, qsizetype line, __m128i dx, __m128i dy)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    // Texels as tl p, tr p, tl q, tr q, then ordered tl p, tl q, tr p, tr q.
    const __m128i top = _mm_shuffle_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q))),
        _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i bottom = _mm_shuffle_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + line)),
                                                 _mm_loadl_epi64(reinterpret_cast<const __m128i *>(q + line))),
        _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i left = _mm_sub_epi16(full, dx);
    const __m128i upper = mixLanes(_mm_unpacklo_epi8(top, zero), left, _mm_unpackhi_epi8(top, zero), dx);
    const __m128i lower = mixLanes(_mm_unpacklo_epi8(bottom, zero), left, _mm_unpackhi_epi8(bottom, zero), dx);
    return mixLanes(upper, _mm_sub_epi16(full, dy), lower, dy);
}

// Four pixels of a row from (fx, fy) on, every texel they read within the picture. A clear sample
// leaves its pixel as it was (its SourceOver is the pixel itself), so none is passed over but a
// run of four.
template <bool washed>
inline void layFour(const uchar *texels, qsizetype texelLine, int fx, int fy, int fdx, int fdy, uint *out, const Wash *wash)
{
    const uchar *at[4];
    for (int i = 0; i < 4; ++i)
        at[i] = texels + ((fy + i * fdy) >> 16) * texelLine + ((fx + i * fdx) >> 16) * 4;
    const auto along = [](int f, int d) {
        const __m128i v = _mm_setr_epi32(f, f + d, f + 2 * d, f + 3 * d);
        return _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xff));
    };
    const __m128i dx = along(fx, fdx), dy = along(fy, fdy);
    __m128i low = samplePair(at[0], at[1], texelLine, pairWeights(dx, false), pairWeights(dy, false));
    __m128i high = samplePair(at[2], at[3], texelLine, pairWeights(dx, true), pairWeights(dy, true));
    if constexpr (washed) {
        alignas(16) uint s[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(s), _mm_packus_epi16(low, high));
        for (int i = 0; i < 4; ++i)
            s[i] = (*wash)(s[i], fx + i * fdx, fy + i * fdy);
        const __m128i washedFour = _mm_load_si128(reinterpret_cast<const __m128i *>(s));
        low = _mm_unpacklo_epi8(washedFour, _mm_setzero_si128());
        high = _mm_unpackhi_epi8(washedFour, _mm_setzero_si128());
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(low, high), _mm_setzero_si128())) == 0xffff)
        return;
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(out));
    const __m128i laid = _mm_packus_epi16(overLanes(low, _mm_unpacklo_epi8(pixels, _mm_setzero_si128())),
        overLanes(high, _mm_unpackhi_epi8(pixels, _mm_setzero_si128())));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), laid);
}

template <bool washed> void lay(const Samplable &ready, QImage &canvas, const QRect &area, const QTransform &toPicture, const Wash *wash)
{
    // Sample positions in 16.16 fixed point, half a texel back, as Qt's bilinear fetch has them.
    constexpr double kFixed = 65536;
    const int fdx = int(toPicture.m11() * kFixed), fdy = int(toPicture.m12() * kFixed);
    const QImage &image = ready.picture;
    const uchar *texels = image.constBits();
    const qsizetype texelLine = image.bytesPerLine();
    const int *first = ready.first.data(), *last = ready.last.data();
    // constBits: the painter writes into this same memory, which a detach would take from it.
    uchar *pixels = const_cast<uchar *>(canvas.constBits());
    const qsizetype pixelLine = canvas.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const double cx = area.left() + 0.5, cy = y + 0.5;
        const int fx0 = int((toPicture.m21() * cy + toPicture.m11() * cx + toPicture.dx()) * kFixed) - 32768;
        const int fy0 = int((toPicture.m22() * cy + toPicture.m12() * cx + toPicture.dy()) * kFixed) - 32768;
        // The steps along the row whose texels may hold anything: within the rows and columns that
        // do, then within the columns of the rows this row passes through. Every texel read is
        // within the picture there, the rest of the row is clear.
        qint64 lo = 0, hi = area.width() - 1;
        narrowSteps(fy0, fdy, ready.top, ready.bottom, lo, hi);
        narrowSteps(fx0, fdx, ready.left, ready.right, lo, hi);
        if (lo > hi)
            continue;
        const int ya = int((fy0 + lo * fdy) >> 16), yb = int((fy0 + hi * fdy) >> 16);
        int left = std::numeric_limits<int>::max(), right = -1;
        for (int row = std::min(ya, yb); row <= std::max(ya, yb); ++row)
            if (first[row] <= last[row]) {
                left = std::min(left, first[row] - 1);
                right = std::max(right, last[row]);
            }
        narrowSteps(fx0, fdx, left, right, lo, hi);
        if (lo > hi)
            continue;
        int fx = int(fx0 + lo * fdx), fy = int(fy0 + lo * fdy);
        auto *out = reinterpret_cast<uint *>(pixels + y * pixelLine) + area.left();
        // The next row's stretch, about as wide, is asked for while this one is laid: rows lie pages
        // apart, where the processor does not guess the next one.
        if (y < area.bottom()) {
            const uchar *below = reinterpret_cast<const uchar *>(out + lo) + pixelLine;
            for (qint64 b = 0; b < (hi - lo + 1) * 4; b += 64)
                _mm_prefetch(reinterpret_cast<const char *>(below + b), _MM_HINT_T0);
        }
        int x = int(lo);
        for (; x + 4 <= hi + 1; x += 4, fx += 4 * fdx, fy += 4 * fdy)
            layFour<washed>(texels, texelLine, fx, fy, fdx, fdy, out + x, wash);
        for (; x <= hi; ++x, fx += fdx, fy += fdy) {
            const int x1 = fx >> 16, y1 = fy >> 16;
            const auto *top = reinterpret_cast<const uint *>(texels + y1 * texelLine) + x1;
            const auto *bottom = reinterpret_cast<const uint *>(reinterpret_cast<const uchar *>(top) + texelLine);
            const uint tl = top[0], tr = top[1], bl = bottom[0], br = bottom[1];
            if ((tl | tr | bl | br) == 0)
                continue;
            const uint dx = (fx & 0xffff) >> 8, dy = (fy & 0xffff) >> 8;
            uint s = mix256(mix256(tl, 256 - dx, tr, dx), 256 - dy, mix256(bl, 256 - dx, br, dx), dy);
            if constexpr (washed)
                s = (*wash)(s, fx, fy);
            out[x] = sourceOver(s, out[x]);
        }
    }
}

} // namespace

std::optional<PixelReach> wholePixelReach(const QPainter &painter)
{
    QRect area;
    QImage *device = enginePicture(painter, area);
    if (device == nullptr)
        return std::nullopt;
    if (!painter.hasClipping())
        return PixelReach{device, area};
    const QPainterPath clip = painter.deviceTransform().map(painter.clipPath());
    const QRectF box = clip.boundingRect();
    // An upright rectangle: every point on the bounds' sides and every edge upright or level (the
    // clip of several rectangles comes back with points along its sides).
    const int n = clip.elementCount();
    if (n < 4)
        return std::nullopt;
    // Qt hands the clip back a little off whole pixels: a thousandth of a pixel is no level of
    // coverage at all.
    constexpr double kSlack = 1e-3;
    const auto near = [](double a, double b) { return std::abs(a - b) < kSlack; };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = clip.elementAt(i), f = clip.elementAt((i + 1) % n);
        if (e.isCurveTo() || (!near(e.x, box.left()) && !near(e.x, box.right())) || (!near(e.y, box.top()) && !near(e.y, box.bottom()))
            || (!near(e.x, f.x) && !near(e.y, f.y)))
            return std::nullopt;
    }
    const auto whole = [](double v) { return std::abs(v - std::round(v)) < kSlack && std::abs(v) < 1e6; };
    if (!whole(box.left()) || !whole(box.top()) || !whole(box.right()) || !whole(box.bottom()))
        return std::nullopt;
    return PixelReach{device,
        area
            & QRect(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1))};
}

namespace {

FrameReach *gFrameReach = nullptr;

// The painter's clip in device pixels, where it is a single upright rectangle as Qt hands it back.
std::optional<QRectF> clipBoxOf(const QPainter &painter)
{
    const QPainterPath clip = painter.deviceTransform().map(painter.clipPath());
    if (clip.elementCount() != 5)
        return std::nullopt;
    const QRectF box = clip.boundingRect();
    for (int i = 0; i < 5; ++i) {
        const QPainterPath::Element e = clip.elementAt(i);
        if (e.isCurveTo() || (e.x != box.left() && e.x != box.right()) || (e.y != box.top() && e.y != box.bottom()))
            return std::nullopt;
    }
    return box;
}

} // namespace

FrameReach::FrameReach(const QPainter &painter)
    : painter(&painter)
    , reach(wholePixelReach(painter))
    , clipped(painter.hasClipping())
    , outer(gFrameReach)
{
    if (clipped) {
        const std::optional<QRectF> box = clipBoxOf(painter);
        if (box)
            clipBox = *box;
        else
            reach.reset();
    }
    gFrameReach = this;
}

FrameReach::~FrameReach()
{
    gFrameReach = outer;
}

std::optional<PixelReach> frameReach(const QPainter &painter)
{
    const FrameReach *kept = gFrameReach;
    if (kept == nullptr || kept->painter != &painter || !kept->reach || painter.hasClipping() != kept->clipped)
        return std::nullopt;
    if (!kept->clipped)
        return kept->reach;
    // Under the scene's scale Qt hands the same clip back up to about a pixel off (a little more at
    // 2880 pixels across); a clip the scene added differs by more, or is no rectangle.
    constexpr double kLost = 1.5;
    const std::optional<QRectF> box = clipBoxOf(painter);
    if (!box || std::abs(box->left() - kept->clipBox.left()) > kLost || std::abs(box->right() - kept->clipBox.right()) > kLost
        || std::abs(box->top() - kept->clipBox.top()) > kLost || std::abs(box->bottom() - kept->clipBox.bottom()) > kLost)
        return std::nullopt;
    return kept->reach;
}

bool drawTurnedPicture(QPainter &painter, const QRectF &target, const QImage &image, const PixelReach &reach, const PictureWash *wash)
{
    if (literalDrawing() || image.isNull() || target.isEmpty() || painter.compositionMode() != QPainter::CompositionMode_SourceOver
        || painter.opacity() < 1)
        return false;
    QRect engineReach;
    QImage *canvas = enginePicture(painter, engineReach);
    if (canvas == nullptr || canvas != reach.device)
        return false;
    // Texels to the target, then to the device.
    const QTransform toDevice = QTransform::fromScale(target.width() / image.width(), target.height() / image.height())
        * QTransform::fromTranslate(target.left(), target.top()) * painter.deviceTransform();
    if (toDevice.type() == QTransform::TxProject)
        return false;
    const Samplable &ready = samplable(image);
    if (ready.picture.isNull())
        return false;
    bool invertible = false;
    const QTransform toPicture = toDevice.inverted(&invertible);
    if (!invertible)
        return false;
    QRect area = reach.area & canvas->rect();
    const QRectF onDevice = toDevice.mapRect(QRectF(0, 0, image.width(), image.height()));
    if (!std::isfinite(onDevice.width()) || !std::isfinite(onDevice.height()) || onDevice.width() > 16384 || onDevice.height() > 16384)
        return false;
    area &= onDevice.toAlignedRect();
    if (area.isEmpty())
        return true;
    if (wash != nullptr) {
        const Wash washing(*wash, target, ready.picture);
        lay<true>(ready, *canvas, area, toPicture, &washing);
    } else {
        lay<false>(ready, *canvas, area, toPicture, nullptr);
    }
    return true;
}

} // namespace zq
