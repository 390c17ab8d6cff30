/*
 * Draws a figure in two steps, the shadow and then the picture over it, so that when the direct
 * draw is refused kit::actor can supply the picture alone. fadingActor mixes tint and light into
 * the picture first, then passes plainActor a copy of the style with both cleared, so they are not
 * laid twice.
 */
#include "zq_scenes/kit/plain_actor.h"

#include "zq_scenes/cinema_c/fading_tint.h"
#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

#include <algorithm>
#include <cmath>

namespace zq {

void plainActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const kit::ActorStyle &style)
{
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    if (literalDrawing() || image.isNull()) {
        kit::actor(canvas, image, x, y, size, style);
        return;
    }
    kit::actorShadow(canvas, x, y, size, style);
    canvas.save();
    canvas.translate(x, y + style.lift);
    canvas.rotate(style.rot);
    canvas.scale(style.scaleX, style.scaleY);
    // The origin sits 92 % down the box, so turns and scales pivot there: at size 100 it spans -50
    // to 50 across and -92 to 8 down.
    const QRectF box(-size / 2, -0.92 * size, size, size);
    QPainter &painter = canvas.painter();
    const bool washed = style.tint.has_value() || style.lightAmt > 0;
    const PictureWash wash{
        style.tint, style.light, style.lightAmt, style.lightAt.value_or(QPointF(0.34 * size, -0.46 * size)), 0.95 * size};
    const bool laid = reach && drawTurnedPicture(painter, box, image, *reach, washed ? &wash : nullptr);
    // Must come before the fallback, which receives the place, lift, turn and scale itself and
    // would otherwise apply them twice.
    canvas.restore();
    if (!laid) {
        // What our sampling cannot lay the kit draws: the figure alone, its shadow is down.
        kit::actor(canvas, image, x, y, size,
            {.lift = style.lift,
                .light = style.light,
                .lightAmt = style.lightAmt,
                .lightAt = style.lightAt,
                .rot = style.rot,
                .shadow = 0,
                .scaleX = style.scaleX,
                .scaleY = style.scaleY,
                .tint = style.tint});
    }
}

void fadingActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const kit::ActorStyle &style)
{
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    // Written as !(size > 0) so that a NaN size also skips making a tinted picture.
    if (literalDrawing() || image.isNull() || !(size > 0) || (!style.tint && !(style.lightAmt > 0))) {
        plainActor(canvas, reach, image, x, y, size, style);
        return;
    }
    kit::ActorStyle plain = style;
    plain.tint.reset();
    plain.lightAmt = 0;
    plainActor(canvas, reach, fadingTintPicture(image, style, size), x, y, size, plain);
}

} // namespace zq
