#pragma once

#include "zq_paint/canvas.h"
#include "zq_paint/colour.h"
#include "zq_paint/easing.h"
#include "zq_paint/shapes.h"
#include "zq_raster/raster.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QTransform>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>

namespace zq {

// The input of one frame of a spark scene, made afresh for every frame. It owns nothing: the canvas
// belongs to the paint call, the pictures to the player.
struct Shot {
    Canvas &canvas;        // untransformed: (0, 0) is the player's top-left corner, logical pixels
    QSizeF size;           // the whole player
    double time = 0;       // seconds since the show began
    QString title{};       // the spark's title
    QString detail{};      // the message: the moment's trimmed note, else the spark's detail
    QImage avatar{};       // the sender's avatar; null while it loads or when it failed
    QList<QImage> characters{}; // character pictures loaded so far (only "parade" gets any)
    bool partner = false;  // sent in the partner tone
    bool reduceMotion = false;
    QString fontFamily{};  // empty: the default family
};

// The camera offsets per unit of layer depth, in stage units. Outside Stage so that it can be a
// defaulted argument of Stage's constructor.
struct StageCamera {
    double camX = 0;
    double camY = 0;
};

// The 1440 × 900 virtual stage of one frame, fitted into the shot, zoomed about its centre, with a
// camera for parallax layers. The constructor leaves one saved state and the stage transform on the
// canvas; end() undoes both.

class Stage {
public:
    using Camera = StageCamera;

    Stage(const Shot &shot, double zoom, double still, Camera camera = {});
    // Closes the stage when the scene did not, so the canvas is never left unbalanced.
    ~Stage();
    Stage(const Stage &) = delete;
    Stage &operator=(const Stage &) = delete;

    const Shot shot;      // a copy: a stage may outlive the expression that made its shot
    const double time;    // the scene clock: the still time under reduced motion
    const double motion;  // 0 under reduced motion, else 1
    const double camX;
    const double camY;
    const double width;   // the shot's size
    const double height;
    const double scale;   // fit scale; 0 when the shot has no area
    const double bleedX;  // visible reach beyond the box left and right, plus 60
    const double bleedY;  // the same above and below

    // False for a shot without area: the stage then draws nothing at all.
    bool visible() const { return scale > 0; }

