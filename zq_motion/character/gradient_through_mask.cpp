#include "zq_motion/character/gradient_through_mask.h"

#include "zq_raster/raster.h"

#include <QGradientStops>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zq {
namespace {

// Qt's table of a gradient's colours and its steps along a row, 8 bits below the place.
constexpr int kTableSize = 1024;
constexpr int kFixedBits = 8;
constexpr double kFixedMost = double(std::numeric_limits<int>::max() >> (kFixedBits + 1));

using Table = std::array<uint, kTableSize>;

// Qt's own table of the colours: a column of 1024 pixels whose centres fall on the table's places,
// each row its own span, so that every place is worked out on its own and lands exactly.
Table tableOf(const QGradientStops &stops)
{
    Table table{};
    QImage column(reinterpret_cast<uchar *>(table.data()), 1, kTableSize, 4, QImage::Format_ARGB32_Premultiplied);
    QLinearGradient along(0, 0.5, 0, kTableSize - 0.5);
    along.setStops(stops);
    QPainter p(&column);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, 1, kTableSize), along);
    p.end();
    return table;
}

// The tables of the last few gradients: a frame shades a few arms and trunks in the same colours.
const Table &keptTable(const QGradientStops &stops)
{
    struct Kept {
        QGradientStops stops;
        Table table;
    };
    static std::array<Kept, 8> kept;
    static size_t next = 0;
    for (const Kept &k : kept)
        if (!k.stops.isEmpty() && k.stops == stops)
            return k.table;
    Kept &k = kept[next];
    next = (next + 1) % kept.size();
    k.stops = stops;
    k.table = tableOf(stops);
    return k.table;
}

// x × a / 255 a channel at a time, as Qt rounds it.
inline uint byteMul(uint x, uint a)
{
    uint t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

bool gradientThroughMask(QPainter &painter, const QImage &mask, const QPoint &at, const QLinearGradient &gradient,
                         const QTransform &toMask)
{
    if (literalDrawing() || mask.format() != QImage::Format_ARGB32_Premultiplied || gradient.spread() != QGradient::PadSpread
        || gradient.coordinateMode() != QGradient::LogicalMode || gradient.interpolationMode() != QGradient::ColorInterpolation
        || gradient.stops().size() < 2 || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || toMask.type() == QTransform::TxProject)
        return false;
    const DeviceTarget target = deviceTarget(painter);
    if (!target.image || target.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    // The brush's pixel-to-gradient mapping as Qt sets it up: a brush with a transform is taken back
    // from a 65536th of a pixel on.
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    if (toMask.type() > QTransform::TxNone) {
        QTransform delta;
        delta.translate(1.0 / 65536, 1.0 / 65536);
        bool invertible = false;
        const QTransform back = (delta * toMask).inverted(&invertible);
        if (!invertible)
            return false;
        m11 = back.m11(), m12 = back.m12(), m21 = back.m21(), m22 = back.m22(), dx = back.dx(), dy = back.dy();
    }
    double ux = gradient.finalStop().x() - gradient.start().x(), uy = gradient.finalStop().y() - gradient.start().y();
    const double length = ux * ux + uy * uy;
    double off = 0;
    if (length != 0) {
        ux /= length;
        uy /= length;
        off = -ux * gradient.start().x() - uy * gradient.start().y();
    }
    const QRect area = QRect(at, mask.size()) & target.clip;
    if (area.isEmpty())
        return true;
    const int width = mask.width();
    // Every row's steps first: a row Qt would step in floating point instead is left to Qt whole.
    const double last = kTableSize - 1;
    const double inc = length == 0 ? 0 : (ux * m11 + uy * m12) * last;
    const bool level = inc > -1e-5 && inc < 1e-5;
    if (std::abs(inc) >= kFixedMost)
        return false;
    auto startOf = [&](int row, bool &fixed) {
        if (length == 0) {
            fixed = true;
            return 0.0;
        }
        const double rx = m21 * (row + 0.5) + m11 * 0.5 + dx, ry = m22 * (row + 0.5) + m12 * 0.5 + dy;
        const double t = (ux * rx + uy * ry + off) * last;
        fixed = std::abs(t) < kFixedMost && (level || std::abs(t + inc * width) < kFixedMost);
        return t;
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool fixed = false;
        startOf(y - at.y(), fixed);
        if (!fixed)
            return false;
    }
    const Table &table = keptTable(gradient.stops());
    const int step = level ? 0 : int(inc * (1 << kFixedBits));
    // constBits: the painter writes into this same memory, which a detach would take from it.
    uchar *bits = const_cast<uchar *>(target.image->constBits());
    const qsizetype stride = target.image->bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool fixed = false;
        const int row = y - at.y();
        const int first = int(startOf(row, fixed) * (1 << kFixedBits));
        const auto *coverage = reinterpret_cast<const uint *>(mask.constScanLine(row)) - at.x();
        auto *line = reinterpret_cast<uint *>(bits + y * stride);
        int from = area.left(), to = area.right();
        while (from <= to && coverage[from] == 0)
            ++from;
        while (to >= from && coverage[to] == 0)
            --to;
        int along = first + (from - at.x()) * step + (1 << (kFixedBits - 1));
        for (int x = from; x <= to; ++x, along += step) {
            const uint a = coverage[x] >> 24;
            const uint colour = table[size_t(std::clamp(along >> kFixedBits, 0, kTableSize - 1))];
            if (a == 255 && colour >= 0xff000000u) {
                line[x] = colour;
                continue;
            }
            if (a == 0)
                continue;
            const uint source = a == 255 ? colour : byteMul(colour, a);
            line[x] = source + byteMul(line[x], 255 - (source >> 24));
        }
    }
    return true;
}

} // namespace zq
