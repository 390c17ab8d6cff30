#pragma once

// kit::actor for a figure with a tint or a light: the kit's dressed picture (tint and light laid on
// at the picture's resolution) laid by plainActor's own sampling without a wash of its own. Qt
// samples the turned picture through its general path and hands the blend to its thread pool;
// plainActor's wash, worked out pixel by pixel, costs more than that at 2x. The literal drawing
// goes to kit::actor.

#include "zq_scenes/kit/cinema_kit.h"
#include "zq_raster/raster.h"

#include <optional>

namespace zq::kit {

void dressedActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
                  const ActorStyle &style = {});

} // namespace zq::kit
