#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"
#include "zq_paint/lanes.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <immintrin.h>

namespace zq::kit {
namespace {

// dst = source + dst · rest / 255 over a run, as Qt's solid SourceOver has it.
void overNarrow(uint *dst, int length, uint source, uint rest, int i)
{
    if (length - i >= 4) {
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), by = _mm_set1_epi16(short(rest));
        const __m128i add = _mm_set1_epi32(int(source));
        auto times = [&](__m128i v) {
            const __m128i t = _mm_mullo_epi16(v, by);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        for (; i + 4 <= length; i += 4) {
            auto *at = reinterpret_cast<__m128i *>(dst + i);
            const __m128i d = _mm_loadu_si128(at);
            const __m128i kept = _mm_packus_epi16(times(_mm_unpacklo_epi8(d, zero)), times(_mm_unpackhi_epi8(d, zero)));
            _mm_storeu_si128(at, _mm_add_epi8(kept, add));
        }
    }
    for (; i < length; ++i)
        dst[i] = source + byteMul(dst[i], rest);
}

// The same eight pixels at a time, where the processor has it: the blend is most of a large
// translucent fill.
__attribute__((target("avx2"))) void overWide(uint *dst, int length, uint source, uint rest)
{
    const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(0x80), by = _mm256_set1_epi16(short(rest));
    const __m256i add = _mm256_set1_epi32(int(source));
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        auto *at = reinterpret_cast<__m256i *>(dst + i);
        const __m256i d = _mm256_loadu_si256(at);
        // Unpacking and packing both work within each 128-bit half, so the pixels keep their places.
        const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), by);
        const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), by);
        const __m256i keptLo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), half), 8);
        const __m256i keptHi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), half), 8);
        _mm256_storeu_si256(at, _mm256_add_epi8(_mm256_packus_epi16(keptLo, keptHi), add));
    }
    overNarrow(dst, length, source, rest, i);
}

void over(uint *dst, int length, uint source, uint rest)
{
    const bool wide = wideLanes();
    if (wide && length >= 8)
        overWide(dst, length, source, rest);
    else
        overNarrow(dst, length, source, rest, 0);
}

// One colour over a long run, thirty-two bytes a store.
__attribute__((target("avx2"))) void storeWide(uint *dst, int length, uint value)
{
    const __m256i eight = _mm256_set1_epi32(int(value));
    int i = 0;
    for (; i + 8 <= length; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i), eight);
    storeRun(dst + i, length - i, value);
}

void store(uint *dst, int length, uint value)
{
    const bool wide = wideLanes();
    if (wide && length >= 32)
        storeWide(dst, length, value);
    else
        storeRun(dst, length, value);
}

struct Blend {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    uint colour = 0; // premultiplied
};

// How many rows ahead a row's pixels are asked for.
constexpr int kAhead = 2;

void blendRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Blend &blend = *static_cast<const Blend *>(user);
    if (row < blend.clip.top() || row > blend.clip.bottom())
        return;
    auto *line = reinterpret_cast<uint *>(blend.bits + row * blend.stride);
    const int left = blend.clip.left(), right = blend.clip.right() + 1;
    // A shape's edges move little from row to row, and the rows of a large picture lie pages apart,
    // where the processor does not guess the next one: the row a few below is asked for at this
    // row's runs, so an edge's pixels are at hand when their row comes.
    const uchar *ahead = row + kAhead <= blend.clip.bottom() ? blend.bits + (row + kAhead) * blend.stride : nullptr;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, left), to = std::min<int>(runs[i].x + runs[i].length, right);
        if (to <= from)
            continue;
        if (ahead) {
            _mm_prefetch(reinterpret_cast<const char *>(ahead + from * 4), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char *>(ahead + (to - 1) * 4), _MM_HINT_T0);
        }
        const uint source = runs[i].coverage == 255 ? blend.colour : byteMul(blend.colour, runs[i].coverage);
        const uint rest = 255 - (source >> 24);
        if (rest == 0)
            store(line + from, to - from, source);
        else if (source != 0 && to - from == 1) // most of an edge's pixels: no call for them
            line[from] = source + byteMul(line[from], rest);
        else if (source != 0)
            over(line + from, to - from, source, rest);
    }
}

// What the rasterizer takes: points in a 16-bit count, coordinates within its 24-bit pixels.
constexpr int kMostPoints = 32000;
constexpr double kFarthest = 1 << 20;

} // namespace

bool solidPainter(QPainter &painter)
{
    return !literalDrawing() && painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1
           && painter.testRenderHint(QPainter::Antialiasing) && deviceTarget(painter).image;
}

bool solidFill(QPainter &painter, const QPainterPath &path, const QColor &colour, const QList<QPainterPath> &pieces)
{
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing) || path.elementCount() >= kMostPoints)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image)
        return false;
    const QTransform device = painter.deviceTransform();
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    if (!(std::abs(onDevice.left()) < kFarthest) || !(std::abs(onDevice.right()) < kFarthest) || !(std::abs(onDevice.top()) < kFarthest)
        || !(std::abs(onDevice.bottom()) < kFarthest) || device.type() == QTransform::TxProject)
        return false;
    if (colour.alpha() == 0)
        return true;
    Blend blend{target.image->bits(), target.image->bytesPerLine(), {}, qPremultiply(colour.rgba())};
    auto render = [&](const QPainterPath &shape, const QRectF &bounds) {
        blend.clip = target.clip & bounds.toAlignedRect().adjusted(-1, -1, 1, 1);
        // Shapes lie apart, so one the rasterizer turns down can be left to Qt alone.
        if (!renderCoverage(shape, device, blend.clip, blendRuns, &blend))
            painter.fillPath(shape, colour);
    };
    if (pieces.isEmpty())
        render(path, onDevice);
    for (const QPainterPath &piece : pieces)
        render(piece, device.mapRect(piece.controlPointRect()));
    return true;
}

void solidRun(uint *line, int length, uint premultiplied)
{
    if (length <= 0 || premultiplied == 0)
        return;
    const uint rest = 255 - (premultiplied >> 24);
    if (rest == 0)
        store(line, length, premultiplied);
    else
        over(line, length, premultiplied, rest);
}

QPainterPath solidOutline(const QPainter &painter, const QPainterPath &path, const QPen &pen)
{
    const double scale = deviceScale(painter.deviceTransform());
    if (pen.style() != Qt::SolidLine || pen.isCosmetic() || pen.brush().style() != Qt::SolidPattern || !(pen.widthF() * scale > 1.5)
        || !std::isfinite(scale))
        return {};
    return QPainterPathStroker(pen).createStroke(path);
}

} // namespace zq::kit
