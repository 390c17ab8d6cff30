#pragma once

// The raster: pixels written by our own code where Qt's raster engine is slow for a frame of a
// scene. This header is its whole public face, by what is drawn; everything else in zq_raster is
// private (*_p.h, in folders by concern: coverage, gradients, strokes, pictures, light, text, lanes).
//
// Why the pixels are written here:
// - Qt's raster engine hands every blend of about 96 spans or more to its thread pool, unless it is
//   an opaque colour, a fill with Source or a picture laid 1:1 on whole pixels without smoothing;
//   on one busy core the hand-over costs more than the blend.
// - Glyphs over 64 device pixels are drawn by Qt as one path of the whole text (a message on a 2x
//   screen: about 3 ms a frame); drawTextBlock converts the same outlines glyph by glyph.
// - Solid fills, strokes and gradient fills are converted by our own scan converter and blended run
//   by run straight into the picture: no thread pool, no picture between. Translucent fills and
//   strokes go into a clear picture with Source and are added 1:1. A turned, stretched picture is
//   sampled by our own code within the reach the frame began with (FrameReach).
// - The routines that work on many pixels at once run wide where the processor can
//   (zq_paint/lanes.h: one query, which the tests turn off to run the narrow paths too).
//
// When a call declines: each returns false, having drawn nothing, where it cannot match Qt (a
// transform, composition mode, opacity or device it does not handle, a picture too large, the
// literal drawing on); the caller then draws the same thing through Qt.
//
// How a test holds a call to Qt: it draws the same thing with literalDrawing on (Qt's own
// drawing) and off, and bounds the difference (zq_testing/picture_difference.h: the mean and
// largest channel difference and the share of far-off pixels), wide and narrow.

#include "zq_paint/canvas.h"
#include "zq_paint/text_block.h"

#include <QBrush>
#include <QConicalGradient>
#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zq {

// ---- The literal switch ----

// The literal drawing: while on, every call here declines and nothing is kept, so the callers draw
// through Qt; the reference the shortcuts are compared with. Off by default.
void setLiteralDrawing(bool literal);
bool literalDrawing();

// The literal drawing on (or off) for as long as it lives (tests), then as it was.
class LiteralDrawing {
public:
    explicit LiteralDrawing(bool on = true);
    ~LiteralDrawing();
    LiteralDrawing(const LiteralDrawing &) = delete;
    LiteralDrawing &operator=(const LiteralDrawing &) = delete;

private:
    bool _was;
};

} // namespace zq

// ---- Where the pixels go ----

// The picture a painter's engine draws on, for the kit's helpers that write its pixels themselves.


namespace zq {

struct DeviceTarget {
    QImage *image = nullptr; // null: not known, draw through the painter
    QRect clip;              // where the painter may draw, in the picture's pixels
};

// The 32-bit picture (premultiplied, or opaque as a window's backing store often is) behind the
// painter, also when it paints a widget, whose engine draws into its window's picture at the
// widget's offset; `clip` is the picture within the engine's clip (a widget's update area) and the
// painter's. Nothing is known unless each clip is one rectangle on whole pixels.
DeviceTarget deviceTarget(QPainter &painter);

// The same picture without the painter's own clip: `reach` is the picture within the engine's clip.
// Null when not known.
QImage *enginePicture(const QPainter &painter, QRect &reach);

} // namespace zq

namespace zq {

// ---- What the caller knows about the frame ----

// What a scene knows of what lies below a shape or comes over it, handed to a call so that it can
// leave out work whose pixels would never show, or take a way that only holds there. Each field
// only permits: a call that makes no use of one draws the same frame, and the defaults know nothing.
struct Hints {
    // Device pixels the caller paints opaque right after, before anything else lands there: what a
    // call would lay in them never shows.
    QList<QRect> covered = {};
    // The height (the painter's units) from which the caller fills everything down, across the
    // whole width, opaque, right after: what lies below it never shows. Infinite: no such floor.
    double floorFrom = INFINITY;
    // The path holds straight segments only (spokes, streaks, poles): round caps and joins can be
    // laid as discs beside flat-capped segments.
    bool straight = false;
    // A thin line across far more than it covers (a string across the window): laid in strips of
    // columns, each only as tall as the line runs through it.
    bool sparse = false;
    // Under the shape the picture holds one colour a row and nothing else is drawn there yet (a
    // backdrop of rows): a run of full coverage is one value, written as a plain store.
    bool rowsBelow = false;
};

// The scale a transform gives lengths on average (the square root of its area's scale): a pen's
// or a radius' size in device pixels under a turn and an even scale.
inline double deviceScale(const QTransform &t)
{
    return std::sqrt(std::abs(t.determinant()));
}

// `scale` rounded up onto a ladder of `stepsPerOctave` steps a doubling: a picture kept at that
// scale serves a slow zoom for many frames.
inline double ladderScale(double scale, int stepsPerOctave)
{
    return std::exp2(std::ceil(stepsPerOctave * std::log2(scale) - 1e-9) / stepsPerOctave);
}

// Whether a painter's transform keeps a circle round, for the glows and lights worked out from each
// pixel's distance to a centre.
// The scale of a transform that keeps circles round (a turn by any angle, a mirror, an even scale);
// nothing for a stretch, a shear or a perspective.
inline std::optional<double> roundScale(const QTransform &t)
{
    if (t.type() > QTransform::TxRotate)
        return std::nullopt;
    const double scale = deviceScale(t);
    const double tolerance = 1e-6 * std::max(1.0, scale);
    const bool round = (std::abs(t.m11() - t.m22()) < tolerance && std::abs(t.m12() + t.m21()) < tolerance)
                       || (std::abs(t.m11() + t.m22()) < tolerance && std::abs(t.m12() - t.m21()) < tolerance);
    if (!round)
        return std::nullopt;
    return scale;
}

} // namespace zq

