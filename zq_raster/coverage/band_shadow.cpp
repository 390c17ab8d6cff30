#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"

#include "zq_paint/lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <immintrin.h>
#include <vector>

namespace zq {
namespace {

// The normal distribution's Φ(z) over [-kReach, kReach]: a step of 1/256 σ is far finer than a
// level of a shadow's strength.
constexpr double kReach = 4;
constexpr int kSteps = 2048;

const std::array<float, kSteps + 1> &normal()
{
    static const std::array<float, kSteps + 1> table = [] {
        std::array<float, kSteps + 1> t{};
        for (int i = 0; i <= kSteps; ++i)
            t[size_t(i)] = float(0.5 * std::erfc(-(-kReach + 2 * kReach * i / kSteps) / std::sqrt(2.0)));
        return t;
    }();
    return table;
}

bool finite(const SaggingBand &b)
{
    return std::isfinite(b.left) && std::isfinite(b.right) && std::isfinite(b.top) && std::isfinite(b.topControl)
           && std::isfinite(b.bottom) && std::isfinite(b.bottomControl);
}


// `level` of the colour over each pixel, out of 255, rounded as Qt rounds it.
void layLevels(uint *line, const int *levels, int count, uint premultiplied)
{
    for (int i = 0; i < count; ++i)
        if (levels[i] > 0)
            line[i] = sourceOver(byteMul(premultiplied, uint(levels[i])), line[i]);
}

// The blur down at column i of a row: the table's places at both edges, truncated.
inline float downAt(float y, const float *upper, const float *lower, const float *phi, int i)
{
    const float last = float(kSteps);
    const float a = std::clamp(y - upper[i], 0.0f, last), b = std::clamp(y - lower[i], 0.0f, last);
    return phi[int(a)] - phi[int(b)];
}

// The blur down between two columns `kStride` apart, on a straight line: across a row the edges
// barely slope, so on a blur of 16 device pixels or more the line lies well within a hundredth of a
// level of the curve, and a row costs two look-ups every kStride pixels, not two a pixel.
constexpr int kStride = 8;

// Eight pixels at a time where the processor has AVX2: a banner's shadow spans a good part of the
// window, and one pixel at a time it costs more than the blur it replaces. `knots`: the blur down
// at every kStride-th column, one at or past `to` included; `from` is on one of them.
__attribute__((target("avx2"))) int layWide(uint *line, int from, int to, const float *knots, const float *across, uint premultiplied)
{
    const __m256 full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    const __m256 ramp = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), toStep = _mm256_set1_ps(1.0f / kStride);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i colour = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(premultiplied)), zero);
    // Each pixel's level spread over its four channels, for the pixels unpacking puts low and high.
    const __m256i spreadLow = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0, -1, 0, -1, 0, -1, 4, -1,
                                               4, -1, 4, -1, 4, -1);
    const __m256i spreadHigh = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1, 8, -1, 8, -1, 8, -1, 8, -1,
                                                12, -1, 12, -1, 12, -1, 12, -1);
    static_assert(kStride == 8);
    int i = from;
    for (int k = from / kStride; i + 8 <= to; i += 8, ++k) {
        if (knots[k] == 0 && knots[k + 1] == 0)
            continue;
        const __m256 start = _mm256_set1_ps(knots[k]), step = _mm256_set1_ps((knots[k + 1] - knots[k]));
        const __m256 down = _mm256_add_ps(start, _mm256_mul_ps(step, _mm256_mul_ps(ramp, toStep)));
        const __m256i level = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(across + i), down), full), half));
        if (_mm256_testz_si256(level, level))
            continue;
        auto *at = reinterpret_cast<__m256i *>(line + i);
        const __m256i d = _mm256_loadu_si256(at);
        const __m256i low = overLanes(mulLanes(colour, _mm256_shuffle_epi8(level, spreadLow)), _mm256_unpacklo_epi8(d, zero));
        const __m256i high = overLanes(mulLanes(colour, _mm256_shuffle_epi8(level, spreadHigh)), _mm256_unpackhi_epi8(d, zero));
        _mm256_storeu_si256(at, _mm256_packus_epi16(low, high));
    }
    return i;
}

} // namespace

