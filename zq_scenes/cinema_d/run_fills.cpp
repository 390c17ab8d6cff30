#include "zq_scenes/cinema_d/run_fills.h"

#include "zq_scenes/byte_mul.h"
#include "zq_scenes/coverage_raster.h"
#include "zq_scenes/device_target.h"
#include "zq_scenes/scene_sprites.h"

#include <QImage>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zq {
namespace {

// One value into a run of pixels, sixteen bytes a store.
void store(uint *dst, int length, uint value)
{
    int i = 0;
    const __m128i v = _mm_set1_epi32(int(value));
    for (; i + 4 <= length; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), v);
    for (; i < length; ++i)
        dst[i] = value;
}

// Qt's solid SourceOver of `source` (premultiplied, already times its coverage) on one pixel.
inline uint over(uint dst, uint source)
{
    const uint rest = 255 - (source >> 24);
    return rest == 0 ? source : source + byteMul(dst, rest);
}

struct Target {
    uchar *bits = nullptr;
    qsizetype stride = 0;
    QRect clip;

    uint *row(int y) const { return reinterpret_cast<uint *>(bits + y * stride); }
};

// The picture and the clip both fills draw within, with the path's box on the device; nothing
// where the painter does not allow drawing straight into the picture.
// `turned`: a turn or shear of the transform is allowed.
bool target(QPainter &painter, const QPainterPath &path, Target &out, bool turned = false)
{
    if (SceneSprites::literal() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > (turned ? QTransform::TxShear : QTransform::TxScale))
        return false;
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    constexpr double kFarthest = 1 << 20;
    if (!(std::abs(onDevice.left()) < kFarthest) || !(std::abs(onDevice.right()) < kFarthest) || !(std::abs(onDevice.top()) < kFarthest)
        || !(std::abs(onDevice.bottom()) < kFarthest))
        return false;
    const DeviceTarget picture = deviceTarget(painter);
    if (!picture.image)
        return false;
    out = {picture.image->bits(), picture.image->bytesPerLine(), picture.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1)};
    return true;
}

struct OverRows {
    Target target;
    uint colour = 0; // premultiplied
};

void overRows(int y, int count, const CoverageRun *runs, void *user)
{
    const OverRows &fill = *static_cast<const OverRows *>(user);
    const QRect &clip = fill.target.clip;
    if (y < clip.top() || y > clip.bottom())
        return;
    uint *line = fill.target.row(y);
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, clip.left()), to = std::min<int>(runs[i].x + runs[i].length, clip.right() + 1);
        if (to <= from)
            continue;
        if (runs[i].coverage == 255 && line[from] == line[to - 1]) {
            store(line + from, to - from, over(line[from], fill.colour));
            continue;
        }
        const uint source = runs[i].coverage == 255 ? fill.colour : byteMul(fill.colour, runs[i].coverage);
        for (int x = from; x < to; ++x)
            line[x] = over(line[x], source);
    }
}

struct Across {
    Target target;
    const uint *colours = nullptr; // one a device column from `left`
    int left = 0;
};

void across(int y, int count, const CoverageRun *runs, void *user)
{
    const Across &fill = *static_cast<const Across *>(user);
    const QRect &clip = fill.target.clip;
    if (y < clip.top() || y > clip.bottom())
        return;
    uint *line = fill.target.row(y);
    const uint *colours = fill.colours - fill.left;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, clip.left()), to = std::min<int>(runs[i].x + runs[i].length, clip.right() + 1);
        if (to <= from)
            continue;
        const uint coverage = runs[i].coverage;
        if (coverage == 255) {
            std::memcpy(line + from, colours + from, size_t(to - from) * sizeof(uint));
            continue;
        }
        for (int x = from; x < to; ++x)
            line[x] = over(line[x], byteMul(colours[x], coverage));
    }
}

// Qt's colours of the gradient along one device row from `left`, `width` of them: the memory is
// kept from one use to the next.
const uint *rowOfColours(const QLinearGradient &gradient, const QTransform &device, int left, int width)
{
    static QImage row;
    if (row.width() < width)
        row = QImage(width, 1, QImage::Format_ARGB32_Premultiplied);
    QBrush brush(gradient);
    brush.setTransform(device * QTransform::fromTranslate(-left, 0));
    QPainter painter(&row);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, width, 1), brush);
    painter.end();
    return reinterpret_cast<const uint *>(row.constBits());
}

// Qt's table of a gradient's colours, as many entries as it keeps, from a strip whose pixel
// centres fall on t = i / 1023; made again only when the stops change.
constexpr int kEntries = 1024;
const uint *colourTable(const QGradientStops &stops)
{
    static QGradientStops made;
    static QImage strip(kEntries, 1, QImage::Format_ARGB32_Premultiplied);
    if (made != stops) {
        QLinearGradient gradient(0.5, 0, kEntries - 0.5, 0);
        gradient.setStops(stops);
        QPainter painter(&strip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, kEntries, 1), gradient);
        painter.end();
        made = stops;
    }
    return reinterpret_cast<const uint *>(strip.constBits());
}

