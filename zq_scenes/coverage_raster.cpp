/*
 * Turns a painter path into a FreeType outline in device pixels and has FreeType call back with
 * spans of coverage, which go on to the caller's row function uncopied. Rows are negated on the
 * way in and turned back on the way out. The outline's buffers are static and in use until the
 * render returns, so calls must not overlap, neither across threads nor from inside a row
 * function.
 */
#include "zq_scenes/coverage_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstddef>
#include <vector>

namespace zq {
namespace {

// handOver casts FreeType's spans to CoverageRun, so both layouts must match field by field.
static_assert(sizeof(CoverageRun) == sizeof(FT_Span) && offsetof(CoverageRun, x) == offsetof(FT_Span, x)
              && offsetof(CoverageRun, length) == offsetof(FT_Span, len) && offsetof(CoverageRun, coverage) == offsetof(FT_Span, coverage));

// The rasterizer counts in 26.6 fixed point within 24-bit pixels.
constexpr double kLargest = 1 << 20;

FT_Library freetype()
{
    // Tried once: a failure stays null, and renderCoverage then returns false each time.
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

struct Handing {
    CoverageRows rows;
    void *user;
};

// FreeType counts rows upwards: the outline is given with y negated.
void handOver(int y, int count, const FT_Span *spans, void *user)
{
    const Handing &handing = *static_cast<const Handing *>(user);
    // Device row 5 spans y 5 to 6, negated -6 to -5, which is FreeType's row -6: -(-6) - 1 = 5.
    handing.rows(-y - 1, count, reinterpret_cast<const CoverageRun *>(spans), handing.user);
}

} // namespace

bool renderCoverage(const QPainterPath &path, const QTransform &device, const QRect &clip, CoverageRows rows, void *user)
{
    // Kept from one path to the next: fresh memory costs its pages every time.
    static std::vector<FT_Vector> points;
    static std::vector<char> tags;
    static std::vector<short> ends;
    const int count = path.elementCount();
    // Contour ends and point counts are stored as short, which ends at 32767.
    if (count >= 32000 || !freetype() || device.type() == QTransform::TxProject)
        return false;
    // Nothing to cover counts as done, so the caller doesn't fall back.
    if (clip.isEmpty() || count == 0)
        return true;
    points.clear();
    tags.clear();
    ends.clear();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo() && !points.empty())
            ends.push_back(short(points.size() - 1));
        const QPointF p = device.map(QPointF(e.x, e.y));
        // Written as a negated test so that NaN is turned away too.
        if (!(std::abs(p.x()) < kLargest) || !(std::abs(p.y()) < kLargest))
            return false;
        points.push_back({FT_Pos(std::lround(p.x() * 64)), FT_Pos(std::lround(-p.y() * 64))});
        // A cubic's two control points are off the curve; its end point is on it.
        const bool control = e.type == QPainterPath::CurveToElement
                             || (e.type == QPainterPath::CurveToDataElement && i + 1 < count
                                 && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement);
        tags.push_back(char(control ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON));
    }
    ends.push_back(short(points.size() - 1));
    FT_Outline outline{};
    outline.n_points = short(points.size());
    outline.n_contours = short(ends.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = path.fillRule() == Qt::OddEvenFill ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    Handing handing{rows, user};
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = handOver;
    params.user = &handing;
    // With y 10 and height 20, rows 10 to 29 become -30 up to, but not including, -10.
    params.clip_box = {clip.x(), -(clip.y() + clip.height()), clip.x() + clip.width(), -clip.y()};
    return FT_Outline_Render(freetype(), &outline, &params) == 0;
}

} // namespace zq
