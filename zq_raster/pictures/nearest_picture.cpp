#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/lanes/over_lanes_p.h"
#include "zq_paint/lanes.h"

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq {
namespace {

struct Row {
    const quint32 *texels = nullptr;
    int perRow = 0; // texels a row of the picture
    int width = 0, height = 0;
    float u0 = 0, v0 = 0; // where the centre of the run's first pixel lies in the picture
    float du = 0, dv = 0; // and its step a pixel
    uint level = 255;     // the picture's strength
};

inline int texel(float c, int size)
{
    return std::clamp(int(std::floor(c)), 0, size - 1);
}

void layNarrow(quint32 *line, int from, int to, const Row &r)
{
    for (int x = from; x < to; ++x) {
        const float k = float(x - from);
        const quint32 texel0 = r.texels[texel(r.v0 + k * r.dv, r.height) * r.perRow + texel(r.u0 + k * r.du, r.width)];
        const quint32 source = r.level == 255 ? texel0 : byteMul(texel0, r.level);
        if (source != 0)
            line[x] = sourceOver(source, line[x]);
    }
}

// The texels at[offsets] of sixteen in a row; `high` marks the offsets past seven.
__attribute__((target("avx2"))) inline __m256i pick(const int *at, __m256i offsets, __m256i high)
{
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), offsets);
    const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 8)), offsets);
    return _mm256_blendv_epi8(a, b, high);
}

// Eight pixels at a time: the texels picked, their SourceOver rounded as byteMul rounds it.
__attribute__((target("avx2,fma"))) void layWide(quint32 *line, int from, int to, const Row &r)
{
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), du = _mm256_set1_ps(r.du), dv = _mm256_set1_ps(r.dv);
    const __m256 u0 = _mm256_set1_ps(r.u0), v0 = _mm256_set1_ps(r.v0);
    const __m256i zero = _mm256_setzero_si256(), maxU = _mm256_set1_epi32(r.width - 1), maxV = _mm256_set1_epi32(r.height - 1);
    const __m256i perRow = _mm256_set1_epi32(r.perRow);
    const __m256i seven = _mm256_set1_epi32(7), by = _mm256_set1_epi16(short(r.level));
    const auto *texels = reinterpret_cast<const int *>(r.texels);
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const __m256 k = _mm256_add_ps(_mm256_set1_ps(float(x - from)), lanes);
        const __m256i u = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_fmadd_ps(k, du, u0)));
        const __m256i v = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_fmadd_ps(k, dv, v0)));
        // Mostly the eight texels lie within sixteen columns of one or two neighbouring rows of
        // the picture (the texels step along the row and up or down through it): four loads and
        // a pick of each. A gather otherwise, several times slower.
        const int first = _mm256_cvtsi256_si32(u), last = _mm256_extract_epi32(u, 7);
        const int startRow = _mm256_cvtsi256_si32(v), endRow = _mm256_extract_epi32(v, 7);
        const int row = std::min(startRow, endRow);
        __m256i source;
        if (first >= 0 && last >= first && last - first < 16 && first + 16 <= r.width && row >= 0 && std::max(startRow, endRow) - row <= 1
            && row + 1 < r.height) {
            const __m256i offsets = _mm256_sub_epi32(u, _mm256_set1_epi32(first)), high = _mm256_cmpgt_epi32(offsets, seven);
            const int *at = texels + size_t(row) * size_t(r.perRow) + first;
            source = _mm256_blendv_epi8(pick(at, offsets, high), pick(at + r.perRow, offsets, high), _mm256_cmpgt_epi32(v, _mm256_set1_epi32(row)));
        } else {
            const __m256i inU = _mm256_min_epi32(_mm256_max_epi32(u, zero), maxU), inV = _mm256_min_epi32(_mm256_max_epi32(v, zero), maxV);
            source = _mm256_i32gather_epi32(texels, _mm256_add_epi32(_mm256_mullo_epi32(inV, perRow), inU), 4);
        }
        if (r.level != 255) {
            // Unpacking and packing both work within each 128-bit half: the pixels keep their places.
            source = _mm256_packus_epi16(mulLanes(_mm256_unpacklo_epi8(source, zero), by), mulLanes(_mm256_unpackhi_epi8(source, zero), by));
        }
        if (_mm256_testz_si256(source, source))
            continue;
        auto *at = reinterpret_cast<__m256i *>(line + x);
        _mm256_storeu_si256(at, overEight(source, _mm256_loadu_si256(at)));
    }
    if (x < to) {
        Row tail = r;
        tail.u0 += float(x - from) * r.du;
        tail.v0 += float(x - from) * r.dv;
        layNarrow(line, x, to, tail);
    }
}

// Narrows [from, to) to the pixels k whose centre c0 + k · dc lies in [0, size).
void within(double c0, double dc, int size, double &from, double &to)
{
    if (std::abs(dc) < 1e-12) {
        if (c0 < 0 || c0 >= size)
            to = from;
        return;
    }
    double a = -c0 / dc, b = (size - c0) / dc;
    if (a > b)
        std::swap(a, b);
    from = std::max(from, a);
    to = std::min(to, b);
}

} // namespace

bool layNearestPicture(QImage &canvas, const QRect &area, const QImage &picture, const QTransform &toDevice, uint level)
{
    if (level == 0)
        return true;
    const bool canvasKnown = canvas.format() == QImage::Format_ARGB32_Premultiplied || canvas.format() == QImage::Format_RGB32;
    if (!canvasKnown || picture.format() != QImage::Format_ARGB32_Premultiplied || picture.isNull() || toDevice.type() > QTransform::TxRotate
        || !(toDevice.determinant() > 0))
        return false;
    const QTransform toPicture = toDevice.inverted();
    const QRect rows = area & canvas.rect() & toDevice.mapRect(QRectF(picture.rect())).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (rows.isEmpty())
        return true;
    const bool wide = wideLanes(true);
    uchar *bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    Row r;
    r.texels = reinterpret_cast<const quint32 *>(picture.constBits());
    r.perRow = int(picture.bytesPerLine() / 4);
    r.width = picture.width();
    r.height = picture.height();
    r.du = float(toPicture.m11());
    r.dv = float(toPicture.m12());
    r.level = std::min(level, 255u);
    const int left = rows.left();
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const QPointF start = toPicture.map(QPointF(left + 0.5, y + 0.5));
        double from = 0, to = rows.width();
        within(start.x(), toPicture.m11(), r.width, from, to);
        within(start.y(), toPicture.m12(), r.height, from, to);
        const int a = left + std::max(0, int(std::ceil(from))), b = left + std::min(rows.width(), int(std::ceil(to)));
        if (b <= a)
            continue;
        r.u0 = float(start.x() + (a - left) * toPicture.m11());
        r.v0 = float(start.y() + (a - left) * toPicture.m12());
        auto *line = reinterpret_cast<quint32 *>(bits + y * stride);
        if (wide)
            layWide(line, a, b, r);
        else
            layNarrow(line, a, b, r);
    }
    return true;
}

} // namespace zq
