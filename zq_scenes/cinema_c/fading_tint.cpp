/*
 * Draws a figure whose tint and light vary in strength without dressing it anew for each strength.
 * Four dressed pictures, with tint and light each at nothing or full, are mixed first along the
 * tint and then along the light, in 128 steps each. The three mixes are static, so they last
 * between calls and are shared by every figure drawn this way.
 */
#include "zq_scenes/cinema_c/fading_tint.h"

#include "zq_scenes/cinema_kit_p.h"
#include "zq_scenes/frame_probe.h"
#include "zq_scenes/dressed_picture.h"
#include "zq_scenes/scene_sprites.h"
#include "zq_raster/raster.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// A mix and what it was made from; its memory is reused, a fresh picture costs its pages.
struct Mix {
    qint64 a = 0, b = 0;
    int k = -1;
    QImage picture;

    // The result refers either to an argument or to the kept picture, so it holds only while the
    // arguments live and until the next call.
    const QImage &of(const QImage &from, const QImage &to, int weight)
    {
        if (weight <= 0)
            return from;
        if (weight >= 128)
            return to;
        if (k != weight || a != from.cacheKey() || b != to.cacheKey() || picture.isNull()) {
            kit::mixPictures(from, to, weight, picture);
            a = from.cacheKey();
            b = to.cacheKey();
            k = weight;
        }
        return picture;
    }
};

// Half gives 64, while 0.003 gives 0.384, rounded to 0, so `of` returns its first picture unmixed.
int steps(double amount)
{
    return int(std::lround(std::clamp(amount, 0.0, 1.0) * 128));
}

} // namespace

QImage fadingTintPicture(const QImage &image, const kit::ActorStyle &style, double size)
{
    if (!style.tint)
        return kit::dressedPicture(image, style, size);
    // The four corners: no tint and full tint, unlit and lit at full strength.
    kit::ActorStyle corner = style;
    QColor tint = *style.tint;
    auto at = [&](double strength, double light) {
        tint.setAlphaF(float(strength));
        corner.tint = tint;
        corner.lightAmt = light;
        return kit::dressedPicture(image, corner, size);
    };
    const QImage plain = at(0, 0), plainLit = at(0, 1), tinted = at(1, 0), tintedLit = at(1, 1);
    static Mix unlit, lit, both;
    const int byTint = steps(style.tint->alphaF());
    const QImage &dark = unlit.of(plain, tinted, byTint);
    const QImage &bright = lit.of(plainLit, tintedLit, byTint);
    return both.of(dark, bright, steps(style.lightAmt));
}

void fadingTintActor(Canvas &canvas, const QImage &image, double x, double y, double size, const kit::ActorStyle &style)
{
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    kit::ActorStyle plain = style;
    // Both ways of drawing below leave the shadow out.
    plain.shadow = 0;
    if (image.isNull() || literalDrawing() || !(size > 0)) {
        kit::actor(canvas, image, x, y, size, plain);
        return;
    }
    kit::layFigure(canvas, fadingTintPicture(image, style, size), x, y, size, plain, frameReach(canvas.painter()));
}

} // namespace zq
