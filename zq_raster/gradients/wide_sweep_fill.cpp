/*
 * Fills a path with a conical gradient eight pixels at a time, for transforms that only move,
 * scale or mirror. wideSweepFill does all its refusing before it touches a pixel, then hands
 * renderCoverage a Sweep in floats. blendSweepRuns clips each run that comes back and passes it to
 * blendRow, which steps along the row, asks placesOf for eight table indices at once and gathers
 * their colours. Without rotation or shear the gradient's y is constant along a row, so only x has
 * to advance.
 */
#include "zq_raster/gradients/sweep_fill_p.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_paint/lanes.h"

#include <array>
#include <cmath>
#include <immintrin.h>

namespace zq::kit {
namespace {

constexpr int kTableSize = kGradientTableSize;

struct Sweep {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    // Device pixel centre to the gradient's units about its centre (an upright transform).
    float sx = 0, sy = 0, dx = 0, dy = 0;
    float angle = 0;
    const uint *table = nullptr;
};

// The places in the table of eight pixels about the gradient's centre, as sweepFill works them out:
// its arc tangent (the same polynomial, folded into the other octants) in floats.
__attribute__((target("avx2,fma"))) inline __m256i placesOf(__m256 x, __m256 y, float angle)
{
    // -0.0f has only the sign bit set: andnot with it gives the absolute value, and the same mask
    // later carries y's sign over to the angle.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 ax = _mm256_andnot_ps(sign, x), ay = _mm256_andnot_ps(sign, y);
    const __m256 big = _mm256_max_ps(ax, ay), small = _mm256_min_ps(ax, ay);
    // At the centre sweepFill takes the angle 0.
    const __m256 z = _mm256_and_ps(_mm256_div_ps(small, _mm256_max_ps(big, _mm256_set1_ps(1e-30f))),
                                   _mm256_cmp_ps(big, _mm256_setzero_ps(), _CMP_GT_OQ));
    const __m256 z2 = _mm256_mul_ps(z, z);
    __m256 p = _mm256_set1_ps(-0.01172120f);
    p = _mm256_fmadd_ps(p, z2, _mm256_set1_ps(0.05265332f));
    p = _mm256_fmadd_ps(p, z2, _mm256_set1_ps(-0.11643287f));
    p = _mm256_fmadd_ps(p, z2, _mm256_set1_ps(0.19354346f));
    p = _mm256_fmadd_ps(p, z2, _mm256_set1_ps(-0.33262347f));
    p = _mm256_fmadd_ps(p, z2, _mm256_set1_ps(0.99997726f));
    __m256 a = _mm256_mul_ps(z, p);
    // blendv takes its second operand where the comparison holds. Both sides are computed for each
    // lane, and the diagonal fold must come before the mirror for x < 0.
    a = _mm256_blendv_ps(a, _mm256_sub_ps(_mm256_set1_ps(float(M_PI_2)), a), _mm256_cmp_ps(ay, ax, _CMP_GT_OQ));
    a = _mm256_blendv_ps(a, _mm256_sub_ps(_mm256_set1_ps(float(M_PI)), a), _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ));
    a = _mm256_or_ps(a, _mm256_and_ps(y, sign)); // y < 0: the angle below the axis
    const __m256 place = _mm256_sub_ps(_mm256_set1_ps(1), _mm256_mul_ps(_mm256_add_ps(a, _mm256_set1_ps(angle)), _mm256_set1_ps(float(0.5 / M_PI))));
    // Repeated: the index truncated as sweepFill's is, its remainder taken non-negative.
    const __m256i index = _mm256_cvttps_epi32(_mm256_fmadd_ps(place, _mm256_set1_ps(kTableSize - 1), _mm256_set1_ps(0.5f)));
    // The mask equals a non-negative remainder only for a table size that is a power of two: with
    // 8 places, -3 & 7 is 5, as is -3 + 8. It also keeps the gathers in blendRow inside the table.
    return _mm256_and_si256(index, _mm256_set1_epi32(kTableSize - 1));
}

// Blends the pixels [from, to) of one row at a single coverage; y is the row's centre in device
// pixels.
__attribute__((target("avx2,fma"))) void blendRow(const Sweep &s, uint *line, float y, int from, int to, uint coverage)
{
    const __m256 rowY = _mm256_set1_ps(s.sy * y + s.dy);
    const __m256 eight = _mm256_set1_ps(8 * s.sx);
    // Eight pixel centres in the gradient's units. With sx = 0.5, dx = -10 and from = 20 they
    // start at 0.25, 0.75, 1.25, and each later group adds 8 · sx = 4.
    __m256 x = _mm256_fmadd_ps(_mm256_add_ps(_mm256_set1_ps(float(from) + 0.5f), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)),
                               _mm256_set1_ps(s.sx), _mm256_set1_ps(s.dx));
    const int *table = reinterpret_cast<const int *>(s.table);
    int i = from;
    // Only full coverage can skip scaling the colours, so a partly covered run goes entirely
    // through the loop below.
    if (coverage == 255)
        for (; i + 8 <= to; i += 8, x = _mm256_add_ps(x, eight)) {
            const __m256i colour = _mm256_i32gather_epi32(table, placesOf(x, rowY, s.angle), 4);
            auto *at = reinterpret_cast<__m256i *>(line + i);
            _mm256_storeu_si256(at, overEight(colour, _mm256_loadu_si256(at)));
        }
    // Also takes what the loop above leaves over. For [3, 16) at full coverage that loop does 3 to
    // 10, and this one works out eight colours from 11 but writes only 11 to 15.
    for (; i < to; i += 8, x = _mm256_add_ps(x, eight)) {
        // The aligned store below needs a 32-byte boundary.
        alignas(32) uint colour[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(colour), _mm256_i32gather_epi32(table, placesOf(x, rowY, s.angle), 4));
        for (int k = 0; k < std::min(8, to - i); ++k) {
            const uint c = coverage == 255 ? colour[k] : byteMul(colour[k], coverage);
            if (c != 0)
                line[i + k] = sourceOver(c, line[i + k]);
        }
    }
}

void blendSweepRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Sweep &s = *static_cast<const Sweep *>(user);
    if (row < s.clip.top() || row > s.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(s.bits + row * s.stride);
    // QRect's right() is the last column inside, so one more gives an exclusive end.
    const int left = s.clip.left(), right = s.clip.right() + 1;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        // Clipping can leave to at or below from for a run outside the clip.
        if (to > from && runs[i].coverage > 0)
            blendRow(s, line, float(row) + 0.5f, from, to, runs[i].coverage);
    }
}

} // namespace

bool wideSweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient)
{
    // placesOf and blendRow are built for AVX2 and FMA, so they must not be reached unless
    // wideLanes agrees.
    if (!wideLanes(true) || !plainSweep(painter, gradient))
        return false;
    const QTransform device = painter.deviceTransform();
    // Qt orders transform types by complexity, so anything above TxScale turns, shears or
    // projects. A scale of zero has no inverse; a negative one, a mirror, passes.
    if (device.type() > QTransform::TxScale || !(device.m11() != 0) || !(device.m22() != 0))
        return false;
    // The limits below are written as negated comparisons so that a NaN edge is refused too,
    // before toAlignedRect makes integers of them.
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    // Floats place a pixel to within a thousandth of one only this near the picture.
    if (!(std::abs(onDevice.left()) < 1e4) || !(std::abs(onDevice.right()) < 1e4) || !(std::abs(onDevice.top()) < 1e4)
        || !(std::abs(onDevice.bottom()) < 1e4))
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    Sweep s;
    s.bits = target.image->bits();
    s.stride = target.image->bytesPerLine();
    s.clip = target.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (s.clip.isEmpty())
        return true;
    const QTransform back = device.inverted();
    // For an upright transform m12 and m21 are zero, so these two scales and the offsets are the
    // whole inverse.
    s.sx = float(back.m11());
    s.sy = float(back.m22());
    // Subtracted in doubles and only then narrowed, so two large offsets that nearly cancel keep
    // their precision.
    s.dx = float(back.dx() - gradient.center().x());
    s.dy = float(back.dy() - gradient.center().y());
    s.angle = float(gradient.angle() * M_PI / 180);
    s.table = gradientTable(gradient.stops()).data();
    return renderCoverage(path, device, s.clip, blendSweepRuns, &s);
}

} // namespace zq::kit
