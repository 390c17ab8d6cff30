/*
 * Builds a figure's picture from four kept corner pictures, blending first by the tint's strength
 * and then by the light's, so a changing strength alters mix weights instead of asking for new
 * dressed pictures. The result is laid at the figure's pose without a shadow.
 */
#include "zq_scenes/kit/fading_tint.h"

#include "zq_scenes/kit/cinema_kit_p.h"
#include "zq_scenes/kit/frame_probe.h"
#include "zq_scenes/kit/dressed_picture.h"
#include "zq_scenes/kit/scene_sprites.h"
#include "zq_raster/raster.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

int steps(double amount)
{
    // 0.3 gives 38.4 and so step 38; amounts outside 0 to 1 are clamped first.
    return int(std::lround(std::clamp(amount, 0.0, 1.0) * 128));
}

} // namespace

QImage fadingTintPicture(const QImage &image, const kit::ActorStyle &style, double size)
{
    if (!style.tint)
        return kit::dressedPicture(image, style, size);
    // The four corners: no tint and full tint, unlit and lit at full strength.
    kit::ActorStyle corner = style;
    // Its alpha is overwritten below, so the ids of the kept pictures don't follow the style's
    // changing alpha.
    QColor tint = *style.tint;
    auto at = [&](double strength, double light) {
        tint.setAlphaF(float(strength));
        corner.tint = tint;
        corner.lightAmt = light;
        return kit::dressedPicture(image, corner, size);
    };
    // Named locals, because keptMix may return its input by reference and dark and bright must
    // stay valid until the last mix.
    const QImage plain = at(0, 0), plainLit = at(0, 1), tinted = at(1, 0), tintedLit = at(1, 1);
    // The kit keeps the mixes and drops them with the show's other pictures.
    const int byTint = steps(style.tint->alphaF());
    const QImage &dark = kit::keptMix(0, plain, tinted, byTint);
    const QImage &bright = kit::keptMix(1, plainLit, tintedLit, byTint);
    // Each mix needs its own slot: dark and bright may still refer to slots 0 and 1 here.
    return kit::keptMix(2, dark, bright, steps(style.lightAmt));
}

void fadingTintActor(Canvas &canvas, const QImage &image, double x, double y, double size, const kit::ActorStyle &style)
{
    const FrameProbe::FigureMark mark(canvas, image, x, y, size, style.lift, style.rot, style.scaleX, style.scaleY);
    kit::ActorStyle plain = style;
    plain.shadow = 0;
    if (image.isNull() || literalDrawing() || !(size > 0)) {
        kit::actor(canvas, image, x, y, size, plain);
        return;
    }
    kit::layFigure(canvas, fadingTintPicture(image, style, size), x, y, size, plain, frameReach(canvas.painter()));
}

} // namespace zq
