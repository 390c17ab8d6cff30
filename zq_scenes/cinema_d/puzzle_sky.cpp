#include "zq_scenes/cinema_d/puzzle_sky.h"

#include "zq_raster/raster.h"
#include "zq_scenes/scene_sprites.h"

#include "zq_paint/canvas.h"
#include "zq_paint/colour.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zq {
namespace {

// kit::glow's light at `t` of its reach, at full strength: all of it in the middle, 0.45 at 0.4,
// none at the rim.
double profile(double t)
{
    if (t < 0.4)
        return 1 - 0.55 * t / 0.4;
    if (t < 1)
        return 0.45 * (1 - t) / 0.6;
    return 0;
}

// Samples of light hold 64ths of a level at full strength: up to four glows' full light summed.
constexpr double kSampleUnit = 255 * 64;
// A set's strength is applied in 4096ths; with the 64ths above, a sample times it lands in 256ths.
constexpr int kStrengthBits = 12;

// The grid the light is sampled on: every `step` units from `origin`, columns × rows samples.
struct Grid {
    double step = 0;
    QPointF origin;
    int columns = 0;
    int rows = 0;
};

// The light of one set's spots at full strength on the grid, kept for the spots and the grid.
const QImage &lightOf(const std::vector<GlowSet::Spot> &spots, const Grid &grid)
{
    quint64 id = SceneSprites::idOf({0x6C69676874, grid.step, grid.origin.x(), grid.origin.y(), double(grid.columns), double(grid.rows)});
    for (const GlowSet::Spot &s : spots)
        id = SceneSprites::idOf({double(id), s.x, s.y, s.r});
    return SceneSprites::kept(id, [&] {
        std::vector<double> sum(size_t(grid.columns) * size_t(grid.rows), 0.0);
        for (const GlowSet::Spot &s : spots) {
            const double reach = 1.6 * s.r;
            const int i0 = std::max(0, int(std::floor((s.x - reach - grid.origin.x()) / grid.step)));
            const int i1 = std::min(grid.columns - 1, int(std::ceil((s.x + reach - grid.origin.x()) / grid.step)));
            const int j0 = std::max(0, int(std::floor((s.y - reach - grid.origin.y()) / grid.step)));
            const int j1 = std::min(grid.rows - 1, int(std::ceil((s.y + reach - grid.origin.y()) / grid.step)));
            for (int j = j0; j <= j1; ++j) {
                const double dy = grid.origin.y() + j * grid.step - s.y;
                for (int i = i0; i <= i1; ++i) {
                    const double dx = grid.origin.x() + i * grid.step - s.x;
                    sum[size_t(j) * size_t(grid.columns) + size_t(i)] += profile(std::sqrt(dx * dx + dy * dy) / reach);
                }
            }
        }
        QImage samples(grid.columns, grid.rows, QImage::Format_Grayscale16);
        for (int j = 0; j < grid.rows; ++j) {
            auto *row = reinterpret_cast<quint16 *>(samples.scanLine(j));
            for (int i = 0; i < grid.columns; ++i)
                row[i] = quint16(std::min(65535L, std::lround(sum[size_t(j) * size_t(grid.columns) + size_t(i)] * kSampleUnit)));
        }
        return samples;
    });
}

// Where a device pixel's centre falls between two samples: the first one and the second one's
// weight in 256ths.
struct Tap {
    int at = 0;
    int weight = 0;
};

Tap tapAt(double u, int count)
{
    if (!(u > 0))
        return {0, 0};
    if (u >= count - 1)
        return {count - 2, 256};
    const int at = int(std::floor(u));
    const int weight = int(std::lround((u - at) * 256));
    return weight == 256 ? Tap{at + 1, 0} : Tap{at, weight};
}

// Rows are written with streaming stores: a window's worth of pixels is far more than the
// processor's cache holds, and a plain store would first read every line it writes.
void fillColour(quint32 *out, int count, quint32 colour)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x < count && (reinterpret_cast<quintptr>(out + x) & 15) != 0; ++x)
        out[x] = colour;
    const __m128i wide = _mm_set1_epi32(int(colour));
    for (; x + 4 <= count; x += 4)
        _mm_stream_si128(reinterpret_cast<__m128i *>(out + x), wide);
#endif
    for (; x < count; ++x)
        out[x] = colour;
}

inline quint32 plusLevel(quint32 colour, unsigned level)
{
    quint32 out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min(255u, ((colour >> shift) & 0xFF) + level) << shift;
    return out;
}