// ---- Fill a path: solid colours, by coverage run by run ----

// A solid colour's fill, rendered by our own scan converter (coverage_raster.h) and blended run
// by run straight into the picture the painter draws on.


namespace zq::kit {

// QPainter::fillPath(path, colour) as it looks, with the blend on the drawing thread and no
// picture between: Qt's scan conversion costs about a microsecond a row of a shape and hands
// large blends to its thread pool; here the same outline is converted once and each run of one
// coverage is blended as Qt blends it. False, with nothing drawn, where that does not
// hold (no known picture or a clip that is not a rectangle, another composition mode, an opacity,
// no anti-aliasing, the literal drawing, a path too large for the rasterizer): the caller draws
// with Qt.
// `pieces`, when there are any, are the path's shapes that lie apart: each is rendered on its own,
// within its own box.
bool solidFill(QPainter &painter, const QPainterPath &path, const QColor &colour, const QList<QPainterPath> &pieces = {});

// `length` pixels under one premultiplied colour, blended as Qt blends a solid SourceOver fill.
void solidRun(uint *line, int length, uint premultiplied);

// True where solidFill can draw at all with this painter as it stands.
bool solidPainter(QPainter &painter);

// The outline QPainter::strokePath(path, pen) fills, for a solid pen wider than a device pixel and
// a half (thinner ones Qt draws as it likes best); an empty path otherwise.
QPainterPath solidOutline(const QPainter &painter, const QPainterPath &path, const QPen &pen);

} // namespace zq::kit

// ---- Fill a path with a gradient ----

// A path filled with a linear gradient of opaque colours, rendered by our own scan converter and
// blended straight into the picture on the drawing thread, to the level Qt gives. Qt would hand a
// large gradient fill to its thread pool, which on one busy core costs more than the fill.



