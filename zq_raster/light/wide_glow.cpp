#include "zq_raster/raster.h"

#include "zq_paint/canvas.h"
#include "zq_paint/lanes.h"
#include "zq_raster/lanes/added_row_p.h"

#include <QImage>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>
#include <immintrin.h>

namespace zq {
namespace {

// The light of a glow at full strength, premultiplied channel by channel, about a centre in device
// pixels.
struct Light {
    float cx = 0;
    float cy = 0;
    float perRadius = 0;
    float blue = 0, green = 0, red = 0, alpha = 0;
};

// The kit's stops: full at the middle, 0.45 at 0.4 of the radius, clear at the rim.
constexpr float kInner = 0.55f / 0.4f, kOuter = 0.45f / 0.6f;
inline float falloff(float at)
{
    return at < 0.4f ? 1 - kInner * at : at < 1 ? kOuter - kOuter * at : 0;
}

inline uint lightAt(const Light &light, float at)
{
    const float a = falloff(at);
    return uint(int(light.blue * a + 0.5f)) | uint(int(light.green * a + 0.5f)) << 8 | uint(int(light.red * a + 0.5f)) << 16
           | uint(int(light.alpha * a + 0.5f)) << 24;
}

// Plus on premultiplied pixels: each channel added, at most 255.
inline uint plus(uint d, uint s)
{
    const uint low = (d & 0x00FF00FF) + (s & 0x00FF00FF), high = ((d >> 8) & 0x00FF00FF) + ((s >> 8) & 0x00FF00FF);
    const uint lowFull = ((low >> 8) & 0x00010001) * 0xFF, highFull = ((high >> 8) & 0x00010001) * 0xFF;
    return ((low | lowFull) & 0x00FF00FF) | (((high | highFull) & 0x00FF00FF) << 8);
}

void addNarrow(uint *line, int from, int to, const Light &light, float dy)
{
    for (int x = from; x < to; ++x) {
        const float dx = float(x) + 0.5f - light.cx;
        line[x] = plus(line[x], lightAt(light, std::sqrt(dx * dx + dy * dy) * light.perRadius));
    }
}

__attribute__((target("avx2"))) void addWide(uint *line, int from, int to, const Light &light, float dy)
{
    const __m256 steps = _mm256_setr_ps(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f);
    const __m256 cx = _mm256_set1_ps(light.cx), dy2 = _mm256_set1_ps(dy * dy), perRadius = _mm256_set1_ps(light.perRadius);
    const __m256 one = _mm256_set1_ps(1), knee = _mm256_set1_ps(0.4f), half = _mm256_set1_ps(0.5f);
    const __m256 inner = _mm256_set1_ps(kInner), outer = _mm256_set1_ps(kOuter);
    const __m256 blue = _mm256_set1_ps(light.blue), green = _mm256_set1_ps(light.green), red = _mm256_set1_ps(light.red),
                 alpha = _mm256_set1_ps(light.alpha);
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(x)), steps), cx);
        const __m256 at = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dy2)), perRadius);
        // The same operations, in the same order, as falloff.
        const __m256 near = _mm256_sub_ps(one, _mm256_mul_ps(inner, at));
        const __m256 far = _mm256_sub_ps(outer, _mm256_mul_ps(outer, at));
        __m256 a = _mm256_blendv_ps(far, near, _mm256_cmp_ps(at, knee, _CMP_LT_OQ));
        a = _mm256_and_ps(a, _mm256_cmp_ps(at, one, _CMP_LT_OQ));
        const __m256i b = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(blue, a), half));
        const __m256i g = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(green, a), half));
        const __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(red, a), half));
        const __m256i o = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(alpha, a), half));
        const __m256i added = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(o, 24)));
        auto *at8 = reinterpret_cast<__m256i *>(line + x);
        _mm256_storeu_si256(at8, _mm256_adds_epu8(_mm256_loadu_si256(at8), added));
    }
    addNarrow(line, x, to, light, dy);
}

// The light at each pixel of [from, to) on a row `dy` below the centre.
void addEach(uint *line, int from, int to, const Light &light, float dy)
{
    const bool wide = wideLanes();
    if (wide)
        addWide(line, from, to, light, dy);
    else
        addNarrow(line, from, to, light, dy);
}

