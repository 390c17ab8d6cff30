#pragma once

#include "zq_scenes/cinema_d/turned_picture.h"
#include "zq_scenes/cinema_kit.h"

#include <optional>

namespace zq {

// kit::actor as it looks, with the picture, its tint and its light laid by drawTurnedPicture where
// it can be (see turned_picture.h): the kit lays a tinted or lit figure through a layer of its own,
// and Qt hands the turned picture's blend to its thread pool. The shadow is the kit's own kept
// shadow. The literal drawing goes to kit::actor. `reach`: the scene's wholePixelReach.
void plainActor(Canvas &canvas, const std::optional<PixelReach> &reach, const QImage &image, double x, double y, double size,
    const kit::ActorStyle &style = {});

} // namespace zq