namespace zq::kit {

// True when it filled `path`; false, with nothing drawn, where it cannot do so as Qt would (a
// gradient with a translucent stop, another spread or coordinate mode, another composition mode,
// an opacity, no anti-aliasing, no picture to draw on, the literal drawing): the caller then
// fills with Qt.
bool linearFill(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

// A gradient's colours as Qt's own table holds them: a line of 1024 pixels whose centres fall on the
// table's places, filled by Qt itself. The last table is kept: a frame fills one card, or a few
// shades or rims, of the same colours.
constexpr int kGradientTableSize = 1024;
const std::array<uint, kGradientTableSize> &gradientTable(const QGradientStops &stops);

} // namespace zq::kit

// Shapes filled with a radial gradient of opaque colours (balloons, planets), drawn on the drawing
// thread beside the kit's linear gradient fill (linear_fill.h).


namespace zq::kit {

// QPainter::fillPath(path, g) for a radial gradient g about `centre` of `radius` (its focus the
// centre, padded), as it looks. Qt fetches such a gradient through its general path and hands the
// blend of a large shape to its thread pool; here the outline's coverage comes from our scan
// converter and each pixel's colour is worked out from its step's place between two stops, eight
// pixels at a time where the processor has AVX2 (a look-up of pixels one by one stalls the loop on
// every store). Translucent stops are interpolated premultiplied, as Qt's table is, and laid over
// what is there; a painter stretched unevenly draws them as an oval. More stops than it keeps go to
// radialFillFromTable. False, with nothing drawn, where the painter turns or shears, blends
// otherwise than plainly, draws on no known picture, or draws literally, or (stops all opaque) it
// stretches unevenly: the caller fills with Qt.
bool radialFill(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops);

// The same fill with each pixel's colour looked up in Qt's table of the gradient's colours, four
// pixels at a time; any number of opaque stops, an even scale.
bool radialFillFromTable(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QGradientStops &stops);

} // namespace zq::kit

namespace zq::kit {

// QPainter::fillRect(rect, gradient) as Qt lays it, pixel for pixel, written as runs of one colour
// (a gentle gradient keeps each colour of its table over tens of pixels): Qt's own steps along the
// gradient, in its table of colours. The rectangle must reach across the whole picture the painter
// may draw on; its rows only partly covered are left to Qt. False, with nothing drawn, where it
// cannot do so (a translucent stop, another spread or coordinate mode, a turn, an opacity, another
// composition mode, no known picture, the literal drawing, a rectangle short of either side).
bool gradientRows(QPainter &painter, const QRectF &rect, const QLinearGradient &gradient);

} // namespace zq::kit

namespace zq {

// QPainter::fillPath(path, gradient) for a sweep (conical) gradient, as it looks: the path's
// coverage from our scan converter and each pixel's colour from Qt's own table of the gradient at
// an angle within a thousandth of a degree. Qt works out an arc tangent in double precision for
// every pixel and hands the blend of a tall shape, such as a large bubble's rim, to its thread
// pool. False, with nothing drawn, where the painter blends otherwise than plainly, at an opacity
// or without smoothing, projects, draws on no known picture, or draws literally.
bool sweepFill(QPainter &painter, const QPainterPath &path, const QConicalGradient &gradient);

} // namespace zq

// ---- Fill a path, with what the caller knows ----

namespace zq {

// QPainter::fillPath(path, colour) as it looks, by way of what `hints` say: under `rowsBelow`
// each run of full coverage is written as one value, the blend worked out at the run's two ends
// (where they differ, pixel by pixel); otherwise kit::solidFill. False, with nothing drawn, where
// that way does not hold (the literal drawing, another composition mode, an opacity, no
// anti-aliasing, no known picture): the caller then fills as before.
bool fillPath(QPainter &painter, const QPainterPath &path, const QColor &colour, const Hints &hints);

// QPainter::fillPath(path, gradient) for an opaque gradient that changes only across (its start and
// stop on one level line) under a transform without turn: its colours, one a device column, are
// Qt's own, taken from one row it fills, and copied into every covered run. False, with nothing
// drawn, where fillPath would be, or for another gradient.
bool fillAcross(QPainter &painter, const QPainterPath &path, const QLinearGradient &gradient);

// QPainter::fillPath of a convex polygon as it looks, for a large translucent or gradient fill such
// as a light beam: cut into bands of a few device rows, each filled on its own, so that Qt blends
// every band on the drawing thread (it hands a blend of about a hundred spans to its thread pool).
// The bands meet on whole device rows, where their cut edges cover a row fully or not at all; so
// do the pieces about one `covered` rectangle, which are all that is filled. Turned transforms and
// the literal drawing fill the polygon in one go.
void bandedFill(QPainter &painter, const QPolygonF &polygon, const QBrush &brush, const Hints &hints = {});
// kit::shade of a convex polygon (top to bottom over its bounding box), filled in bands as above:
// an opaque gradient, too, is blended on Qt's thread pool when filled in one go.
void bandedShade(Canvas &canvas, const QPolygonF &polygon, const QColor &top, const QColor &bottom);

// Adds `colour` over the convex polygon as QPainter fills it with CompositionMode_Plus and no
// anti-aliasing (a projector's beam): every pixel whose centre lies inside gets the premultiplied
// colour added, each channel held at 255, sixteen bytes at a time on the drawing thread. False,
// having drawn nothing, where the picture behind the painter or its clip is not known, the painter
// is at an opacity or its view is not affine, or the drawing is literal.
bool addConvex(QPainter &painter, const QPolygonF &convex, const QColor &colour);

// The fill of a rectangle in an opaque colour, laid straight into the picture: each pixel's share
// is its share of the rectangle's columns times its share of its rows, the area it covers exactly.
// False, having drawn nothing, unless the colour is opaque, the painter lays SourceOver at full
// opacity under a shift and a scale, onto a premultiplied picture clipped by a rectangle of whole
// pixels, and draws other than literally.
bool layBox(QPainter &painter, const QRectF &rect, const QColor &colour);

enum class BandRepeat {
    down,   // every device row inside the rectangle is the same
    across, // every device column inside the rectangle is the same
};

// Paints what `paint` draws (in the painter's units, under its transform and clip) where, inside
// `rect`, it is opaque and the same along `repeat` (a curtain's rows, a wall's columns): a band of
// 32 rows (or columns) is painted once and laid 1:1 along the rest, and only the edges, where
// `rect` covers part of a pixel, are painted as they are; one `covered` rectangle is left out.
// False, having drawn nothing, where the copy cannot give the same picture (a turned or mirrored
// view, a clip that is not a rectangle, a translucent painter, the literal drawing) or would not
// gain (fewer than about 60 000 pixels inside).
bool paintCopied(QPainter &painter, const QRectF &rect, BandRepeat repeat, const std::function<void(QPainter &)> &paint,
                 const Hints &hints = {});

// Paints what `paint` draws over `rect` where it is opaque and each device row one colour across (a
// shade running top to bottom over the whole window): its colours are painted down one device
// column and stored across every row `rect` wholly covers, cheaper than copying a band; the rows
// its edges cross are painted as they are. False, having drawn nothing, where the painter does not
// lay plainly (SourceOver, full opacity, a shift and a scale) on the picture `reach` is of, `rect`
// leaves columns of its clip uncovered, a colour is not opaque, or the drawing is literal.
struct PixelReach;
bool paintColumnAcross(QPainter &painter, const PixelReach &reach, const QRectF &rect, const std::function<void(QPainter &)> &paint);

// Rows of a backdrop with upright boxes of one colour standing in front (house fronts on a sky),
// each pixel written once where the backdrop and then the boxes would write it twice. `rows` (device
// pixels, within the painter's clip) are filled: row y with the premultiplied `rowColours[y -
// rows.top()]`, then `boxColour` over it where a box (device pixels, left to right and standing
// apart) stands, a pixel its edges cross covered by the share of it inside, as QPainter fills such
// a rectangle. True also where nothing is left to fill; false, having drawn nothing, where the
// painter is at an opacity or another composition mode, no 32-bit picture is known behind it, or
// the drawing is literal.
bool fillRowsWithBoxes(QPainter &painter, const QRect &rows, std::span<const QRgb> rowColours, std::span<const QRectF> boxes,
                       const QColor &boxColour);

// A band hung between two sagging edges (a banner's cloth), between x = left and x = right; its top
// edge runs through (left, top) and (right, top) as the quadratic curve whose control point lies
// `topControl` below their middle, top + 2u(1 - u) topControl at u = (x - left) / (right - left);
// the bottom edge likewise.
struct SaggingBand {
    double left = 0;
    double right = 0;
    double top = 0;
    double topControl = 0;
    double bottom = 0;
    double bottomControl = 0;
};

// Lays `colour` over `band` blurred by a Gaussian of `sigma` (the painter's units) as kit::soft lays
// it, worked out pixel by pixel: across its width such a band's edges barely slope, so its blur is,
// well within a level, the blur across times the blur down. One `covered` rectangle is left alone.
// False, having drawn nothing, where it cannot: the literal drawing, a transform other than a scale
// and a shift, another composition mode or an opacity, no picture behind the painter, or a band
// whose edges meet or cross.
bool layBandShadow(QPainter &painter, const SaggingBand &band, double sigma, const QColor &colour, const Hints &hints = {});

// The whole device pixels inside `area` (the painter's units) under a painter that only scales and
// shifts: what an opaque shape of that box covers for sure, for a hint. Empty otherwise.
inline QRect wholePixelsWithin(const QPainter &painter, const QRectF &area)
{
    const QTransform device = painter.deviceTransform();
    if (area.isEmpty() || device.type() > QTransform::TxScale)
        return {};
    const QRectF onDevice = device.mapRect(area);
    if (!(std::abs(onDevice.left()) < 1e6) || !(std::abs(onDevice.right()) < 1e6) || !(std::abs(onDevice.top()) < 1e6)
        || !(std::abs(onDevice.bottom()) < 1e6))
        return {};
    return QRect(QPoint(int(std::ceil(onDevice.left())), int(std::ceil(onDevice.top()))),
                 QPoint(int(std::floor(onDevice.right())) - 1, int(std::floor(onDevice.bottom())) - 1));
}

// Draws `draw` once clipped to each of the four device rectangles about the one `covered`
// rectangle of `hints`, so that no pixel is drawn twice and the covered ones not at all; once,
// unclipped, where nothing (or more than one rectangle) is covered. Each clip is a rectangle of
// whole pixels, which keeps Qt's fast paths.
template <typename Draw>
void drawAround(QPainter &painter, const Hints &hints, Draw &&draw)
{
    if (hints.covered.size() != 1 || hints.covered.front().isEmpty()) {
        draw();
        return;
    }
    const QRect &covered = hints.covered.front();
    const QRect reach = Canvas::reachableDeviceRect(painter);
    const std::array<QRect, 4> pieces{QRect(QPoint(reach.left(), reach.top()), QPoint(reach.right(), covered.top() - 1)),
                                      QRect(QPoint(reach.left(), covered.bottom() + 1), QPoint(reach.right(), reach.bottom())),
                                      QRect(QPoint(reach.left(), covered.top()), QPoint(covered.left() - 1, covered.bottom())),
                                      QRect(QPoint(covered.right() + 1, covered.top()), QPoint(reach.right(), covered.bottom()))};
    for (const QRect &piece : pieces) {
        if ((piece & reach).isEmpty())
            continue;
        painter.save();
        const QTransform world = painter.worldTransform();
        painter.resetTransform();
        // Set where the world transform is none: what is left (a widget's offset) maps it to the device.
        painter.setClipRect(painter.deviceTransform().inverted().mapRect(QRectF(piece)), Qt::IntersectClip);
        painter.setWorldTransform(world);
        draw();
        painter.restore();
    }
}

} // namespace zq

// ---- Stroke a path ----

namespace zq {

// kit::stroke as it looks (round caps and joins), by way of what `hints` say of the path:
// - `straight` (spokes, streaks, poles, rain): Qt strokes a round cap through its general outline
//   filler, several times slower than a flat-capped line, which it rasterises directly; so the
//   segments are stroked with flat caps and the caps and joins added as discs, laid together into
//   one clear picture (the union of their coverage) and added 1:1 for a translucent colour, where
//   our scan converter cannot blend Qt's own outline of the stroke straight into the picture.
// - `sparse` (a translucent string across the window): the outline is made once in device pixels
//   and laid through pictures of columns a few tiles wide, each only as tall as the stroke within
//   it, or by our scan converter straight into the picture for an open string.
// True, having drawn, also for a clear colour or no width; false, with nothing drawn, without such
// a hint, for a path the hint does not fit (a curve where straight, an opaque colour or a turn
// where sparse), a pen of a device pixel and a half or less, another composition mode or the
// literal drawing: the caller then draws kit::stroke.
bool strokePath(QPainter &painter, const QPainterPath &path, const QColor &colour, double width, const Hints &hints);

// The round-capped stroke of one straight segment from `from` to `to` (the painter's units), laid
// straight into the picture: each pixel's share worked out from its distance to the segment, as the
// area the two straight sides leave of a pixel, and about each end as a disc does. A spoke or a
// streak then costs its own pixels. False, having drawn nothing, unless the painter lays SourceOver
// at full opacity under a turn, a shift and an even scale, onto a premultiplied picture clipped by
// a rectangle of whole pixels, the line is over three device pixels wide and longer than nothing,
// and it is drawn other than literally.
bool strokeLine(QPainter &painter, const QPointF &from, const QPointF &to, double width, const QColor &colour);

// Strokes the oval of QPainterPath::addEllipse(oval) with a translucent colour and a thin pen, as
// Qt strokes it, working out each pixel's coverage itself: the share of the pixel within half the
// width of Qt's own four curves, each edge taken as straight across the pixel. Only pixels near the
// curve are worked out and laid: a thin oval across the window costs its own pixels, where Qt's
// stroker and rasterizer walk its whole box. True for a clear colour or no width; false, having
// drawn nothing, where the painter's transform turns or shears, or the pen is wide.
bool strokeOval(QPainter &painter, const QRectF &oval, const QColor &colour, double width);

} // namespace zq

// ---- A ring, a disc ----

namespace zq {

// The fill of a ring between two circles about `centre` (the painter's units), laid straight into
// the picture: each pixel's share of the ring worked out from its distance to the centre, as the
// area a straight edge leaves of a pixel; the rims never share a pixel, so each pixel is laid
// once, as Qt lays the one outline of a stroked circle. A row costs two square roots and the few
// pixels on a rim. False, having drawn nothing, unless the painter lays SourceOver at full
// opacity under a shift and an even scale, onto a premultiplied picture clipped by a rectangle of
// whole pixels, the rims lie over two device pixels apart, and it draws other than literally.
bool layRing(QPainter &painter, const QPointF &centre, double inner, double outer, const QColor &colour);

// The fill of a disc laid the same way, in any colour: a bulb or a dot costs its rim's few pixels.
// False, having drawn nothing, where layRing would be, for a clear colour, or for a disc of a
// radius under two device pixels.
bool layDisc(QPainter &painter, const QPointF &centre, double radius, const QColor &colour);

} // namespace zq

// ---- Fill or stroke a path on the drawing thread (translucent, through a clear picture) ----

namespace zq::kit {

// QPainter::fillPath and strokePath as they look, with the blend kept on the drawing thread (see
// the approach at the top of this header). A solid colour (an opaque one on shapes of up to a few hundred
// rows) is rendered by our scan converter and blended straight into the picture (solid_fill.h) where the
// painter allows it; what follows is the way of everything else. Qt's raster engine blends a batch of a hundred spans or more on
// its thread pool unless the colour is opaque, and a large anti-aliased shape comes in many such
// batches. Only a fill with Source is blended straight on: a translucent colour is laid with Source
// into a clear picture in device pixels, which is exactly its coverage times the colour, and that
// picture is then added 1:1 on whole pixels, which Qt also blends straight on. Small shapes, opaque
// colours, other brushes and composition modes, and the literal drawing go straight to the painter
// (gradients through an opaque coverage were measured slower: their fill stays as it is).
void fillOnThread(QPainter &painter, const QPainterPath &path, const QBrush &brush);
void strokeOnThread(QPainter &painter, const QPainterPath &path, const QPen &pen);

// Runs `draw` with Source into a clear picture over `box` (device pixels, the painter's transform
// and the given anti-aliasing) and adds the picture at its place: one on-thread blend for what
// `draw` lays, whatever its parts overlap. With a `cover` (disjoint rectangles inside `box` that
// hold all `draw` paints), only those are cleared and added: a few small shapes spread over the
// window, or a thin stroke across it, then cost their own size, not the window's.
void throughCoverage(QPainter &painter, const QRect &box, bool antialiased, const std::function<void(QPainter &)> &draw,
                     const QVector<QRect> &cover = {});

// The memory of the coverage pictures, kept from one use to the next: fresh memory of a whole
// window's size costs its pages every time. One user at a time: nothing drawn through it nests.
std::vector<uchar> &coverageScratch();

} // namespace zq::kit

// ---- Lay a picture, turned and scaled ----

namespace zq {

// QPainter::drawImage(target, image) with smoothing, as it looks, for a figure's picture under a
// turned and stretched transform, blended on the drawing thread by our own bilinear sampling: Qt
// samples such a picture through its general transformed path and hands the blend to its thread
// pool, several times the cost. Only for a picture (premultiplied or not) whose outer two rows and
// columns are clear (so the smoothed rim of the target adds nothing), laid with SourceOver at full
// opacity onto the painter's 32-bit picture (a widget's too, see device_target.h). `reach` is what the painter's clip lets through, from wholePixelReach.
// False, with nothing drawn, where any of that does not hold (and under the literal drawing): the
// caller draws it with Qt.
// `wash`: a tint and a light laid atop the picture alone (SourceAtop), as the kit's figure has them.
struct PixelReach;
struct PictureWash;
bool drawTurnedPicture(
    QPainter &painter, const QRectF &target, const QImage &image, const PixelReach &reach, const PictureWash *wash = nullptr);

// A colour laid atop the picture, then a radial light (its colour at `lightAmount` in the middle,
// clear at `lightRadius`) about `lightAt`, in the units of the target.
struct PictureWash {
    std::optional<QColor> tint;
    QColor light;
    double lightAmount = 0;
    QPointF lightAt;
    double lightRadius = 0;
};

// The device pixels a painter reaches, on the image it paints on.
struct PixelReach {
    const QPaintDevice *device = nullptr;
    QRect area;
};
// The reach of a painter on an image whose clip is nothing but an upright rectangle on whole device
// pixels (or none); nothing otherwise. Asked where the transform is the one the clip was set under
// (a scene's start): under any other Qt gives the clip back with its corners up to half a pixel off.
// Drawing with it is right only while no clip is added.
std::optional<PixelReach> wholePixelReach(const QPainter &painter);

// The reach of a scene's painter as its frame begins, kept while the scene draws (paintCinema keeps
// it), for helpers drawn deep under the scene's transforms, where wholePixelReach knows nothing:
// Qt hands the clip back up to a pixel off there.
class FrameReach {
public:
    explicit FrameReach(const QPainter &painter);
    ~FrameReach();
    FrameReach(const FrameReach &) = delete;
    FrameReach &operator=(const FrameReach &) = delete;

