/*
 * Fills anti-aliased paths straight into the painter's picture, with one colour over plain rows or
 * with a gradient that runs across. Both fills first have target() vet the painter and work out
 * the clip, then pass a small struct through renderCoverage, which calls overRows or across with
 * each row's runs. A false result comes before any drawing, so the caller can choose another way.
 * Once target() has accepted, the fill is finished here, by Qt itself if renderCoverage declines.
 */
#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"

#include <QImage>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zq {
namespace {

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
    if (literalDrawing() || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing))
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > (turned ? QTransform::TxShear : QTransform::TxScale))
        return false;
    const QRectF onDevice = device.mapRect(path.controlPointRect());
    constexpr double kFarthest = 1 << 20;
    // The same limit that renderCoverage puts on each point; the negated tests refuse NaN as well.
    if (!(std::abs(onDevice.left()) < kFarthest) || !(std::abs(onDevice.right()) < kFarthest) || !(std::abs(onDevice.top()) < kFarthest)
        || !(std::abs(onDevice.bottom()) < kFarthest))
        return false;
    const DeviceTarget picture = deviceTarget(painter);
    if (!picture.image)
        return false;
    // The control points' box holds the whole curve, and a pixel is added on each side. The clip
    // may come out empty, which the callers test for.
    out = {picture.image->bits(), picture.image->bytesPerLine(), picture.clip & onDevice.toAlignedRect().adjusted(-1, -1, 1, 1)};
    return true;
}

// Lives on the caller's stack and reaches overRows as the user pointer, for the length of one
// renderCoverage call.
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
        // Only the two end pixels are compared, so this relies on the caller's rowsBelow hint:
        // equal ends are taken to mean one colour all along, and the single blended value
        // overwrites everything between them. Where the ends differ, the run is blended pixel by
        // pixel.
        if (runs[i].coverage == 255 && line[from] == line[to - 1]) {
            storeRun(line + from, to - from, sourceOver(fill.colour, line[from]));
            continue;
        }
        const uint source = runs[i].coverage == 255 ? fill.colour : byteMul(fill.colour, runs[i].coverage);
        for (int x = from; x < to; ++x)
            line[x] = sourceOver(source, line[x]);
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
    // Shifted so that a device column is the index: with left at 100, column 103 reads entry 3.
    // Clipping each run keeps the index within the entries made for the clip's width.
    const uint *colours = fill.colours - fill.left;
    for (int i = 0; i < count; ++i) {
        const int from = std::max<int>(runs[i].x, clip.left()), to = std::min<int>(runs[i].x + runs[i].length, clip.right() + 1);
        if (to <= from)
            continue;
        const uint coverage = runs[i].coverage;
        // A plain copy will do because fillAcross takes only gradients whose stops are all opaque.
        if (coverage == 255) {
            std::memcpy(line + from, colours + from, size_t(to - from) * sizeof(uint));
            continue;
        }
        for (int x = from; x < to; ++x)
            line[x] = sourceOver(byteMul(colours[x], coverage), line[x]);
    }
}

// Qt's colours of the gradient along one device row from `left`, `width` of them: the memory is
// kept from one use to the next.
const uint *rowOfColours(const QLinearGradient &gradient, const QTransform &device, int left, int width)
{
    // All calls share this row, so the returned pointer serves only until the next call. It grows
    // when a wider one is needed and never shrinks.
    static QImage row;
    if (row.width() < width)
        row = QImage(width, 1, QImage::Format_ARGB32_Premultiplied);
    QBrush brush(gradient);
    // The shift applies after the device transform, bringing device column `left` to x = 0 of the
    // row.
    brush.setTransform(device * QTransform::fromTranslate(-left, 0));
    QPainter painter(&row);
    // Source replaces what an earlier use, or fresh memory, left in the row.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, width, 1), brush);
    painter.end();
    return reinterpret_cast<const uint *>(row.constBits());
}

bool opaque(const QGradient &gradient)
{
    for (const QGradientStop &stop : gradient.stops())
        if (stop.second.alpha() != 255)
            return false;
    return !gradient.stops().isEmpty();
}

// A run of full coverage over one colour is one value.
bool fillOverRows(QPainter &painter, const QPainterPath &path, const QColor &colour)
{
    OverRows fill;
    if (!target(painter, path, fill.target))
        return false;
    if (colour.alpha() == 0 || fill.target.clip.isEmpty())
        return true;
    fill.colour = qPremultiply(colour.rgba());
    // When renderCoverage returns false it has handed over no runs, so Qt's fill does not cover
    // the shape a second time.
    if (!renderCoverage(path, painter.deviceTransform(), fill.target.clip, overRows, &fill))
        painter.fillPath(path, colour);
    return true;
}

} // namespace

bool fillPath(QPainter &painter, const QPainterPath &path, const QColor &colour, const Hints &hints)
{
    return hints.rowsBelow ? fillOverRows(painter, path, colour) : kit::solidFill(painter, path, colour);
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
    // Colours are made for the clip's columns alone, so this has to follow target() and the test
    // for an empty clip, which ensures a width of at least 1.
    fill.colours = rowOfColours(gradient, device, fill.left, fill.target.clip.width());
    if (!renderCoverage(path, device, fill.target.clip, across, &fill))
        painter.fillPath(path, gradient);
    return true;
}

} // namespace zq
