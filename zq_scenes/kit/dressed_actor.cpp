/*
 * Lays a washed figure in two steps: its tint and light go into a picture first, and plainActor
 * then lays that picture with a style that asks for neither.
 */
#include "zq_scenes/kit/dressed_actor.h"

#include "zq_scenes/kit/plain_actor.h"
#include "zq_scenes/kit/dressed_picture.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

namespace zq::kit {

void dressedActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
                  const ActorStyle &style)
{
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    const bool washed = style.tint.has_value() || style.lightAmt > 0;
    // Also keeps a zero or NaN size away from dressedPicture, which divides by it.
    if (literalDrawing() || image.isNull() || !(size > 0) || !washed) {
        plainActor(canvas, reach, image, x, y, size, style);
        return;
    }
    // Pose and shadow stay in this copy.
    ActorStyle plain = style;
    plain.tint.reset();
    plain.lightAmt = 0;
    plainActor(canvas, reach, dressedPicture(image, style, size), x, y, size, plain);
}

} // namespace zq::kit