struct Linear {
    Target target;
    const uint *table = nullptr;
    // The place in the gradient at a device point, t = gx x + gy y + g0, times the last entry.
    double gx = 0, gy = 0, g0 = 0;
};

// Qt's entry at each pixel of a run from `from`: its place at the run's start and its step, in
// fixed point of 8 bits, rounded to the entry and held within the table.
struct Entries {
    int at, step;
    int operator()(int i) const { return std::clamp((at + step * i + 128) >> 8, 0, kEntries - 1); }
};

void linear(int y, int count, const CoverageRun *runs, void *user)
{
    const Linear &fill = *static_cast<const Linear *>(user);
    const QRect &clip = fill.target.clip;
    if (y < clip.top() || y > clip.bottom())
        return;
    uint *line = fill.target.row(y);
    const uint *table = fill.table;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, clip.left()), to = std::min<int>(runs[i].x + runs[i].length, clip.right() + 1);
        if (to <= from)
            continue;
        const double place = fill.gx * (from + 0.5) + fill.gy * (y + 0.5) + fill.g0;
        const Entries entry{int(place * 256), std::abs(fill.gx) < 1e-5 ? 0 : int(fill.gx * 256)};
        uint *out = line + from;
        const int length = to - from;
        const uint coverage = runs[i].coverage;
        if (coverage != 255) {
            for (int x = 0; x < length; ++x)
                out[x] = over(out[x], byteMul(table[entry(x)], coverage));
            continue;
        }
        // Stretches of sixteen pixels whose ends take one colour are that colour throughout.
        constexpr int kStretch = 16;
        int x = 0;
        for (; x + kStretch <= length; x += kStretch) {
            const uint first = table[entry(x)];
            if (first == table[entry(x + kStretch - 1)]) {
                store(out + x, kStretch, first);
                continue;
            }
            for (int k = x; k < x + kStretch; ++k)
                out[k] = table[entry(k)];
        }
        for (; x < length; ++x)
            out[x] = table[entry(x)];
    }
}

bool opaque(const QGradient &gradient)
{
    for (const QGradientStop &stop : gradient.stops())
        if (stop.second.alpha() != 255)
            return false;
    return !gradient.stops().isEmpty();
}

} // namespace

bool fillOverRows(QPainter &painter, const QPainterPath &path, const QColor &colour)
{
    OverRows fill;
    if (!target(painter, path, fill.target))
        return false;
    if (colour.alpha() == 0 || fill.target.clip.isEmpty())
        return true;
    fill.colour = qPremultiply(colour.rgba());
    if (!renderCoverage(path, painter.deviceTransform(), fill.target.clip, overRows, &fill))
        painter.fillPath(path, colour);
    return true;
}

bool fillAcross(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient)
{
    // The gradient's value changes down the device only under a turn or with a slanted axis.
    if (gradient.start().y() != gradient.finalStop().y() || gradient.coordinateMode() != QGradient::LogicalMode || !opaque(gradient))
        return false;
    Across fill;
    if (!target(painter, path, fill.target))
        return false;
    if (fill.target.clip.isEmpty())
        return true;
    const QTransform device = painter.deviceTransform();
    fill.left = fill.target.clip.left();
    fill.colours = rowOfColours(gradient, device, fill.left, fill.target.clip.width());
    if (!renderCoverage(path, device, fill.target.clip, across, &fill))
        painter.fillPath(path, gradient);
    return true;
}

bool fillLinear(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient)
{
    const QGradientStops stops = gradient.stops();
    if (stops.size() != 2 || gradient.coordinateMode() != QGradient::LogicalMode || gradient.spread() != QGradient::PadSpread
        || !opaque(gradient))
        return false;
    const QPointF along = gradient.finalStop() - gradient.start();
    const double length2 = QPointF::dotProduct(along, along);
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform back = device.inverted(&invertible);
    if (!(length2 > 0) || !invertible || device.type() == QTransform::TxProject)
        return false;
    Linear fill;
    if (!target(painter, path, fill.target, true))
        return false;
    if (fill.target.clip.isEmpty())
        return true;
    fill.table = colourTable(stops);
    const double last = kEntries - 1;
    fill.gx = last * (back.m11() * along.x() + back.m12() * along.y()) / length2;
    fill.gy = last * (back.m21() * along.x() + back.m22() * along.y()) / length2;
    fill.g0 = last * ((back.dx() - gradient.start().x()) * along.x() + (back.dy() - gradient.start().y()) * along.y()) / length2;
    if (!renderCoverage(path, device, fill.target.clip, linear, &fill))
        painter.fillPath(path, gradient);
    return true;
}

} // namespace zq