// One value added to [from, to).
void addRun(uint *line, int from, int to, uint value)
{
    const __m128i four = _mm_set1_epi32(int(value));
    int x = from;
    for (; x + 4 <= to; x += 4) {
        auto *at = reinterpret_cast<__m128i *>(line + x);
        _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), four));
    }
    for (; x < to; ++x)
        line[x] = plus(line[x], value);
}

// A faint light takes few levels: it is rings of one value each, a run on either side of the
// centre on every row they cross, cheaper to add than to work out pixel by pixel.
struct Rings {
    std::vector<double> outside; // ring k holds the distances below outside[k] (device pixels)
    std::vector<uint> value;     // and above the ring before it
};

// The distance (a fraction of the radius) at which falloff comes down to `a`.
double reachOf(double a)
{
    return a > 0.45 ? (1 - a) / kInner : 1 - a / kOuter;
}

Rings ringsOf(const Light &light, double radius)
{
    std::vector<double> edges;
    for (const float channel : {light.blue, light.green, light.red, light.alpha})
        for (int v = 1; v <= int(channel + 0.5f); ++v)
            edges.push_back(reachOf((v - 0.5) / channel));
    edges.push_back(1);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    Rings rings;
    double inside = 0;
    for (const double edge : edges) {
        if (!(edge > inside))
            continue;
        rings.outside.push_back(std::min(1.0, edge) * radius);
        rings.value.push_back(lightAt(light, float((inside + edge) / 2)));
        inside = edge;
        if (edge >= 1)
            break;
    }
    return rings;
}

// Adds the rings to a row `dy` below the centre, within [from, to), left to right: the row is
// walked once, in the order the processor fetches it best.
void addRings(uint *line, int from, int to, const Light &light, const Rings &rings, double dy)
{
    // Pixels from `middle` on lie right of the centre.
    const double centre = light.cx - 0.5;
    const int middle = int(std::ceil(centre));
    // Each ring's reach on this row, from the centre out; rings the row does not cross reach 0.
    thread_local std::vector<double> reach;
    reach.assign(rings.outside.size(), 0);
    for (size_t k = 0; k < rings.outside.size(); ++k) {
        const double outer2 = rings.outside[k] * rings.outside[k] - dy * dy;
        reach[k] = outer2 > 0 ? std::sqrt(outer2) : 0;
    }
    // Left of the centre, from the outermost ring in: centre - outer < x <= centre - inner.
    for (size_t k = rings.outside.size(); k-- > 0;) {
        const double outer = reach[k], inner = k > 0 ? reach[k - 1] : 0;
        if (!(outer > inner) || rings.value[k] == 0)
            continue;
        const int left = std::max(from, int(std::floor(centre - outer)) + 1);
        const int right = std::min({middle, int(std::floor(centre - inner)) + 1, to});
        if (right > left)
            addRun(line, left, right, rings.value[k]);
    }
    // Right of it, from the middle out: centre + inner <= x < centre + outer.
    for (size_t k = 0; k < rings.outside.size(); ++k) {
        const double outer = reach[k], inner = k > 0 ? reach[k - 1] : 0;
        if (!(outer > inner) || rings.value[k] == 0)
            continue;
        const int left = std::max({middle, int(std::ceil(centre + inner)), from});
        const int right = std::min(to, int(std::ceil(centre + outer)));
        if (right > left)
            addRun(line, left, right, rings.value[k]);
    }
}

// Adds the light to the pixels of `area` within its disc.
void addLight(QImage &image, const QRect &area, const Light &light, double radius)
{
    const Rings rings = ringsOf(light, radius);
    // Rings some sixteen pixels wide on average are laid as runs.
    const bool asRings = rings.outside.size() * 16 < radius;
    const int top = std::max(area.top(), int(std::floor(light.cy - radius))), bottom = std::min(area.bottom(), int(std::ceil(light.cy + radius)));
    const auto add = [&](uint *line, int from, int to, double dy) {
        if (to <= from)
            return;
        if (asRings)
            addRings(line, from, to, light, rings, dy);
        else
            addEach(line, from, to, light, float(dy));
    };
    for (int y = top; y <= bottom; ++y) {
        const double dy = y + 0.5 - light.cy;
        if (!(std::abs(dy) < radius))
            continue;
        const double reach = std::sqrt(radius * radius - dy * dy);
        const int from = std::max(area.left(), int(std::floor(light.cx - reach))), to = std::min(area.right() + 1, int(std::ceil(light.cx + reach)) + 1);
        add(reinterpret_cast<uint *>(image.scanLine(y)), from, to, dy);
    }
}