// `colour` plus the light between two rows of it (256ths of a level, `weight` of the second in
// 65536ths), cut at white, over `count` pixels.
void addLight(quint32 *out, int count, quint32 colour, const quint16 *first, const quint16 *second, int weight)
{
    auto one = [&](int x) {
        const unsigned light = std::min(65535u, ((unsigned(first[x]) * unsigned(65535 - weight)) >> 16)
                                                    + ((unsigned(second[x]) * unsigned(weight)) >> 16) + 128);
        out[x] = plusLevel(colour, light >> 8);
    };
    int x = 0;
#if defined(__SSE2__)
    for (; x < count && (reinterpret_cast<quintptr>(out + x) & 15) != 0; ++x)
        one(x);
    const __m128i base = _mm_set1_epi32(int(colour));
    const __m128i keep = _mm_set1_epi16(short(65535 - weight)), take = _mm_set1_epi16(short(weight));
    const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    auto level = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(_mm_adds_epu16(_mm_adds_epu16(_mm_mulhi_epu16(a, keep), _mm_mulhi_epu16(b, take)), half), 8);
    };
    auto put = [&](int at, __m128i pixels) { _mm_stream_si128(reinterpret_cast<__m128i *>(out + at), pixels); };
    // Sixteen pixels a step: their levels packed into one register of bytes, each spread over a
    // pixel's four channels.
    for (; x + 16 <= count; x += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + x));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + x));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(first + x + 8));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(second + x + 8));
        // Between the glows there is no light to add.
        const __m128i any = _mm_or_si128(_mm_or_si128(a0, b0), _mm_or_si128(a1, b1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) == 0xFFFF) {
            for (int i = 0; i < 16; i += 4)
                put(x + i, base);
            continue;
        }
        const __m128i bytes = _mm_packus_epi16(level(a0, b0), level(a1, b1));
        const __m128i low = _mm_unpacklo_epi8(bytes, bytes), high = _mm_unpackhi_epi8(bytes, bytes);
        put(x, _mm_adds_epu8(base, _mm_unpacklo_epi16(low, low)));
        put(x + 4, _mm_adds_epu8(base, _mm_unpackhi_epi16(low, low)));
        put(x + 8, _mm_adds_epu8(base, _mm_unpacklo_epi16(high, high)));
        put(x + 12, _mm_adds_epu8(base, _mm_unpackhi_epi16(high, high)));
    }
#endif
    for (; x < count; ++x)
        one(x);
}

void drawPlainly(const Shot &shot, const QTransform &shotTransform, const QList<QColor> &colours, const std::vector<GlowSet> &glows)
{
    QPainter &painter = shot.canvas.painter();
    painter.save();
    painter.setWorldTransform(shotTransform);
    kit::backdrop(shot, colours);
    painter.restore();
    for (const GlowSet &set : glows)
        for (const GlowSet::Spot &s : set.spots)
            kit::glow(shot.canvas, rgb(0xFFFFFF, set.strength), s.x, s.y, s.r);
}

} // namespace

