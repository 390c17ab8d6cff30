#pragma once

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_raster/raster.h"

#include <optional>

namespace zq {

// kit::actor as it looks, with the picture, its tint and its light laid by drawTurnedPicture where
// it can be (see turned_picture.h): Qt samples the kit's turned picture through its general path
// and hands the blend to its thread pool. The tint and light are worked out pixel by pixel, so a
// light that changes from frame to frame costs no new picture. The shadow is the kit's own kept
// shadow. The literal drawing goes to kit::actor. `reach`: the scene's wholePixelReach.
void plainActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const kit::ActorStyle &style = {});

// plainActor with the tint and the light laid on the picture at its own resolution first
// (fadingTintPicture: kept pictures mixed at the strengths asked for), so that each pixel is only
// sampled: the wash worked out pixel by pixel costs about as much again as the sampling at 2x.
void fadingActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const kit::ActorStyle &style);

} // namespace zq