    const QPainter *painter;
    std::optional<PixelReach> reach;
    bool clipped;
    QRectF clipBox; // in device pixels, while clipped
    FrameReach *outer;
};
// The kept reach while the painter's clip is still the one the frame began with (an upright
// rectangle within the pixel Qt loses); nothing once the scene has clipped further, or outside a
// scene.
std::optional<PixelReach> frameReach(const QPainter &painter);

// Lays the premultiplied `picture` with SourceOver onto `canvas` (32 bits a pixel) under
// `toDevice` (the picture's pixels to the canvas's; turned and scaled, neither sheared nor
// mirrored), as QPainter::drawImage lays it with SmoothPixmapTransform off (a soft picture's blur
// cannot show its texels), within `area` of the canvas only: each pixel takes the texel under its
// centre. At a `level` below 255 each texel is first scaled by level / 255 as byteMul rounds, as Qt
// lays a picture at an opacity (level = 255 · round(256 · opacity) / 256, truncated). False, with
// nothing drawn, for a picture or canvas of another format or a transform it does not take.
bool layNearestPicture(QImage &canvas, const QRect &area, const QImage &picture, const QTransform &toDevice, uint level = 255);

// The texels of a premultiplied `picture` within `outer` but not within `inner` (its own pixels),
// laid without smoothing under `toDevice` at `opacity` with SourceOver, as QPainter lays those
// parts of it (a picture turned by less than a quarter and scaled, without smoothing or
// anti-aliasing): for a picture whose middle is covered by what is drawn next, so only its rim is
// laid. `reach`: the scene's wholePixelReach. False, with nothing drawn, where the painter does not
// lay plainly on the picture the reach is of, or under the literal drawing.
bool drawPictureRim(QPainter &painter, const PixelReach &reach, const QImage &picture, const QTransform &toDevice, const QRect &outer,
                    const QRect &inner, double opacity);

} // namespace zq

// ---- Add a glow ----

// The kit's round glow, added straight into the picture the painter draws on: kit::glow takes it for
// its wide glows, and scenes whose glows span much of the window call it themselves.



namespace zq {

// Adds the glow kit::glow(colour, x, y, r) draws (light of radius 1.6 r, the colour at its alpha in
// the middle, 0.45 of it at 0.4 of the radius, clear at the rim) by writing the sum into the
// painter's picture: about twice as fast as Qt adds the kit's stretched picture of a glow over 256
// device pixels in radius, and far cheaper than the kit's making a new picture for a glow whose
// size or strength changes in every frame. A steady glow of less than 256 pixels is cheaper with
// the kit, which then only copies its picture. `covered` (device pixels) is left alone: the caller
// paints it opaque right after. False, having drawn nothing, for a glow too small or too bright for
// its width, or where the painter does not draw on a premultiplied picture, clips other than by a
// rectangle of whole pixels, turns the glow out of round, or draws literally; the caller then
// draws the kit's.
bool addGlow(QPainter &painter, const QColor &colour, double x, double y, double r, const QRect &covered = {});

// The same light worked out at every pixel, for the glows addGlow leaves to the kit because their
// bright middle is narrow: exact, and cheaper than the kit's making a new picture whenever such a
// glow changes size or strength. False, having drawn nothing, where addGlow would be for any other
// reason than the glow's narrowness.
bool addGlowExactly(QPainter &painter, const QColor &colour, double x, double y, double r);

// addGlowExactly for a glow of any size, also one the kit keeps as a small picture of its exact
// place and strength: for small glows that move or flicker in every frame, which the kit would
// make a new picture for each time. Light narrower than a quarter of a pixel adds nothing.
bool addSmallGlow(QPainter &painter, const QColor &colour, double x, double y, double r);

// addGlow's light laid a band of rows at a time, so that several glows and what lies between them
// are laid over one band while its pixels are still at hand, before the next band.
class GlowInRows {
public:
    GlowInRows();
    ~GlowInRows();
    GlowInRows(GlowInRows &&) noexcept;
    GlowInRows &operator=(GlowInRows &&) noexcept;