void backdropWithGlows(const Shot &shot, const QTransform &shotTransform, const std::optional<PixelReach> &reach,
    const QList<QColor> &colours, const std::vector<GlowSet> &glows)
{
    QPainter &painter = shot.canvas.painter();
    QRect engineReach;
    QImage *device = enginePicture(painter, engineReach);
    const double w = shot.size.width(), h = shot.size.height();
    const QTransform stage = painter.deviceTransform();
    const double scale = stage.m11();
    bool plain = !literalDrawing() && reach && device && device == reach->device
                 && painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver && w > 0 && h > 0
                 && !colours.isEmpty() && stage.type() <= QTransform::TxScale && scale > 0 && std::abs(stage.m22() - scale) < 1e-9 * scale;
    for (const QColor &c : colours)
        plain = plain && c.alpha() == 255;
    QImage *image = plain ? device : nullptr;
    // The backdrop on whole device pixels, as kit::backdrop lays it by rows.
    const QTransform toDevice = plain ? shotTransform * painter.worldTransform().inverted() * painter.deviceTransform() : QTransform();
    const std::optional<QRect> place = plain ? wholePixelPlace(toDevice, shot.size) : std::nullopt;
    if (!place) {
        drawPlainly(shot, shotTransform, colours, glows);
        return;
    }
    const QRect backdrop = *place;
    const QRect area = backdrop & reach->area;
    if (area.isEmpty())
        return;
    thread_local std::vector<QRgb> colour;
    backdropRows(backdropStops(colours), backdrop.height(), colour);

    // One grid for every set, kept all through the show: samples a few device pixels apart at the
    // stage's scale before its zoom, over every glow's reach within the window as the stage shows it
    // unzoomed (a zoom only narrows it).
    const StageFit fit = fitStage(shot.size);
    const double unzoomed = fit.scale * toDevice.m11();
    if (!(unzoomed > 0)) {
        drawPlainly(shot, shotTransform, colours, glows);
        return;
    }
    Grid grid;
    grid.step = std::min(3.0, 6.0 / unzoomed);
    const QRectF window = QRectF(-fit.offsetX / fit.scale, -fit.offsetY / fit.scale, w / fit.scale, h / fit.scale)
                              .adjusted(-2 * grid.step, -2 * grid.step, 2 * grid.step, 2 * grid.step);
    const QRectF shown = stage.inverted().mapRect(QRectF(area));
    if (!window.contains(shown)) {
        drawPlainly(shot, shotTransform, colours, glows);
        return;
    }
    QRectF box;
    for (const GlowSet &set : glows)
        for (const GlowSet::Spot &s : set.spots)
            if (set.strength > 0 && s.r > 0 && std::isfinite(s.r) && std::isfinite(s.x) && std::isfinite(s.y))
                box |= QRectF(s.x - 1.6 * s.r, s.y - 1.6 * s.r, 3.2 * s.r, 3.2 * s.r);
    box &= window;
    auto *pixels = const_cast<uchar *>(image->constBits()); // constBits: a detach would take the painter's memory
    const qsizetype line = image->bytesPerLine();
    auto rowAt = [&](int y) { return reinterpret_cast<quint32 *>(pixels + y * line) + area.left(); };
    if (box.isEmpty()) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            fillColour(rowAt(y), area.width(), colour[size_t(y - backdrop.top())]);
#if defined(__SSE2__)
        _mm_sfence();
#endif
        return;
    }
    grid.origin = QPointF((std::floor(box.left() / grid.step) - 1) * grid.step, (std::floor(box.top() / grid.step) - 1) * grid.step);
    grid.columns = int(std::ceil((box.right() - grid.origin.x()) / grid.step)) + 2;
    grid.rows = int(std::ceil((box.bottom() - grid.origin.y()) / grid.step)) + 2;

    // The sets with light this frame, and their strengths in 4096ths of the kept full light.
    struct Lit {
        const QImage *samples;
        unsigned strength;
    };
    std::vector<Lit> lit;
    for (const GlowSet &set : glows) {
        const unsigned strength = unsigned(std::lround(std::clamp(set.strength, 0.0, 1.0) * (1 << kStrengthBits)));
        if (strength > 0 && !set.spots.empty())
            lit.push_back({&lightOf(set.spots, grid), strength});
    }

    // Device columns and rows to samples.
    const double sx = 1 / (scale * grid.step), ox = (-stage.dx() / scale - grid.origin.x()) / grid.step;
    const double sy = 1 / (scale * grid.step), oy = (-stage.dy() / scale - grid.origin.y()) / grid.step;
    thread_local std::vector<Tap> across;
    across.resize(size_t(area.width()));
    for (int x = 0; x < area.width(); ++x)
        across[size_t(x)] = tapAt((area.left() + x + 0.5) * sx + ox, grid.columns);

    // Sample rows summed over the sets, then stretched across the device columns: each sample row
    // serves several device rows. Kept from one frame to the next (fresh memory costs its pages).
    thread_local std::vector<quint32> summed;
    thread_local std::vector<quint16> stretched;
    summed.resize(size_t(grid.columns));
    stretched.resize(2 * size_t(area.width()));
    quint16 *wide[2] = {stretched.data(), stretched.data() + area.width()};
    int held[2] = {-1, -1};
    bool dark[2] = {true, true};
    auto stretch = [&](int j, int slot) {
        held[slot] = j;
        std::fill(summed.begin(), summed.end(), 0u);
        for (const Lit &l : lit) {
            const auto *row = reinterpret_cast<const quint16 *>(l.samples->constScanLine(j));
            for (int i = 0; i < grid.columns; ++i)
                summed[size_t(i)] += (unsigned(row[i]) * l.strength) >> (kStrengthBits - 2);
        }
        int first = grid.columns, last = -1;
        for (int i = 0; i < grid.columns; ++i)
            if (summed[size_t(i)] != 0) {
                first = std::min(first, i);
                last = i;
            }
        quint16 *out = wide[slot];
        dark[slot] = last < 0;
        if (dark[slot]) {
            std::memset(out, 0, size_t(area.width()) * sizeof(quint16));
            return;
        }
        // The taps run left to right: the columns that reach the light are one run of them.
        const auto taps = across.cbegin(), end = taps + area.width();
        const auto from = std::partition_point(taps, end, [first](const Tap &t) { return t.at + 1 < first; });
        const auto to = std::partition_point(from, end, [last](const Tap &t) { return t.at <= last; });
        const int x0 = int(from - taps), x1 = int(to - taps);
        std::memset(out, 0, size_t(x0) * sizeof(quint16));
        std::memset(out + x1, 0, size_t(area.width() - x1) * sizeof(quint16));
        const quint32 *light = summed.data();
        for (int x = x0; x < x1; ++x) {
            const Tap t = across[size_t(x)];
            const unsigned v = (light[t.at] * unsigned(256 - t.weight) + light[t.at + 1] * unsigned(t.weight)) >> 8;
            out[x] = quint16(std::min(65535u, v));
        }
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const quint32 c = colour[size_t(y - backdrop.top())];
        const double v = (y + 0.5) * sy + oy;
        int j = 0, weight = 0;
        if (v >= grid.rows - 1) {
            j = grid.rows - 2;
            weight = 65535;
        } else if (v > 0) {
            j = int(std::floor(v));
            weight = std::min(65535, int(std::lround((v - j) * 65536)));
        }
        if (held[0] != j) {
            if (held[1] == j) {
                std::swap(wide[0], wide[1]);
                std::swap(held[0], held[1]);
                std::swap(dark[0], dark[1]);
            } else {
                stretch(j, 0);
            }
        }
        if (held[1] != j + 1)
            stretch(j + 1, 1);
        if (dark[0] && dark[1])
            fillColour(rowAt(y), area.width(), c);
        else
            addLight(rowAt(y), area.width(), c, wide[0], wide[1], weight);
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

} // namespace zq
