#include "zq_paint/blur_lanes.h"
#include "zq_paint/lanes.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace zq {
namespace {

// Pixels past a row's end that a step of four may read.
constexpr int kSlack = 4;

// out[x] for x in [0, width): the kernel's sum over taps[i][x], each channel rounded to a level,
// at most 255 and at most its pixel's alpha, as gaussianBlur rounds it. `pairs` holds the weights
// two taps at a time (an odd last tap paired with nothing); every tap row is readable up to
// width + kSlack.
__attribute__((target("avx2"))) void sumTaps(const quint32 *const *taps, const std::vector<quint32> &pairs, int width, quint32 *out)
{
    const __m256i half = _mm256_set1_epi32(32768);
    const __m128i alphas = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const size_t n = pairs.size();
    for (int x = 0; x < width; x += 4) {
        __m256i first = _mm256_setzero_si256(), second = _mm256_setzero_si256();
        for (size_t p = 0; p < n; ++p) {
            const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(taps[2 * p] + x)));
            const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(taps[2 * p + 1] + x)));
            // Channel by channel, this tap's and the next's side by side: pixels 0 and 2, then 1 and 3.
            const __m256i weights = _mm256_set1_epi32(int(pairs[p]));
            first = _mm256_add_epi32(first, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), weights));
            second = _mm256_add_epi32(second, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), weights));
        }
        first = _mm256_srli_epi32(_mm256_add_epi32(first, half), 16);
        second = _mm256_srli_epi32(_mm256_add_epi32(second, half), 16);
        // Packing saturates at 255 and keeps to each half: pixels 0, 1 in the low half, 2, 3 in the high.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_packus_epi32(first, second), _mm256_setzero_si256()), 0x08);
        const __m128i four = _mm256_castsi256_si128(bytes);
        const __m128i clamped = _mm_min_epu8(four, _mm_shuffle_epi8(four, alphas));
        if (x + 4 <= width) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x), clamped);
        } else {
            alignas(16) quint32 tail[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(tail), clamped);
            std::memcpy(out + x, tail, size_t(width - x) * sizeof(quint32));
        }
    }
}

// Two taps' weights in the low and high 16 bits, as madd pairs them.
std::vector<quint32> weightPairs(const std::vector<int> &k)
{
    std::vector<quint32> pairs;
    for (size_t i = 0; i < k.size(); i += 2) {
        const int next = i + 1 < k.size() ? k[i + 1] : 0;
        pairs.push_back(quint32(quint16(k[i])) | (quint32(quint16(next)) << 16));
    }
    return pairs;
}

__attribute__((target("avx2"))) void blurWide(QImage &image, const std::vector<int> &k)
{
    const int radius = int(k.size() / 2), w = image.width(), h = image.height();
    const std::vector<quint32> pairs = weightPairs(k);
    const size_t taps = 2 * pairs.size();
    // Rows padded with clear pixels: radius before, radius and the slack after.
    const int padded = w + 2 * radius + kSlack;
    std::vector<quint32> row(size_t(padded), 0), clear(size_t(w + kSlack), 0);
    std::vector<quint32> across(size_t(w) * size_t(h) + kSlack, 0);
    std::vector<const quint32 *> at(taps);
    for (int y = 0; y < h; ++y) {
        std::memcpy(row.data() + radius, image.constScanLine(y), size_t(w) * sizeof(quint32));
        for (size_t i = 0; i < taps; ++i)
            at[i] = i < k.size() ? row.data() + i : clear.data();
        sumTaps(at.data(), pairs, w, across.data() + size_t(y) * size_t(w));
    }
    for (int y = 0; y < h; ++y) {
        for (size_t i = 0; i < taps; ++i) {
            const int from = y + int(i) - radius;
            at[i] = i < k.size() && from >= 0 && from < h ? across.data() + size_t(from) * size_t(w) : clear.data();
        }
        sumTaps(at.data(), pairs, w, reinterpret_cast<quint32 *>(image.scanLine(y)));
    }
}

} // namespace

bool blurInLanes(QImage &image, const std::vector<int> &kernel)
{
    const bool wide = wideLanes();
    if (!wide || image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied || kernel.empty()
        || *std::max_element(kernel.begin(), kernel.end()) > 32767)
        return false;
    blurWide(image, kernel);
    return true;
}

} // namespace zq