// A picture of one level a pixel (Grayscale8) added to all four channels of `area` of `image`, its
// top-left corner at `at`: Plus as Qt blends it, on this thread.
__attribute__((target("avx2"))) void addLevelsWide(QImage &image, const QRect &area, const QImage &levels, QPoint at)
{
    // Each of eight bytes four times over, the second four in the upper half.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<uint *>(image.scanLine(y));
        const uchar *from = levels.constScanLine(y - at.y()) - at.x();
        int x = area.left();
        for (; x + 8 <= area.right() + 1; x += 8) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + x));
            auto *d = reinterpret_cast<__m256i *>(line + x);
            _mm256_storeu_si256(d, _mm256_adds_epu8(_mm256_loadu_si256(d), _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(eight), spread)));
        }
        for (; x <= area.right(); ++x)
            line[x] = plus(line[x], from[x] * 0x01010101u);
    }
}

// Adds `picture` (premultiplied, or one level a pixel) to `area` of `image`, its top-left corner at `at`.
void addPicture(QImage &image, const QRect &area, const QImage &picture, QPoint at)
{
    if (picture.format() != QImage::Format_Grayscale8) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            addRow(reinterpret_cast<uint *>(image.scanLine(y)) + area.left(),
                   reinterpret_cast<const uint *>(picture.constScanLine(y - at.y())) + (area.left() - at.x()), area.width());
        return;
    }
    const bool wide = wideLanes();
    if (wide) {
        addLevelsWide(image, area, picture, at);
        return;
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto *line = reinterpret_cast<uint *>(image.scanLine(y));
        const uchar *levels = picture.constScanLine(y - at.y());
        for (int x = area.left(); x <= area.right(); ++x)
            line[x] = plus(line[x], levels[x - at.x()] * 0x01010101u);
    }
}

// The light over `size` as one level a pixel, for a white light, whose four channels hold the same
// level: a quarter of the bytes to make and to read back in every frame.
QImage whiteLevels(QSize size, const Light &light, double radius)
{
    QImage levels(size, QImage::Format_Grayscale8);
    QImage row(size.width(), 1, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        row.fill(Qt::transparent);
        Light onRow = light;
        onRow.cy -= float(y);
        addLight(row, row.rect(), onRow, radius);
        const auto *from = reinterpret_cast<const uint *>(row.constScanLine(0));
        uchar *to = levels.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            to[x] = uchar(from[x] >> 24);
    }
    return levels;
}


// What both glows share: the device transform, the strength in the kit's steps of four levels, the
// light's radius and centre in device pixels and the row from which it is hidden.
struct Placed {
    int level = 0;
    double radius = 0;
    QPointF middle;
    double hiddenRow = 0;

    QRect above(QRect area) const
    {
        if (std::abs(hiddenRow) < 1 << 20)
            area.setBottom(std::min(area.bottom(), int(hiddenRow) - 1));
        return area;
    }
    Light light(QRgb rgb, QPointF centre, double r) const
    {
        const float strength = float(level) / 255;
        return {float(centre.x()), float(centre.y()), float(1 / r), float(qBlue(rgb)) * strength, float(qGreen(rgb)) * strength,
                float(qRed(rgb)) * strength, 255 * strength};
    }
};

// What of `area` lies outside every one of `covered`.
QRegion outside(const QRect &area, const QList<QRect> &covered)
{
    QRegion left(area);
    for (const QRect &c : covered)
        left -= c;
    return left;
}