    // Places the glow as addGlow would, drawing nothing yet; false where addGlow would leave it to
    // the kit. A glow that adds nothing is ready and adds nothing.
    bool prepare(QPainter &painter, const QColor &colour, double x, double y, double r);
    // Adds the light to device rows [top, bottom) of the picture the painter drew on when it was
    // prepared.
    void add(int top, int bottom) const;

private:
    struct Ready;
    std::unique_ptr<Ready> _ready;
};

// Where a call keeps a picture that depends on nothing but `key` for the frames that follow; the
// scenes keep such pictures with the show's others (SceneSprites::store).
using PictureStore = std::function<const QImage &(std::initializer_list<double> key, const std::function<QImage()> &make)>;

// kit::glow(colour, centre, r) over a large part of the window (light of radius 1.6 r). The kit
// stretches a small picture of it to the glow's size in every frame, which costs more than adding
// it. With `kept`, the light is worked out at the device's own pixels once per size on a ladder of
// steps of about a percent (a percent moves a faint glow's light by a fraction of a level) and its
// centre's whole pixel, kept there and only added; without, for a glow whose strength changes in
// every frame, each pixel's light is worked out where it is added (a faint light as rings of one
// level, laid as runs) and nothing is kept. Of `hints`: nothing is added from the row `floorFrom`
// falls in down, and with `kept` nothing in `covered`. False, with nothing drawn, where the painter
// turns, stretches unevenly or draws literally, the light is under 64 device pixels in radius, or,
// without `kept`, the painter's picture is not known.
bool addWideGlow(QPainter &painter, const QColor &colour, const QPointF &centre, double r, const Hints &hints = {},
                 const PictureStore *kept = nullptr);

// A round light that fades to clear, filled within a shape: QPainter::fillPath(path, g) for a
// radial gradient g about `centre` of `radius` from `colour` in the middle to clear at the rim
// (colours mixed premultiplied, as Qt mixes them), laid on the drawing thread. Qt fetches such a
// translucent gradient under a turn through its general path and hands the blend to its thread
// pool, several times the cost of working each pixel out here. False, with nothing drawn, where the
// painter draws literally, without antialiasing, at an opacity or otherwise than with SourceOver,
// on no known premultiplied picture, or under a transform that stretches the light out of round.
bool fillFadingLight(QPainter &painter, const QPainterPath &path, const QPointF &centre, double radius, const QColor &colour);

} // namespace zq

// ---- A backdrop with lights ----

// A backdrop of opaque rows (kit::backdrop's vertical gradient) written with what lies over it in
// one pass: each row is written once while it stays in the cache, instead of once for the backdrop
// and again for every light or ray over it.

namespace zq {

// The stops of a backdrop of `colours`, each at its place in `stops` or, past them, spread evenly;
// within 0..1.
QGradientStops backdropStops(const QList<QColor> &colours, const QList<double> &stops = {});

// The colour of each of `rows` device rows of a backdrop with `stops`, as Qt lays its gradient: Qt's
// own fill of the gradient along one line of as many pixels.
void backdropRows(const QGradientStops &stops, int rows, std::vector<QRgb> &out);

// The device pixels (0, 0, size) covers under `t` where they are whole pixels under a shift and an
// upright scale; nothing otherwise (a turn, a flip, a fractional placement, far away).
std::optional<QRect> wholePixelPlace(const QTransform &t, const QSizeF &size);

} // namespace zq

namespace zq::kit {

// One glow as kit::glow draws it in white: the light's radius (1.6 r) and centre in device pixels,
// `strength` the colour's alpha, 0..1.
struct WhiteLight {
    QPointF centre;
    double radius = 0;
    double strength = 0;
};

// A backdrop of opaque rows with faint white glows added over it. Many wide glows over most of the
// window cost one addition a pixel each where they overlap and a new kept picture whenever one
// flickers or the stage zooms; here the light of all of them is worked out on a coarse grid,
// summed, and added to the rows' colour as each pixel is written. The sum added once is the sum
// added glow by glow: light only adds, and a channel stops at white either way.
class LitBackdrop {
public:
    // Where the painter, untransformed but for the shot's place on its device, can have
    // kit::backdrop(colours over (0, 0, size)) written with its lights: a 32-bit picture behind it,
    // a plain placement on whole pixels, no opacity or other blend, not the literal drawing. Null
    // otherwise: the caller then draws the backdrop and the glows the kit's way.
    static std::optional<LitBackdrop> on(QPainter &painter, const QSizeF &size);