    // Paints one layer moved by the camera times its depth.
    template <typename Draw>
    void layer(Draw &&draw, double depth)
    {
        shot.canvas.save();
        shot.canvas.translate(camX * depth, camY * depth);
        draw();
        shot.canvas.restore();
    }
    void end();
    // The whole visible area in stage units (zoom 1, no camera).
    QRectF all() const { return {-bleedX, -bleedY, 1440 + 2 * bleedX, 900 + 2 * bleedY}; }

private:
    bool _open = true;
};

// The fit of the 1440 × 900 box into a size: its scale and where its top-left corner lies. The
// scale is 0 when the size has no area or is not finite; callers then draw nothing.
struct StageFit {
    double scale = 0;
    double offsetX = 0;
    double offsetY = 0;
};
StageFit fitStage(const QSizeF &size);
// The stage's transform in the shot's units, as Stage sets it: fitted, then zoomed about the box's
// centre.
QTransform stageTransform(const StageFit &fit, double zoom);

// The scene kit: stateless helpers every scene draws with, beside the painting kit's colours,
// easing and shapes. They keep a namespace of their own because along and trim share their names
// and arguments with the painting kit's, which answer differently (a PathPoint; infinity as 0).
//
// How a frame stays within its budget on one core (a scene that lands later follows this):
// - Pixels are the cost: every large fill, glow, picture or layer is one more pass over its area.
//   Bound a layer to what it draws and open one only where the result needs it (a wipe, a fade of
//   overlapping parts); words and noteCard open none once nothing is wiped or faded.
// - What looks the same from frame to frame is drawn once and kept (SceneSprites): glows, the
//   vignette, a figure whose look is fixed. A kept picture's id names everything it depends on,
//   never the time, so no frame depends on what was drawn before it; the player drops them all
//   when its show ends.
// - A blend at an opacity costs about twice one without: large glows carry their strength in the
//   kept picture. A blur is worked out at reduced resolution, which a blur that wide cannot show.
// - A text is laid out once per text, width and size, not in every frame. Qt draws glyphs over 64
//   device pixels as one path of the whole text (a message on a 2x screen: about 3 ms a frame);
//   drawTextBlock (large_text.h) renders the same outlines glyph by glyph with our own scan
//   converter (coverage_raster.h) instead,
//   several times faster and within a level of Qt's pixels. A kept picture of the text cannot be
//   placed at the zooming stage's sub-pixel offsets without blurring past the bound.
// - Qt's raster engine hands every blend of about 96 spans or more to its thread pool, unless it
//   is an opaque colour, a fill with Source or a picture laid 1:1 on whole pixels without
//   smoothing; on one busy core the hand-over costs more than the blend. So fill and stroke lay a
//   translucent colour with Source into a clear picture and add that 1:1 (on_thread_fill.h);
//   soft shapes are laid into their blur the same way; pictures are laid on whole pixels at
//   their own scale where they can be (kept pictures made at the exact scale of a zooming stage
//   would be made anew every frame, measured slower than stretching them); what must be added or stretched (glows, blurs) and large translucent or gradient
//   rectangles (fillRect) go in bands of fewer rows. The actor's picture and tint in narrower
//   bands were measured slower that way: they are drawn straight on.
// - Solid fills and strokes, and paths filled with a linear gradient of opaque colours (paper,
//   shade), are converted by our own scan converter and blended run by run straight into the
//   picture (solid_fill.h, linear_fill.h): no thread pool, no picture between.
// - A backdrop of opaque colours is filled as rows of one colour; the vignette is worked out at
//   each pixel it darkens and laid straight into the picture (laid_vignette.h), the clear middle
//   left alone.
// - A figure's picture, turned and stretched, is laid by our own sampling (turned_picture.h) with
//   the reach the frame began with (frameReach), where Qt would sample it through its general
//   path on its thread pool.
// - setLiteralDrawing(true) (zq_raster/raster.h, where the raster's own approach is written) turns
//   every shortcut off; the tests draw both ways and compare.
namespace kit {

void fill(Canvas &canvas, const QPainterPath &path, const QColor &colour);
// QPainter::fillRect as it looks, in bands of rows that keep a translucent or gradient fill on the
// drawing thread (see the approach above).
void fillRect(QPainter &painter, const QRectF &rect, const QBrush &brush);
// Round caps and joins; `hints` may let the raster lay it (strokePath).
void stroke(Canvas &canvas, const QPainterPath &path, const QColor &colour, double width, const Hints &hints = {});
void shade(Canvas &canvas, const QPainterPath &path, const QColor &top, const QColor &bottom);
void soft(Canvas &canvas, const QPainterPath &path, const QColor &colour, double sigma);
// Additive radial light of radius 1.6 r.
void glow(Canvas &canvas, const QColor &colour, double x, double y, double r);
void sparkle(Canvas &canvas, const QColor &colour, double x, double y, double r);
void cloud(Canvas &canvas, const QColor &colour, double x, double y, double s);
// `hints.floorFrom` (the shot's units, see shotRow): the caller fills everything from there down
// opaque right after, and those rows are left out (every row the floor's edge touches is filled).
void backdrop(const Shot &shot, const QList<QColor> &colours, const QList<double> &stops = {}, const Hints &hints = {});
// The height in the shot at which a Stage of `zoom` puts the stage's row `stageRow`; infinite where
// the shot holds no stage.
double shotRow(const Shot &shot, double zoom, double stageRow);
// `steady`: the strength stays the same through the show, the cheaper case.
void vignette(const Shot &shot, const QColor &colour, double strength, bool steady = true);

QPainterPath hills(const Stage &stage, double base, double amp, double freq, double phase);
// The ridge between -bleedX and 1440 + bleedX, closed down to 900 + bleedY; empty when the bleed is
// not finite.
QPainterPath hillsPath(double bleedX, double bleedY, double base, double amp, double freq, double phase);
std::pair<QPointF, double> along(const QPainterPath &path, double fraction);
QPainterPath trim(const QPainterPath &path, double fraction);

// fract(sin(127.1 i + 311.7 k) × 43758.5453): where and when particles are, frame after frame.
double hash01(long long i, long long k);
inline double rnd(long long i, long long k) { return hash01(i, k); }

// The sender's figure standing on (x, y).
struct ActorStyle {
    double lift = 0;
    QColor light = QColor(0xFF, 0xB0, 0x60);
    double lightAmt = 0;
    std::optional<QPointF> lightAt = std::nullopt;
    double rot = 0;
    double shadow = 1;
    double scaleX = 1;
    double scaleY = 1;
    std::optional<QColor> tint = std::nullopt;
};
void actor(Canvas &canvas, const QImage &image, double x, double y, double size, const ActorStyle &style = {});

// One hop: lift (negative is up) and the squash and stretch to hand to actor.
struct Hop {
    double lift = 0;
    double scaleX = 1;
    double scaleY = 1;
};
struct HopStyle {
    double air = 0.62;
    double height = 80;
};
Hop jump(double t, double at, const HopStyle &style = {});

struct WordsStyle {
    double big = 58;
    double rot = 0;
    double scale = 1;
};
// The title above the message, fitted into width × height about centre and wiped on by reveal.
void words(const Shot &shot, const QPointF &centre, const QColor &colour, double width, double height, double reveal,
           const WordsStyle &style = {});
// The start size of a message of n code points for a given big size.
double wordsStartSize(int runes, double big);

struct PaperStyle {
    QColor color = QColor(0xFF, 0xFB, 0xF2);
    std::optional<QColor> edge = std::nullopt;
    double radius = 26;
    double rot = 0;
    double scale = 1;
    double shadow = 0.28;
};
void paper(Canvas &canvas, const QPointF &centre, double width, double height, const PaperStyle &style = {});

struct NoteStyle {
    QColor color = QColor(0xFF, 0xFB, 0xF2);
    std::optional<QColor> edge = std::nullopt;
    double rot = 0;
};
// Height before width, as the scenes write it.
void noteCard(const Shot &shot, const QPointF &centre, const QColor &ink, double appear, double height, double width,
              double reveal, const NoteStyle &style = {});

// The number of Unicode code points of a text.
int runeCount(const QString &text);
// A friend's text is never laid out at any length: longer texts are cut to this many code units.
constexpr int kMaxLaidOutText = 1200;

} // namespace kit
} // namespace zq
