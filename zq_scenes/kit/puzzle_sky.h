#pragma once

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_raster/raster.h"

#include <QColor>
#include <QList>
#include <QTransform>

#include <optional>
#include <vector>

namespace zq {

// Glows of white light at one strength, in the painter's units (kit::glow's x, y and r).
struct GlowSet {
    struct Spot {
        double x = 0;
        double y = 0;
        double r = 0;
    };
    std::vector<Spot> spots;
    double strength = 0;
};

// kit::backdrop of opaque colours, drawn under `shotTransform`, then kit::glow in white at each
// set's strength for every spot under the painter's transform, as they look: written in one pass
// over the window. Added light over an opaque colour is their sum, cut at white, so the glows are
// summed first, into a coarse picture of the light kept per set of spots (the light is a cone at
// its steepest, a level across several pixels, which a linear stretch between samples a few pixels
// apart follows to within a level), and each pixel is written once with the backdrop's row colour
// plus the light, instead of once for the backdrop and again for every glow over it. Where that
// cannot be done (the literal drawing, a clip, a turned stage, an opacity) it draws the backdrop
// and the glows as the kit does. `reach`: the scene's wholePixelReach.
void backdropWithGlows(const Shot &shot, const QTransform &shotTransform, const std::optional<PixelReach> &reach,
    const QList<QColor> &colours, const std::vector<GlowSet> &glows);

} // namespace zq