    // kit::backdrop(colours, stops) with `lights` added; the painter's clip, as `on` found it, bounds
    // it.
    void paint(const QList<QColor> &colours, const QList<double> &stops, std::span<const WhiteLight> lights) const;

private:
    QImage *_image = nullptr;
    QRect _backdrop; // the backdrop's device pixels
    QRect _area;     // the part of it the clip lets through
};

// A ray: the band between two straight edges running from `top` down to `bottom`, its left edge
// from topLeft to bottomLeft and its right edge from topRight to bottomRight (x at those heights).
struct Ray {
    double top = 0, bottom = 0;
    double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
};

// kit::backdrop(shot, colours) over (0, 0, size) under the painter's transform, then each ray filled
// in turn with `colour` under `rays` (device pixels of the ray units), as they look: each pixel of a
// ray gets the colour laid over it at the share of the pixel the ray covers. Qt blends every ray
// over the whole height of the window, a read and a write of most of its pixels. False, with
// nothing drawn, where that does not hold (kit::backdrop would not lay rows, a turned or flipped
// transform, rays that do not reach past the top and bottom of the window, no known picture, the
// literal drawing) and where the rays are drawn at less than 1.5 device pixels a unit: on short
// rows Qt's blend of the rays costs less than the bookkeeping of each row here.
bool rayedBackdrop(QPainter &painter, const QSizeF &size, const QList<QColor> &colours, const QTransform &rays,
                   const QList<Ray> &shapes, const QColor &colour);

} // namespace zq::kit

// ---- Faint light: shafts, rays, washes ----

// Faint fills over large areas: light shafts, rays, washes. At an alpha this low an edge pixel can
// be off by only a few levels, so they are filled without anti-aliasing, which costs a fraction of
// the anti-aliased fill of a tall shape. Literal drawing keeps the anti-aliased fill.

namespace zq::kit {

void faintFill(Canvas &canvas, const QPainterPath &path, const QBrush &brush);

// A faint stroke with round caps and joins, as kit::stroke draws it.
void faintStroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width);

// faintFill of a convex polygon in one colour. Where the picture the painter draws on is known, its
// rows' spans (the pixels whose centres lie inside, as Qt fills without anti-aliasing) are blended
// straight into it on this thread. Elsewhere a translucent shape of a hundred device rows or more
// would be blended on Qt's thread pool, whose hand-over costs more than the blend on one busy core:
// the polygon is cut into bands of fewer rows that meet on whole device rows, where a fill without
// anti-aliasing covers a row fully or not at all, so the picture is the same as one fill.
// Of `hints`: below `floorFrom` no band is filled; of `covered`, only the pieces outside are
// (outsidePieces), as a fill without anti-aliasing lays, piece by piece, the very pixels the whole
// shape lays. The literal drawing keeps the whole shape.
void faintPolygon(Canvas &canvas, const QPolygonF &convex, const QColor &colour, const Hints &hints = {});

// The convex pieces of `convex` (the painter's units) outside every one of `hidden` (device pixels)
// under `device`, which must only scale (upward) and move; cut where the rectangles' whole-pixel
// edges lie. `convex` whole where nothing of it is hidden.
QList<QPolygonF> outsidePieces(const QPolygonF &convex, const QTransform &device, const QList<QRect> &hidden);

// The outline of a straight line's round-capped stroke: a half circle about each end, joined by the
// sides; a convex polygon.
QPolygonF lineOutline(QPointF from, QPointF to, double width);

// faintStroke of one straight line: its round-capped outline is a convex polygon, filled as above.
void faintLine(Canvas &canvas, QPointF from, QPointF to, const QColor &colour, double width, const Hints &hints = {});

} // namespace zq::kit