bool layBandShadow(QPainter &painter, const SaggingBand &band, double sigma, const QColor &colour, const Hints &hints)
{
    const QRect covered = hints.covered.size() == 1 ? hints.covered.front() : QRect();
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1)
        return false;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || !(t.m11() > 0) || !(t.m22() > 0) || !finite(band) || !(band.right > band.left))
        return false;
    // Both edges are parabolas over the same u: the gap between them is least at an end or the middle.
    const double gap = band.bottom - band.top, gapControl = band.bottomControl - band.topControl;
    if (!(std::min(gap, gap + gapControl / 2) > 0))
        return false;
    const double sx = t.m11(), sy = t.m22(), dx = t.dx(), dy = t.dy();
    const double deviceSigma = sigma * std::sqrt(sx * sy);
    if (!(deviceSigma >= 1) || !(deviceSigma < 1e4))
        return false;
    if (colour.alpha() == 0)
        return true;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    // kit::soft's blur reaches 3σ and two pixels beyond the shape, but only where the shadow is worth
    // half a level of its alpha does it change a pixel: no further than that from the band.
    const std::array<float, kSteps + 1> &phi = normal();
    int shown = 0;
    while (shown < kSteps / 2 && phi[size_t(shown)] * colour.alpha() < 0.5f)
        ++shown;
    const double margin = std::min(3.0, kReach - shown * 2 * kReach / kSteps + 2 * kReach / kSteps) * deviceSigma + 2;
    const double left = sx * band.left + dx, right = sx * band.right + dx;
    const double highest = sy * std::min(band.top, band.top + band.topControl / 2) + dy;
    const double lowest = sy * std::max(band.bottom, band.bottom + band.bottomControl / 2) + dy;
    const QRectF reach = QRectF(QPointF(left, highest), QPointF(right, lowest)).adjusted(-margin, -margin, margin, margin);
    if (!(std::abs(reach.left()) < 1e6) || !(std::abs(reach.right()) < 1e6) || !(std::abs(reach.top()) < 1e6)
        || !(std::abs(reach.bottom()) < 1e6))
        return false;
    const QRect area = reach.toAlignedRect() & target.clip;
    if (area.isEmpty())
        return true;

    // Per column: the blur across, and where the edges lie on the device; the edges' columns run on
    // a stride past the last, for the line of the last stride.
    const int columns = area.width();
    const size_t count = size_t(columns);
    std::vector<float> across(count), upper(count + kStride), lower(count + kStride);
    const double toIndex = kSteps / (2 * kReach);
    const auto cdf = [&](double z) {
        const double at = (z + kReach) * toIndex + 0.5;
        return at <= 0 ? 0.0f : at >= kSteps ? 1.0f : phi[size_t(at)];
    };
    for (int i = 0; i < columns + kStride; ++i) {
        const double x = area.left() + i + 0.5;
        if (i < columns)
            across[size_t(i)] = cdf((x - left) / deviceSigma) - cdf((x - right) / deviceSigma);
        const double u = std::clamp((x - left) / (right - left), 0.0, 1.0), bend = 2 * u * (1 - u);
        upper[size_t(i)] = float(sy * (band.top + bend * band.topControl) + dy);
        lower[size_t(i)] = float(sy * (band.bottom + bend * band.bottomControl) + dy);
    }

    // Each edge as a row's index into the table: the index at row y is y · scale less this.
    const float scale = float(toIndex / deviceSigma);
    for (size_t i = 0; i < upper.size(); ++i) {
        upper[i] = float(upper[i] * scale - (kReach * toIndex + 0.5));
        lower[i] = float(lower[i] * scale - (kReach * toIndex + 0.5));
    }
    const uint premultiplied = qPremultiply(colour.rgba());
    uchar *bits = target.image->bits();
    const qsizetype stride = target.image->bytesPerLine();
    const bool wide = wideLanes();
    // A narrower blur bends within a stride: worked out at every pixel.
    const bool straight = deviceSigma >= 16;
    std::vector<int> levels(count);
    std::vector<float> knots(count / kStride + 3);
    // The line between two knots runs from the same columns whatever part of a row is laid, so
    // that a row laid in pieces is laid alike.
    const auto lay = [&](uint *line, float y, int from, int to) {
        if (to <= from)
            return;
        if (straight)
            for (int k = from / kStride, n = (to + kStride - 1) / kStride; k <= n; ++k)
                knots[size_t(k)] = downAt(y, upper.data(), lower.data(), phi.data(), k * kStride);
        const auto one = [&](int i) {
            float down;
            if (straight) {
                const int k = i / kStride, part = i % kStride;
                down = knots[size_t(k)] + (knots[size_t(k + 1)] - knots[size_t(k)]) * (float(part) * (1.0f / kStride));
            } else {
                down = downAt(y, upper.data(), lower.data(), phi.data(), i);
            }
            levels[size_t(i)] = int(across[size_t(i)] * down * 255 + 0.5f);
        };
        const int head = straight ? std::min(to, (from + kStride - 1) / kStride * kStride) : from;
        for (int i = from; i < head; ++i)
            one(i);
        layLevels(line + from, levels.data() + from, head - from, premultiplied);
        const int done = straight && wide ? layWide(line, head, to, knots.data(), across.data(), premultiplied) : head;
        for (int i = done; i < to; ++i)
            one(i);
        layLevels(line + done, levels.data() + done, to - done, premultiplied);
    };
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto *line = reinterpret_cast<uint *>(bits + row * stride) + area.left();
        const float y = float((row + 0.5) * scale);
        if (row >= covered.top() && row <= covered.bottom() && !covered.isEmpty()) {
            lay(line, y, 0, std::clamp(covered.left() - area.left(), 0, columns));
            lay(line, y, std::clamp(covered.right() + 1 - area.left(), 0, columns), columns);
        } else {
            lay(line, y, 0, columns);
        }
    }
    return true;
}

} // namespace zq
