#include "zq_raster/raster.h"

#include "zq_raster/lanes/byte_mul_p.h"
#include "zq_raster/coverage/coverage_raster_p.h"

#include "zq_paint/canvas.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRawFont>


#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <vector>

namespace zq::kit {
namespace {

// Qt lays glyphs from its glyph cache below this size in device pixels and fills them as paths
// from there on; only the paths are worth replacing.
constexpr double kCachedGlyphLimit = 64;
// A glyph that reaches the screen this large is left to Qt (the rasterizer counts in 24-bit pixels).
constexpr double kLargestGlyph = 8192;

struct RunOutlines {
    double pixelSize = 0;
    bool outlined = true; // false: a colour or bitmap font, whose glyphs have no outline
    std::vector<QPainterPath> glyphs; // at their place in the block, empty glyphs left out
};

struct KeptOutlines {
    QList<QGlyphRun> runs;
    std::vector<RunOutlines> outlines;
};

std::list<KeptOutlines> &kept()
{
    static std::list<KeptOutlines> all;
    return all;
}

// True for a font of coloured pictures (emoji), which Qt draws from its glyph cache at any size:
// their glyphs have no outline to render. Asked once per font: the tables can be large.
bool pictureFont(const QRawFont &font)
{
    static QHash<QString, bool> known;
    const QString key = font.familyName() + QLatin1Char('/') + font.styleName();
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    const bool pictures = !font.fontTable("CBDT").isEmpty() || !font.fontTable("sbix").isEmpty() || !font.fontTable("COLR").isEmpty();
    known.insert(key, pictures);
    return pictures;
}

// The outlines of a block's glyphs, taken once per text: a text keeps its block from frame to frame.
const std::vector<RunOutlines> &outlinesOf(const QList<QGlyphRun> &runs)
{
    auto &all = kept();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->runs == runs) {
            all.splice(all.begin(), all, it);
            return all.front().outlines;
        }
    KeptOutlines made{runs, {}};
    for (const QGlyphRun &run : runs) {
        RunOutlines outlines;
        const QRawFont font = run.rawFont();
        outlines.pixelSize = font.pixelSize();
        outlines.outlined = !pictureFont(font);
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; outlines.outlined && i < indexes.size() && i < positions.size(); ++i) {
            QPainterPath glyph = font.pathForGlyph(indexes[i]);
            if (glyph.isEmpty()) {
                // A glyph with ink but no outline comes from a picture font: Qt draws those.
                if (!font.boundingRect(indexes[i]).isEmpty())
                    outlines.outlined = false;
                continue;
            }
            glyph.translate(positions[i]);
            glyph.setFillRule(Qt::WindingFill); // as Qt fills text
            outlines.glyphs.push_back(std::move(glyph));
        }
        made.outlines.push_back(std::move(outlines));
    }
    all.push_front(std::move(made));
    constexpr size_t kKept = 8;
    while (all.size() > kKept)
        all.pop_back();
    return all.front().outlines;
}

// Where the runs go: the coverage picture over `box`, in the colour times the coverage.
struct Target {
    uint *bits = nullptr;
    int stride = 0;
    QRect box;
    uint shades[256] = {};
};

void layRuns(int row, int count, const CoverageRun *runs, void *user)
{
    const Target &target = *static_cast<const Target *>(user);
    row -= target.box.y();
    if (row < 0 || row >= target.box.height())
        return;
    uint *line = target.bits + qsizetype(row) * target.stride;
    for (int i = 0; i < count; ++i) {
        int x = runs[i].x - target.box.x(), length = runs[i].length;
        if (x < 0) {
            length += x;
            x = 0;
        }
        length = std::min(length, target.box.width() - x);
        const uint shade = target.shades[runs[i].coverage];
        // Glyphs that touch keep the stronger coverage, as their union would.
        for (uint *pixel = line + x, *end = pixel + std::max(length, 0); pixel < end; ++pixel)
            if ((*pixel >> 24) < (shade >> 24))
                *pixel = shade;
    }
}

// The glyphs of one run laid through one coverage picture; false when Qt must draw the run.
bool drawRun(QPainter &painter, const RunOutlines &run, const QTransform &device, const QColor &colour)
{
    std::vector<QRect> boxes;
    boxes.reserve(run.glyphs.size());
    QRect all;
    const QRect reachable = Canvas::reachableDeviceRect(painter);
    for (const QPainterPath &glyph : run.glyphs) {
        const QRectF onDevice = device.mapRect(glyph.controlPointRect());
        if (!(onDevice.width() < kLargestGlyph) || !(onDevice.height() < kLargestGlyph))
            return false;
        const QRect box = onDevice.toAlignedRect().adjusted(-1, -1, 1, 1) & reachable;
        boxes.push_back(box);
        all |= box;
    }
    if (all.isEmpty())
        return true; // nothing of it can show
    const qsizetype stride = all.width(), size = stride * all.height() * 4;
    std::vector<uchar> &bytes = coverageScratch();
    if (qsizetype(bytes.size()) < size)
        bytes.resize(size_t(size));
    std::memset(bytes.data(), 0, size_t(size));
    Target target;
    target.bits = reinterpret_cast<uint *>(bytes.data());
    target.stride = int(stride);
    target.box = all;
    const uint premultiplied = qPremultiply(colour.rgba());
    for (uint c = 0; c < 256; ++c)
        target.shades[c] = byteMul(premultiplied, c);
    for (size_t i = 0; i < run.glyphs.size(); ++i)
        if (!boxes[i].isEmpty() && !renderCoverage(run.glyphs[i], device, boxes[i], layRuns, &target))
            return false;
    const QImage picture(bytes.data(), all.width(), all.height(), stride * 4, QImage::Format_ARGB32_Premultiplied);
    Canvas::drawDeviceImage(painter, QPointF(all.topLeft()), picture);
    return true;
}

} // namespace

void drawTextBlock(QPainter &painter, const TextBlock &block, const QPointF &topLeft, const QColor &colour)
{
    const QList<QGlyphRun> &runs = block.runs();
    const QTransform device = QTransform::fromTranslate(topLeft.x(), topLeft.y()) * painter.deviceTransform();
    const bool plain = !literalDrawing() && device.type() <= QTransform::TxShear
                       && painter.compositionMode() == QPainter::CompositionMode_SourceOver
                       && painter.testRenderHint(QPainter::TextAntialiasing);
    const double scale = deviceScale(device);
    const std::vector<RunOutlines> *outlines = nullptr;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // Texts drawn from Qt's glyph cache stay there; only the big ones are looked at twice.
        if (plain && runs[i].rawFont().pixelSize() * scale >= kCachedGlyphLimit) {
            if (!outlines)
                outlines = &outlinesOf(runs);
            const RunOutlines &run = (*outlines)[size_t(i)];
            // A half-drawn run would be drawn twice: a run is drawn here only when nothing failed
            // before anything reached the painter.
            if (run.outlined && drawRun(painter, run, device, colour))
                continue;
        }
        painter.save();
        painter.setPen(colour);
        painter.drawGlyphRun(topLeft, runs[i]);
        painter.restore();
    }
}

void dropKeptOutlines()
{
    kept().clear();
}

} // namespace zq::kit