// ---- A soft stroke ----

namespace zq::kit {

// softStroke (zq_paint/blur.h) as it looks, for a soft stroke along a curve, whose blurred picture
// is mostly clear (the middle of the shape it outlines, the corners beside it): only the stretches
// of each band of rows that hold any colour are enlarged and laid, so the pixels are the same and
// the clear ones cost nothing. False, with nothing drawn, under the literal drawing or where the
// blur is worked out at full resolution anyway: the caller then draws softStroke.
bool sparseSoftStroke(QPainter &painter, const QPainterPath &path, const QPen &pen, double sigma);

} // namespace zq::kit

// ---- The vignette ----

// The kit's vignette worked out at each pixel and laid straight into the picture. A kept picture of
// it is as large as the window and is read from memory in every frame; working each pixel's colour
// out from its distance to the centre costs less than that read, and leaves the clear middle alone.


namespace zq {

// Lays what painter.fillRect(area, g) draws for a radial gradient g about `centre` of `radius`
// (its focus the centre, padded), clear up to `clearStop` and `colour` at `strength` at the rim. False,
// having drawn nothing, where the painter turns, stretches unevenly, blends otherwise than plainly
// or at an opacity, draws on no known picture, the area does not lie on whole device pixels, or
// the processor has no AVX2: the caller then draws otherwise. Each pixel lands within two levels of
// Qt's fill.
bool layVignette(QPainter &painter, const QRectF &area, const QPointF &centre, double radius, double clearStop, const QColor &colour,
                 double strength);

} // namespace zq