// False where the glow is not ours to draw; `placed` is then left as it was.
bool place(QPainter &p, const QColor &colour, const QPointF &centre, double r, double hiddenBelow, Placed &placed)
{
    const QTransform device = p.deviceTransform();
    if (literalDrawing() || device.type() > QTransform::TxScale || !(device.m11() > 0)
        || std::abs(device.m11() - device.m22()) > 1e-9 * device.m11())
        return false;
    const double exact = 1.6 * r * device.m11();
    if (!(exact > 64 && exact < 8192))
        return false;
    const QPointF middle = device.map(centre);
    if (!(std::abs(middle.x()) < 1 << 20) || !(std::abs(middle.y()) < 1 << 20))
        return false;
    placed.level = std::min(255, 4 * int(std::lround(std::clamp(colour.alphaF() * p.opacity(), 0.0, 1.0) * 255 / 4)));
    placed.radius = exact;
    placed.middle = middle;
    placed.hiddenRow = std::ceil(device.map(QPointF(0, hiddenBelow)).y());
    return true;
}

// Each pixel's light worked out where it is added, nothing kept.
bool brighteningGlow(QPainter &p, const QColor &colour, const QPointF &centre, double r, double hiddenBelow)
{
    const DeviceTarget target = deviceTarget(p);
    Placed placed;
    if (!target.image || !place(p, colour, centre, r, hiddenBelow, placed))
        return false;
    const QRect area = placed.above(target.clip);
    if (placed.level > 0 && !area.isEmpty())
        addLight(*target.image, area, placed.light(colour.rgb(), placed.middle, placed.radius), placed.radius);
    return true;
}

} // namespace

bool addWideGlow(QPainter &p, const QColor &colour, const QPointF &centre, double r, const Hints &hints, const PictureStore *kept)
{
    if (!kept)
        return brighteningGlow(p, colour, centre, r, hints.floorFrom);
    Placed placed;
    if (!place(p, colour, centre, r, hints.floorFrom, placed))
        return false;
    if (placed.level == 0)
        return true;
    const double radius = std::exp2(std::round(std::log2(placed.radius) * 64) / 64);
    const int reachOf = int(std::ceil(radius));
    const int cx = int(std::lround(placed.middle.x())), cy = int(std::lround(placed.middle.y()));
    const QRect area = placed.above(QRect(QPoint(cx - reachOf, cy - reachOf), QPoint(cx + reachOf, cy + reachOf)) & Canvas::reachableDeviceRect(p));
    if (area.isEmpty())
        return true;
    // The picture spans the area about the centre rounded out to a grain, so that a slow pan and
    // zoom keep using it.
    constexpr int kGrain = 64;
    const auto down = [](int v) { return v >= 0 ? v / kGrain * kGrain : -((-v + kGrain - 1) / kGrain * kGrain); };
    const int left = std::max(-reachOf, down(area.left() - cx)), top = std::max(-reachOf, down(area.top() - cy));
    const int right = std::min(reachOf, down(area.right() - cx) + kGrain - 1), bottom = std::min(reachOf, down(area.bottom() - cy) + kGrain - 1);
    const QRgb rgb = colour.rgb();
    const DeviceTarget target = deviceTarget(p);
    // Added by hand, where one level a pixel will do.
    const bool white = (rgb & 0xFFFFFF) == 0xFFFFFF && target.image;
    const QImage &picture = (*kept)(
        {0x7261696E, double(rgb), double(placed.level), radius, double(left), double(top), double(right), double(bottom), double(white)},
        [&] {
            const QSize size(right - left + 1, bottom - top + 1);
            if (white)
                return whiteLevels(size, placed.light(rgb, QPointF(-left, -top), radius), radius);
            QImage light(size, QImage::Format_ARGB32_Premultiplied);
            light.fill(Qt::transparent);
            addLight(light, light.rect(), placed.light(rgb, QPointF(-left, -top), radius), radius);
            return light;
        });
    // Qt hands a blend with Plus this large to its thread pool.
    if (target.image) {
        for (const QRect &piece : outside(area & target.clip, hints.covered))
            addPicture(*target.image, piece, picture, QPoint(cx + left, cy + top));
        return true;
    }
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setOpacity(1);
    // Laid in pieces around what is covered, each a window onto the picture.
    for (const QRect &piece : outside(area, hints.covered)) {
        const QImage part(picture.constBits() + qsizetype(piece.top() - cy - top) * picture.bytesPerLine() + qsizetype(piece.left() - cx - left) * 4,
                          piece.width(), piece.height(), picture.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
        Canvas::drawDeviceImage(p, QPointF(piece.topLeft()), part);
    }
    p.restore();
    return true;
}

} // namespace zq