// ---- The wipe ----

// The wipe that reveals a text, laid straight into the picture. Under a turned card Qt fills the
// wipe's gradient through its general path and hands the blend to its thread pool a dozen times a
// frame; the wipe only scales what is already there, a row at a time.


namespace zq {

// Lays what painter.fillRect(area, g) draws with DestinationOut, for a linear gradient g running
// along the area's x from clear at area.left() to opaque at area.left() + fade (padded). Only for a
// picture that is clear about the area's top, bottom and right sides, as a layer holding nothing but
// the text is: their smoothed edges are not worked out. False, having drawn nothing, where the
// painter draws at an opacity, under a perspective, or on no known premultiplied picture, or the
// fade is under 32 device pixels long: the caller then fills with Qt. Each pixel lands within a level of Qt's fill.
bool layWipe(QPainter &painter, const QRectF &area, double fade);

} // namespace zq

// ---- Large text ----

namespace zq::kit {

// TextBlock::draw as it looks, for texts that reach the screen large. Qt draws a glyph bigger than
// 64 device pixels by turning the whole text into one path and filling it, which costs a message on
// a 2x screen several milliseconds a frame. Here each glyph's outline (taken once per text) is
// rendered on its own by our anti-aliased scan converter into one coverage picture, which is
// then laid 1:1: the same outlines at the same place, so the same pixels within a level or two.
// Smaller glyphs, colour glyphs, a painter that is not laying its colour plainly, and the literal
// drawing go to Qt as before.
void drawTextBlock(QPainter &painter, const TextBlock &block, const QPointF &topLeft, const QColor &colour);

// Forgets the outlines kept for recent texts.
void dropKeptOutlines();

} // namespace zq::kit
